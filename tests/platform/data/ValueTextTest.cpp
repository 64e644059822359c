/*
 * Checks how dates, numbers and booleans are turned into text and read back. A date is a count of
 * whole seconds from 30 December 1899; the first test ties that count to known days, and the
 * others build their expected values on it through at(). Storage texts and numbers have fixed
 * forms, while what a user sees or types follows a LocaleFacts, either the default with month
 * first and AM/PM or one made by locale(). Number texts are also compared with printf over many
 * generated values. Readers answer nullopt for text they refuse.
 */
#include "platform/data/ValueText.h"
#include "platform/jet/ValueCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace tamsel::data {
namespace {

// Leaving out the time means midnight. Moments before day 0 are negative: 29 December 1899 at 6:00
// is -86400 + 21600 = -64800.
std::int64_t at(int y, int m, int d, int h = 0, int mi = 0, int s = 0) { return secondsFromCivil({y, m, d, h, mi, s}); }

// Facts not passed in keep their defaults, among them fourDigitYears, which one test turns off
// afterwards.
LocaleFacts locale(const std::string& date, const std::string& time, char decimal)
{
    LocaleFacts facts;
    facts.shortDatePattern = date;
    facts.timePattern = time;
    facts.decimalSeparator = decimal;
    return facts;
}

TEST(ValueText, DatesRoundTripThroughCivilTime)
{
    EXPECT_EQ(at(1899, 12, 30), 0);
    EXPECT_EQ(at(1900, 1, 1), 2 * secondsPerDay);
    // Covers the start of the year 100, a time of day before day 0, the last second of a leap day
    // and the last day of 9999.
    for (const std::int64_t seconds : {at(1, 1, 1) * 0 + at(100, 1, 1), at(1899, 12, 29, 6), at(2000, 2, 29, 23, 59, 59), at(9999, 12, 31)}) {
        const CivilDateTime v = civilFromSeconds(seconds);
        EXPECT_EQ(secondsFromCivil(v), seconds);
    }
    EXPECT_EQ(storageDateText(at(2010, 3, 24, 14, 30, 5)), "2010-03-24 14:30:05");
    // OLE dates before day 0 count their time forwards; Julian day numbers are recognised.
    EXPECT_EQ(secondsFromStorageNumber(-1.25), at(1899, 12, 29, 6));
    EXPECT_EQ(secondsFromStorageNumber(40261.5), at(2010, 3, 24, 12));
    // Julian days begin at noon, so a whole number means 12:00. Day 0 is Julian 2415018.5, and
    // 2455280 - 2415018.5 = 40261.5, the day number of the line above.
    EXPECT_EQ(secondsFromStorageNumber(2455280.0), at(2010, 3, 24, 12));
    // A stray whole number in a date column (as an SQLite file may hold) gives some far date,
    // never an overflow (the sanitizer build checks).
    for (const double stray : {7.2338803263231008e16, -7.2338803263231008e16, 1e300, std::nan("")})
        EXPECT_FALSE(storageDateText(secondsFromStorageNumber(stray)).empty()) << stray;
}

TEST(ValueText, StorageDatesAcceptOnlyTheIsoForms)
{
    // Month, day and hour need two digits, while the time, its seconds, a fraction and a Z may be
    // missing. The date must exist: 29 February passes in 2012 but not in 2011. Spaces around the
    // text are ignored.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"2010-03-24", at(2010, 3, 24)},
        {"2010-03-24 14:30", at(2010, 3, 24, 14, 30)},
        {"2010-03-24T14:30:05.123Z", at(2010, 3, 24, 14, 30, 5)},
        {"2010-02-30", std::nullopt},
        {"2010-3-24", std::nullopt},
        {"24.03.2010", std::nullopt},
        {"2010-03-24 25:00", std::nullopt},
        {"2012-02-29 23:59:59", at(2012, 2, 29, 23, 59, 59)},
        {"2011-02-29 00:00:00", std::nullopt},
        {"2010-03-24 14:30:60", std::nullopt},
        {"2010-03-24 14:3x:05", std::nullopt},
        {" 2010-03-24 14:30:05 ", at(2010, 3, 24, 14, 30, 5)},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseStorageDate(text), expected) << text;
}

// A Jet table read whole hands its dates (below the Julian day numbers) over as day numbers,
// while SQL over the same table sees the engine's date texts: both must name the same second.
TEST(ValueText, DayNumbersGiveTheSecondsOfTheJetEnginesDateTexts)
{
    const double halfSecond = 0.5 / static_cast<double>(secondsPerDay);
    // Aimed at rounding to whole seconds: a third of a day has no exact binary form, the
    // halfSecond values lie about midway between two seconds on either side of a midnight, and
    // 999999.999994 is about 0.52 seconds short of the next day. Negative days repeat this where
    // the time counts forwards.
    const double days[] = {0.0, -0.5, -1.25, -657434.0, 1.0 / 3.0, 40261.5, 36526.0 + 3661.0 / 86400.0,
                           36526.0 + halfSecond, 36526.0 - halfSecond, 999999.999994, -2.999994, 45000.0000001};
    for (const double day : days) {
        const std::string iso = jet::isoDateTime(jet::DateTime{day});
        ASSERT_FALSE(iso.empty()) << day;
        // A text that parseStorageDate refuses gives nullopt, which equals no number, so this also
        // checks that the engine's text can be read.
        EXPECT_EQ(secondsFromStorageNumber(day), parseStorageDate(iso)) << day << " " << iso;
    }
}

TEST(ValueText, DateTextsFollowTheLocale)
{
    struct Case {
        LocaleFacts facts;
        std::int64_t value;
        std::string text;
    };
    // A time of midnight is left out, so the first case shows the date alone and one second later
    // the time appears. Quoted parts are copied as they are, MMMM gives the month as two digits,
    // and yy still gives four digits while fourDigitYears is on.
    const Case cases[] = {
        {LocaleFacts{}, at(2010, 3, 4), "3/4/2010"},
        {LocaleFacts{}, at(2010, 3, 4, 0, 0, 1), "3/4/2010 12:00:01 AM"},
        {LocaleFacts{}, at(2010, 3, 4, 12, 5), "3/4/2010 12:05:00 PM"},
        {locale("dd.MM.yyyy", "HH:mm:ss", ','), at(2010, 3, 4, 9, 8, 7), "04.03.2010 09:08:07"},
        {locale("yyyy-MM-dd", "H:mm", '.'), at(1999, 12, 31, 23, 59), "1999-12-31 23:59"},
        {locale("d/M/yy", "h:mm AP", '.'), at(2001, 2, 3, 13, 0), "3/2/2001 1:00 PM"},
        {locale("d 'de' MMMM", "hh:mm", '.'), at(2001, 2, 3), "3 de 02"},
        // Years outside four digits, and patterns longer than any usual one.
        {LocaleFacts{}, at(12345, 6, 7), "6/7/12345"},
        {LocaleFacts{}, at(-44, 3, 15, 10), "3/15/-0044 10:00:00 AM"},
        {locale("'day' d 'of month' M 'of the year' yyyy, 'as the calendar of this long pattern counts it'",
                "h 'hours and' mm 'minutes past the last midnight, before noon or after:' AP", '.'),
         at(2001, 2, 3, 13, 4),
         "day 3 of month 2 of the year 2001, as the calendar of this long pattern counts it "
         "1 hours and 04 minutes past the last midnight, before noon or after: PM"},
    };
    for (const Case& c : cases) {
        // appendDateText adds to the string it is given, so each case starts with an empty one.
        std::string out;
        appendDateText(out, c.value, c.facts);
        EXPECT_EQ(out, c.text);
    }
    LocaleFacts shortYears = locale("d/M/yy", "H:mm", '.');
    // With this off, the pattern's yy is taken at its word and 2001 becomes 01.
    shortYears.fourDigitYears = false;
    std::string out;
    appendDateText(out, at(2001, 2, 3), shortYears);
    EXPECT_EQ(out, "3/2/01");
}

// Number texts are printf's %.<digits>g (in the locale's form): every magnitude, exact ties
// (half to even), values just below a power of ten, singles and currency-rounded values.
TEST(ValueText, NumbersRoundAsPrintfDoesAtEveryMagnitude)
{
    const LocaleFacts comma = locale("d.M.yyyy", "H:mm", ',');
    // The expected text comes from snprintf, with "." changed to the comma of the locale and "e"
    // to "E". The buffer is ample: 17 digits with sign, point and exponent take at most 24
    // characters.
    const auto printfText = [](double value, int digits) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
        std::string text = buffer;
        for (char& c : text)
            c = c == '.' ? ',' : c == 'e' ? 'E' : c;
        return text;
    };
    const auto check = [&](double value, int digits) {
        // Infinities and NaN are left out, and so is zero: printf writes -0.0 as "-0", while
        // appendNumberText gives "0".
        if (!std::isfinite(value) || value == 0)
            return;
        std::string text;
        appendNumberText(text, value, digits, comma);
        // A failed ASSERT leaves only this lambda, so the loops go on. The hexfloat output shows
        // the exact value that failed.
        ASSERT_EQ(text, printfText(value, digits)) << std::hexfloat << value << " with " << digits << " digits";
    };
    // With 15 digits 12345678901234.25 and .75 are exact ties that go to the even digits .2 and
    // .8, and 999999999999999.5 carries over into 1E+15. The list also holds the smallest
    // subnormal, the smallest normal and the largest double.
    const double edges[] = {12345678901234.25, 12345678901234.75, 0.5, 2.5, 999999999999999.5, 9.999999999999999e14,
                            1e15, 1e-5, 9.9999999999999995e-6, 1e-4, 0.00012345678901234567, 99999999999999.95,
                            1.0 / 3, 2.0 / 3, 1e100, 1e-100, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                            4503599627370497.0, 123456.5, 1234567.5, 9999999.5};
    for (const double value : edges)
        for (int digits = 1; digits <= 17; ++digits) {
            check(value, digits);
            check(-value, digits);
        }
    // The fixed seed makes the engine give the same bits on every run, so a failure can be
    // repeated.
    std::mt19937_64 random(13);
    std::uniform_real_distribution<double> everyday(-1e7, 1e7);
    for (int i = 0; i < 100000; ++i) {
        std::uint64_t bits = random();
        double anything = 0;
        // Random bits taken as a double reach every exponent, not just everyday sizes; check()
        // drops the NaNs and infinities among them.
        std::memcpy(&anything, &bits, sizeof anything);
        check(anything, 15);
        const double value = everyday(random);
        check(value, 15);
        // A single is widened to double for the call, and 7 digits keep the widening's extra
        // digits out of the text.
        check(static_cast<float>(value), 7);
        check(std::round(value * 10000.0) / 10000.0, 15);
        check(static_cast<double>(i % 100000) / 7.0, 15);
        // Halves of odd numbers: exact ties at many places.
        check(static_cast<double>(2 * i + 1) / static_cast<double>(1 << (i % 24)), 1 + i % 17);
    }
}

TEST(ValueText, UserDatesAreReadInTheLocalesOrder)
{
    const LocaleFacts us;
    const LocaleFacts german = locale("dd.MM.yyyy", "HH:mm:ss", ',');
    struct Case {
        const LocaleFacts* facts;
        std::string text;
        std::optional<std::int64_t> expected;
    };
    // Two-digit years turn at 30: 29 is 2029 and 30 is 1930. A time alone falls on day 0, and the
    // ISO form is read under the US facts too. 13/1/2010 is refused rather than read with day and
    // month swapped, and so is text left over after the date.
    const Case cases[] = {
        {&us, "3/4/2010", at(2010, 3, 4)},
        {&us, "12/31/1999 1:45:10 PM", at(1999, 12, 31, 13, 45, 10)},
        {&us, "12/31/1999 12:00 am", at(1999, 12, 31, 0, 0)},
        {&us, "1/2/29", at(2029, 1, 2)},
        {&us, "1/2/30", at(1930, 1, 2)},
        {&us, "2010-03-04 05:06", at(2010, 3, 4, 5, 6)},
        {&us, "14:30", at(1899, 12, 30, 14, 30)},
        {&german, "04.03.2010", at(2010, 3, 4)},
        {&german, "4.3.2010 17:01", at(2010, 3, 4, 17, 1)},
        {&us, "13/1/2010", std::nullopt},
        {&us, "2/30/2010", std::nullopt},
        {&us, "1/2", std::nullopt},
        {&us, "13:00 PM", std::nullopt},
        {&us, "soon", std::nullopt},
        {&us, "1/2/2010 x", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseUserDate(c.text, *c.facts), c.expected) << c.text;
}

TEST(ValueText, NumbersUseTheLocalesDecimalSeparator)
{
    const LocaleFacts us;
    const LocaleFacts comma = locale("d.M.yyyy", "H:mm", ',');
    struct Case {
        double value;
        int digits;
        std::string us, comma;
    };
    // Fifteen digits hide the binary error of 0.1 + 0.2, and seven do the same for 1.1f. 1e20
    // needs more than 15 digits, so it takes an exponent.
    const Case cases[] = {
        {0.5, 15, "0.5", "0,5"},        {-3.456, 15, "-3.456", "-3,456"}, {12, 15, "12", "12"},
        {0.1 + 0.2, 15, "0.3", "0,3"},  {1e20, 15, "1E+20", "1E+20"},     {-0.0, 15, "0", "0"},
        {1.1f, 7, "1.1", "1,1"},        {123456789012.5, 15, "123456789012.5", "123456789012,5"},
    };
    for (const Case& c : cases) {
        std::string a, b;
        appendNumberText(a, c.value, c.digits, us);
        appendNumberText(b, c.value, c.digits, comma);
        EXPECT_EQ(a, c.us);
        EXPECT_EQ(b, c.comma);
    }
    EXPECT_EQ(parseUserNumber("1,5", comma), 1.5);
    EXPECT_EQ(parseUserNumber("1.5", comma), 1.5);  // no locale separator in the text: "." is taken
    EXPECT_EQ(parseUserNumber(" -2e3 ", us), -2000);
    // Under the US facts the comma is refused, not skipped as a grouping sign, which would make
    // this 15.
    EXPECT_EQ(parseUserNumber("1,5", us), std::nullopt);
    EXPECT_EQ(parseUserNumber("12abc", us), std::nullopt);
    // Empty text is no number, rather than zero.
    EXPECT_EQ(parseUserNumber("", us), std::nullopt);
    EXPECT_EQ(parseUserInteger("2.5", us), 2);  // half to even
    EXPECT_EQ(parseUserInteger("3.5", us), 4);
    // Beyond 2^53 a double would round: whole numbers typed as digits are read exactly.
    EXPECT_EQ(parseUserInteger(" 9007199254740993 ", us), std::int64_t{9007199254740993});
    // The lowest value has no positive counterpart in 64 bits, so reading the digits as a positive
    // number and negating it would overflow.
    EXPECT_EQ(parseUserInteger("-9223372036854775808", us), INT64_MIN);
    EXPECT_EQ(parseUserBoolean("YES", us), true);
    EXPECT_EQ(parseUserBoolean("0", us), false);
    // Numbers count as booleans, with -1 as true, the value Access uses for True.
    EXPECT_EQ(parseUserBoolean("-1", us), true);
    EXPECT_EQ(parseUserBoolean("maybe", us), std::nullopt);
}

} // namespace
} // namespace tamsel::data
