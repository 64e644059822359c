// Int, Fix, Round (half to even, as Access rounds), Abs, Sgn, Sqr, Exp, Log. A whole number
// stays whole; text is read as a number.
#include "platform/jet/functions/FunctionSupport.h"

#include <cmath>

namespace tamsel::jet::functions {

namespace {

// Gives the result the storage type of its input: an SQLite integer yields an integer, while a
// real or numeric text yields a real, so Int of 2.5 returns 2.0. The 9e18 bound sits below the
// 64-bit limit of about 9.22e18, which keeps the cast in range; larger magnitudes go out as reals.
void resultLike(sqlite3_context* context, sqlite3_value* input, double number)
{
    if (sqlite3_value_type(input) == SQLITE_INTEGER && std::fabs(number) < 9e18)
        sqlite3_result_int64(context, std::int64_t(number));
    else
        sqlite3_result_double(context, number);
}

} // namespace

void registerMathFunctions(sqlite3* db)
{
    addFunction(db, "acc_int", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        // Floor goes down for negatives too, so -2.5 becomes -3, where Fix below gives -2.
        resultLike(c, v[0], std::floor(toNumber(v[0], "Int")));
    });
    addFunction(db, "acc_fix", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        resultLike(c, v[0], std::trunc(toNumber(v[0], "Fix")));
    });
    auto round = [](sqlite3_context* c, int argc, sqlite3_value** v) {
        // One lambda serves both arities, so v[1] may be read only when argc says it is there.
        const std::int64_t digits = argc > 1 ? toWhole(v[1], "Round") : 0;
        if (digits < 0 || digits > 15)
            throw FunctionError("Round: invalid procedure call (" + std::to_string(digits) + " decimal places)");
        // An integer has no decimals to round and skips the trip through double, but only after
        // the digits check, so a bad digit count fails for integers as well.
        if (sqlite3_value_type(v[0]) == SQLITE_INTEGER) {
            sqlite3_result_value(c, v[0]);
            return;
        }
        sqlite3_result_double(c, roundHalfEven(toNumber(v[0], "Round"), int(digits)));
    };
    addFunction(db, "acc_round", 1, round);
    addFunction(db, "acc_round", 2, round);
    addFunction(db, "acc_abs", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        resultLike(c, v[0], std::fabs(toNumber(v[0], "Abs")));
    });
    addFunction(db, "acc_sgn", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        const double number = toNumber(v[0], "Sgn");
        sqlite3_result_int(c, number > 0 ? 1 : number < 0 ? -1 : 0);
    });
    addFunction(db, "acc_sqr", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        const double number = toNumber(v[0], "Sqr");
        // Tested first because sqrt would yield NaN, which SQLite stores as NULL instead of
        // reporting an error.
        if (number < 0)
            throw FunctionError("Sqr: invalid procedure call (the square root of " + numberText(number) + ")");
        sqlite3_result_double(c, std::sqrt(number));
    });
    addFunction(db, "acc_exp", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        const double result = std::exp(toNumber(v[0], "Exp"));
        // A double overflows to infinity for arguments above roughly 709.78.
        if (!std::isfinite(result))
            throw FunctionError("Exp: overflow");
        sqlite3_result_double(c, result);
    });
    addFunction(db, "acc_log", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        const double number = toNumber(v[0], "Log");
        // Zero is refused along with negatives: its logarithm is minus infinity.
        if (number <= 0)
            throw FunctionError("Log: invalid procedure call (the logarithm of " + numberText(number) + ")");
        sqlite3_result_double(c, std::log(number));
    });
}

} // namespace tamsel::jet::functions
