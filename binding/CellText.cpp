#include "binding/CellText.h"

#include <string>

namespace tamsel::binding {

namespace {

// A number read from a text as its decimal digits: value = digits * 10^-fractionDigits.
struct DecimalDigits {
    bool negative = false;
    std::string digits;   // no leading zeros needed; may be empty for zero
    int fractionDigits = 0;
};

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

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
            number.digits.append(static_cast<size_t>(exponent - number.fractionDigits), '0');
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
    digits.insert(digits.begin(), '1');
}

} // namespace

QString formatTwoDecimals(const QString& text, QChar decimalSeparator)
{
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
        hundredths.append(static_cast<size_t>(2 - number->fractionDigits), '0');
    }
    if (roundUp)
        increment(hundredths);

    const size_t firstNonZero = hundredths.find_first_not_of('0');
    const bool isZero = firstNonZero == std::string::npos;
    hundredths = isZero ? std::string("00") : hundredths.substr(firstNonZero);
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

std::optional<bool> checkStateOfText(const QString& text)
{
    if (text == QLatin1String("1") || text == QLatin1String("-1") || text == QLatin1String("Yes")
        || text == QLatin1String("True"))
        return true;
    if (text == QLatin1String("0") || text == QLatin1String("No") || text == QLatin1String("False"))
        return false;
    return std::nullopt;
}

} // namespace tamsel::binding
