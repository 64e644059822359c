// The texts a bound grid writes over the binding's own: "#.00" numbers and check-box states.
#include "binding/CellText.h"

#include <gtest/gtest.h>

namespace tamsel::binding {
namespace {

struct NumberCase {
    const char* text;
    char separator;
    const char* expected;
};

TEST(FormatTwoDecimals, FollowsTheHashDotZeroZeroPattern)
{
    const NumberCase cases[] = {
        {"0.5", '.', ".50"},
        {"12", '.', "12.00"},
        {"-3.456", '.', "-3.46"},
        {"2.675", '.', "2.68"},       // decimal rounding, not the binary value 2.67499...
        {"0.005", '.', ".01"},
        {"-0.004", '.', ".00"},       // no negative zero
        {"0", '.', ".00"},
        {"99.995", '.', "100.00"},    // the carry runs through every digit
        {"9.999", '.', "10.00"},
        {"0.995", '.', "1.00"},
        {"-0.995", '.', "-1.00"},
        {"12345678901234567890123456789012345678901.5", '.', "12345678901234567890123456789012345678901.50"},
        {"1234567.891", '.', "1234567.89"},
        {"1.5E+3", '.', "1500.00"},
        {"2.5e-3", '.', ".00"},
        {"  7.1 ", '.', "7.10"},
        {"+4", '.', "4.00"},
        {"0.5", ',', ",50"},          // the locale's separator is written...
        {"3,25", ',', "3,25"},        // ...and read
        {"-1,005", ',', "-1,01"},
        {"", '.', ""},
        {"abc", '.', "abc"},
        {"12abc", '.', "12abc"},
        {"1.2.3", '.', "1.2.3"},
        {".", '.', "."},
        {"-", '.', "-"},
        {"1E", '.', "1E"},
    };
    for (const auto& c : cases) {
        const QString expected = QString::fromLatin1(c.expected);
        // Both entries: the grid's text, and the provider's UTF-8 value text.
        EXPECT_EQ(formatTwoDecimals(QString::fromLatin1(c.text), QLatin1Char(c.separator)), expected)
            << "text \"" << c.text << "\" with separator '" << c.separator << "'";
        EXPECT_EQ(formatTwoDecimals(std::string_view(c.text), QLatin1Char(c.separator)), expected)
            << "UTF-8 text \"" << c.text << "\" with separator '" << c.separator << "'";
    }
    // Digits outside ASCII are not read as a number.
    const QString wide = QString::fromUtf8("\xEF\xBC\x91\xEF\xBC\x92");
    EXPECT_EQ(formatTwoDecimals(wide, QLatin1Char('.')), wide);
}

TEST(CheckStateOfText, ReadsOnlyTheExactBooleanTexts)
{
    for (const char* ticked : {"1", "-1", "Yes", "True"})
        EXPECT_EQ(checkStateOfText(QString::fromLatin1(ticked)), std::optional<bool>(true)) << ticked;
    for (const char* empty : {"0", "No", "False"})
        EXPECT_EQ(checkStateOfText(QString::fromLatin1(empty)), std::optional<bool>(false)) << empty;
    for (const char* other : {"true", "yes", "TRUE", "false", "no", "", " 1", "2", "On"})
        EXPECT_EQ(checkStateOfText(QString::fromLatin1(other)), std::nullopt) << other;
}

} // namespace
} // namespace tamsel::binding
