// Aggregates SQLite lacks or does differently: sums and averages of currency kept exact in
// ten-thousandths (a 64-bit count, no binary fractions added up), First and Last (the values
// of the first and last rows of the group), StDev, StDevP, Var, VarP.
#include "platform/jet/functions/FunctionSupport.h"

#include <cmath>

namespace tamsel::jet::functions {

namespace {

// Lives in memory that SQLite allocates per group and fills with zeros. No constructor runs, so
// all zeros must remain a valid empty sum.
struct CurrencySum {
    std::int64_t units;
    std::int64_t count;
    bool overflow;
};

// A value in ten-thousandths: text is read digit by digit, numbers are rounded half to even.
std::int64_t currencyUnits(sqlite3_value* value)
{
    // Integers are multiplied as integers, since a double could not hold the larger ones exactly.
    if (sqlite3_value_type(value) == SQLITE_INTEGER) {
        std::int64_t units = 0;
        if (__builtin_mul_overflow(sqlite3_value_int64(value), std::int64_t(10000), &units))
            throw FunctionError("Sum: overflow");
        return units;
    }
    // The value is scaled before rounding, so the tie is judged in ten-thousandths: 0.03125
    // becomes 312.5 and then 312.
    const double number = roundHalfEven(toNumber(value, "Sum") * 10000.0, 0);
    // The limit lies just under 2^63, which keeps the cast below defined; the negated test also
    // stops NaN.
    if (!(std::fabs(number) < 9.2e18))
        throw FunctionError("Sum: overflow");
    return std::int64_t(number);
}

void currencyStep(sqlite3_context* context, int, sqlite3_value** argv)
{
    // Returns before any state is created, so a group of nulls alone ends as null and nulls do not
    // count in the average.
    if (isNull(argv[0]))
        return;
    auto* sum = static_cast<CurrencySum*>(sqlite3_aggregate_context(context, sizeof(CurrencySum)));
    if (!sum)
        return;
    // An exception must not travel through SQLite's C code, so it ends here as an SQL error.
    try {
        // On overflow units holds a wrapped number. The flag is never cleared, so the final step
        // reports an error even if later values bring the sum back into range.
        if (__builtin_add_overflow(sum->units, currencyUnits(argv[0]), &sum->units))
            sum->overflow = true;
        ++sum->count;
    } catch (const std::exception& failure) {
        sqlite3_result_error(context, failure.what(), -1);
    }
}

void currencySumFinal(sqlite3_context* context)
{
    // Size 0 asks for existing state without creating any; the pointer is null when no step made
    // one.
    auto* sum = static_cast<CurrencySum*>(sqlite3_aggregate_context(context, 0));
    if (!sum || sum->count == 0) {
        sqlite3_result_null(context);
        return;
    }
    if (sum->overflow) {
        sqlite3_result_error(context, "Sum: overflow (beyond the range of currency)", -1);
        return;
    }
    // The only inexact operation, done once after all values are added.
    sqlite3_result_double(context, double(sum->units) / 10000.0);
}

void currencyAverageFinal(sqlite3_context* context)
{
    auto* sum = static_cast<CurrencySum*>(sqlite3_aggregate_context(context, 0));
    if (!sum || sum->count == 0) {
        sqlite3_result_null(context);
        return;
    }
    if (sum->overflow) {
        sqlite3_result_error(context, "Avg: overflow (beyond the range of currency)", -1);
        return;
    }
    // Whole ten-thousandths, half to even.
    const std::int64_t quotient = sum->units / sum->count;
    const std::int64_t remainder = sum->units % sum->count;
    std::int64_t units = quotient;
    const std::int64_t twice = 2 * (remainder < 0 ? -remainder : remainder);
    // A sum of 7 over 2 rows gives quotient 3 and remainder 1, a tie on an odd quotient, so 4; a
    // sum of 5 stays at 2.
    if (twice > sum->count || (twice == sum->count && (quotient % 2 != 0)))
        units += sum->units < 0 ? -1 : 1;
    sqlite3_result_double(context, double(units) / 10000.0);
}

// An owned copy, needed because SQLite's argument values last only for the step call. A null
// pointer means no row yet.
struct Kept {
    sqlite3_value* value;
};

void firstStep(sqlite3_context* context, int, sqlite3_value** argv)
{
    auto* kept = static_cast<Kept*>(sqlite3_aggregate_context(context, sizeof(Kept)));
    // A null in the first row is copied as a value of its own, so later rows do not replace it.
    if (kept && !kept->value)
        kept->value = sqlite3_value_dup(argv[0]);
}

void lastStep(sqlite3_context* context, int, sqlite3_value** argv)
{
    auto* kept = static_cast<Kept*>(sqlite3_aggregate_context(context, sizeof(Kept)));
    if (!kept)
        return;
    // Releases the previous row's copy; on the first row the pointer is null, which
    // sqlite3_value_free accepts.
    sqlite3_value_free(kept->value);
    kept->value = sqlite3_value_dup(argv[0]);
}

void keptFinal(sqlite3_context* context)
{
    auto* kept = static_cast<Kept*>(sqlite3_aggregate_context(context, 0));
    if (!kept || !kept->value) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_value(context, kept->value);
    // The result took its own copy, so this one can be released.
    sqlite3_value_free(kept->value);
    kept->value = nullptr;
}

struct Spread {
    std::int64_t count;
    double mean;
    double squares;  // sum of squared distances from the mean (Welford)
};

void spreadStep(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (isNull(argv[0]))
        return;
    auto* spread = static_cast<Spread*>(sqlite3_aggregate_context(context, sizeof(Spread)));
    if (!spread)
        return;
    try {
        // Converted before the count changes, so a failing value leaves the state as it was.
        const double x = toNumber(argv[0], "StDev");
        ++spread->count;
        const double delta = x - spread->mean;
        spread->mean += delta / double(spread->count);
        // Multiplies the distance from the old mean by that from the new one. For 2 and 4 the mean
        // goes from 2 to 3 and squares becomes 2 * 1 = 2.
        spread->squares += delta * (x - spread->mean);
    } catch (const std::exception& failure) {
        sqlite3_result_error(context, failure.what(), -1);
    }
}

// The sample forms divide by count - 1 and so need two values; the population forms accept one and
// give 0. For 2 and 4 the variances are 2 and 1.
template <bool Population, bool Root>
void spreadFinal(sqlite3_context* context)
{
    auto* spread = static_cast<Spread*>(sqlite3_aggregate_context(context, 0));
    const std::int64_t needed = Population ? 1 : 2;
    if (!spread || spread->count < needed) {
        sqlite3_result_null(context);
        return;
    }
    const double variance = spread->squares / double(Population ? spread->count : spread->count - 1);
    sqlite3_result_double(context, Root ? std::sqrt(variance) : variance);
}

void addAggregate(sqlite3* db, const char* name, void (*step)(sqlite3_context*, int, sqlite3_value**),
                  void (*final)(sqlite3_context*))
{
    // The second null is the scalar function slot, which must be empty for an aggregate.
    sqlite3_create_function_v2(db, name, 1, SQLITE_UTF8, nullptr, nullptr, step, final, nullptr);
}

} // namespace

// The shared state is untyped memory, so each step must be paired with a final function that reads
// the same struct.
void registerAggregateFunctions(sqlite3* db)
{
    addAggregate(db, "acc_sumcur", currencyStep, currencySumFinal);
    addAggregate(db, "acc_avgcur", currencyStep, currencyAverageFinal);
    addAggregate(db, "acc_first", firstStep, keptFinal);
    addAggregate(db, "acc_last", lastStep, keptFinal);
    addAggregate(db, "acc_stdev", spreadStep, spreadFinal<false, true>);
    addAggregate(db, "acc_stdevp", spreadStep, spreadFinal<true, true>);
    addAggregate(db, "acc_var", spreadStep, spreadFinal<false, false>);
    addAggregate(db, "acc_varp", spreadStep, spreadFinal<true, false>);
}

} // namespace tamsel::jet::functions
