/*
 * Turns cell texts into the two-decimal form and reads boolean texts as check states. A number
 * goes first to formatPlainDecimal, which works in stack buffers and answers 0 for whatever it
 * can't settle. readDecimal then parses the text, with exponents and more than 40 digits allowed,
 * and the rounding is done again on a std::string. Both routes round decimal digits and never a
 * double, and they must stay in step, since the text's shape and the separator alone decide which
 * one runs. No state is kept between calls.
 */
#include "binding/CellText.h"

#include <string>
#include <string_view>

namespace tamsel::binding {

namespace {

// A number read from a text as its decimal digits: value = digits * 10^-fractionDigits.
struct DecimalDigits {
    bool negative = false;
    std::string digits;   // no leading zeros needed; may be empty for zero
    // 12.5 is held as digits "125" with fractionDigits 1.
    int fractionDigits = 0;
};

// ASCII digits only, unlike QChar::isDigit, which also accepts other scripts; the narrowing to
// char in readDecimal relies on this.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Reads the whole text or nothing: a sign, digits with at most one point, then an optional
// exponent. On nullopt formatTwoDecimals hands the text back unchanged.
std::optional<DecimalDigits> readDecimal(const QString& raw, QChar decimalSeparator)
{
    const QString text = raw.trimmed();
    int i = 0;
    const int n = static_cast<int>(text.size());
    DecimalDigits number;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        number.negative = text[i] == QLatin1Char('-');
        ++i;
    }
    bool sawDigit = false;
    bool sawPoint = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (isDigit(c)) {
            number.digits.push_back(static_cast<char>(c.unicode()));
            if (sawPoint)
                ++number.fractionDigits;
            sawDigit = true;
        } else if (!sawPoint && (c == QLatin1Char('.') || c == decimalSeparator)) {
            sawPoint = true;
        } else {
            // A grouping mark ends up here too: with "." as separator, "1,234.5" stops at the
            // comma, and the end check below rejects it.
            break;
        }
    }
    if (!sawDigit)
        return std::nullopt;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
            negativeExponent = text[i] == QLatin1Char('-');
            ++i;
        }
        long exponent = 0;
        bool sawExponentDigit = false;
        for (; i < n && isDigit(text[i]); ++i) {
            sawExponentDigit = true;
            // Further digits are consumed but no longer added, so exponent stays below 1000000 and
            // can't overflow before the limit is tested.
            if (exponent < 100000)
                exponent = exponent * 10 + (text[i].unicode() - '0');
        }
        if (!sawExponentDigit || exponent > 4000)
            return std::nullopt;  // beyond any number a field holds
        if (negativeExponent)
            number.fractionDigits += static_cast<int>(exponent);
        else if (exponent <= number.fractionDigits)
            number.fractionDigits -= static_cast<int>(exponent);
        else {
            // The exponent reaches past the last digit, so zeros fill the gap: 1.5e3 has digits
            // "15" and one fraction digit, gets two zeros and becomes "1500".
            number.digits.resize(number.digits.size() + static_cast<size_t>(exponent - number.fractionDigits), '0');
            number.fractionDigits = 0;
        }
    }
    if (i != n)
        return std::nullopt;
    return number;
}

// Adds one to a string of decimal digits.
void increment(std::string& digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    // Reached only when every digit was 9 (or there was none): "999" has become "000" and now
    // grows to "1000".
    digits.insert(digits.begin(), '1');
}

// The common case without allocations: a plain decimal number of up to 40 digits, no exponent.
// Writes the "#.00" text into out and returns its length, or 0 when the slow path must decide.
size_t formatPlainDecimal(std::string_view text, char decimalSeparator, char (&out)[48])
{
    size_t i = 0;
    size_t n = text.size();
    // Only spaces are trimmed here; a tab makes the scan return 0, and readDecimal trims the other
    // white space.
    while (i < n && text[i] == ' ')
        ++i;
    while (n > i && text[n - 1] == ' ')
        --n;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // The limit of 40 digits sizes all the buffers: hundredths needs at most 40 + 2 + 1 for a
    // carry, and out at most 45 with the sign and the separator.
    char digits[44];
    size_t count = 0;
    size_t wholeCount = 0;
    bool sawPoint = false;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (count == 40)
                return 0;
            digits[count++] = c;
            if (!sawPoint)
                ++wholeCount;
        } else if (!sawPoint && (c == '.' || c == decimalSeparator)) {
            sawPoint = true;
        } else {
            return 0;  // an exponent, a second point or anything else: the slow path decides
        }
    }
    if (count == 0)
        return 0;
    const size_t fraction = count - wholeCount;
    // Hundredths: the whole digits and two fraction digits, rounded half away from zero.
    char hundredths[44];
    size_t h = 0;
    for (size_t k = 0; k < wholeCount; ++k)
        hundredths[h++] = digits[k];
    for (size_t k = 0; k < 2; ++k)
        hundredths[h++] = k < fraction ? digits[wholeCount + k] : '0';
    // Only the third fraction digit decides. For 9.995 hundredths is "999"; the carry turns it
    // into "000", finds no digit left to raise, shifts it right and puts 1 in front: "1000", shown
    // as 10.00.
    if (fraction > 2 && digits[wholeCount + 2] >= '5') {
        size_t k = h;
        while (k > 0 && hundredths[k - 1] == '9')
            hundredths[--k] = '0';
        if (k == 0) {
            for (size_t m = h; m > 0; --m)
                hundredths[m] = hundredths[m - 1];
            hundredths[0] = '1';
            ++h;
        } else {
            ++hundredths[k - 1];
        }
    }
    // Leading zeros go, but the last two digits must stay as the fraction: 0.5 gives "050", then
    // "50", written as ".50".
    size_t first = 0;
    while (first + 2 < h && hundredths[first] == '0')
        ++first;
    // Tested after rounding, so that -0.004 comes out as ".00" without a minus.
    const bool isZero = h - first == 2 && hundredths[first] == '0' && hundredths[first + 1] == '0';
    size_t o = 0;
    if (negative && !isZero)
        out[o++] = '-';
    for (size_t k = first; k + 2 < h; ++k)
        out[o++] = hundredths[k];
    out[o++] = decimalSeparator;
    out[o++] = hundredths[h - 2];
    out[o++] = hundredths[h - 1];
    return o;
}

} // namespace

QString formatTwoDecimals(std::string_view text, QChar decimalSeparator)
{
    // The fast path writes the separator as one char, so a non-ASCII separator has to go through
    // QString.
    if (decimalSeparator.unicode() < 0x80) {
        char out[48];
        const size_t length = formatPlainDecimal(text, static_cast<char>(decimalSeparator.unicode()), out);
        if (length > 0)
            return QString::fromLatin1(out, static_cast<qsizetype>(length));
    }
    return formatTwoDecimals(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), decimalSeparator);
}

QString formatTwoDecimals(const QString& text, QChar decimalSeparator)
{
    // The size test keeps the copy within latin. Characters from 0x80 up are cut when narrowed,
    // but then ascii is false and the copy isn't used.
    if (decimalSeparator.unicode() < 0x80 && text.size() < 64) {
        char latin[64];
        bool ascii = true;
        for (qsizetype k = 0; k < text.size(); ++k) {
            const char16_t c = text[k].unicode();
            ascii = ascii && c < 0x80;
            latin[k] = static_cast<char>(c);
        }
        char out[48];
        const size_t length = ascii ? formatPlainDecimal(std::string_view(latin, static_cast<size_t>(text.size())),
                                                         static_cast<char>(decimalSeparator.unicode()), out)
                                    : 0;
        if (length > 0)
            return QString::fromLatin1(out, static_cast<qsizetype>(length));
    }
    const auto number = readDecimal(text, decimalSeparator);
    if (!number)
        return text;

    // Scale to hundredths: keep two fraction digits, round half away from zero on the third.
    std::string hundredths = number->digits;
    bool roundUp = false;
    if (number->fractionDigits > 2) {
        const size_t keep = hundredths.size() - static_cast<size_t>(number->fractionDigits - 2);
        const size_t firstDropped = keep;
        roundUp = firstDropped < hundredths.size() && hundredths[firstDropped] >= '5';
        hundredths.resize(keep);
    } else {
        // Pads to exactly two fraction digits: 12.5 goes from "125" to "1250", and 12 to "1200".
        hundredths.resize(hundredths.size() + static_cast<size_t>(2 - number->fractionDigits), '0');
    }
    if (roundUp)
        increment(hundredths);

    const size_t firstNonZero = hundredths.find_first_not_of('0');
    const bool isZero = firstNonZero == std::string::npos;
    hundredths = isZero ? std::string("00") : hundredths.substr(firstNonZero);
    // Stripping zeros can leave a single digit: 0.05 is "5" here and needs its zero back to give
    // ".05".
    while (hundredths.size() < 2)
        hundredths.insert(hundredths.begin(), '0');

    const std::string whole = hundredths.substr(0, hundredths.size() - 2);
    const std::string fraction = hundredths.substr(hundredths.size() - 2);
    QString result;
    if (number->negative && !isZero)
        result += QLatin1Char('-');
    result += QString::fromLatin1(whole.data(), static_cast<qsizetype>(whole.size()));
    result += decimalSeparator;
    result += QString::fromLatin1(fraction.data(), 2);
    return result;
}

// nullopt is a third answer, not a kind of false: callers give such a cell no picture and keep its
// text.
std::optional<bool> checkStateOfText(std::string_view text)
{
    if (text == "1" || text == "-1" || text == "Yes" || text == "True")
        return true;
    if (text == "0" || text == "No" || text == "False")
        return false;
    return std::nullopt;
}

std::optional<bool> checkStateOfText(QStringView text)
{
    // Every check text is ASCII of at most five characters.
    char ascii[5];
    if (text.size() > qsizetype(sizeof ascii))
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Without this test the narrowing could forge a match: U+0131 cut to a char is 0x31, the
        // text "1".
        if (text[i].unicode() >= 0x80)
            return std::nullopt;
        ascii[i] = static_cast<char>(text[i].unicode());
    }
    return checkStateOfText(std::string_view(ascii, static_cast<std::size_t>(text.size())));
}

} // namespace tamsel::binding
