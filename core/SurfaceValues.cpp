/*
 * Turns loosely typed values into the exact types the grid's members take, or throws a
 * PlatformError whose text names the setting and the offending value. The integer, colour and
 * Boolean conversions read their input through wholeNumber, and numberInRange adds the limits for
 * the integers and colours, so the narrowing casts after it work on checked numbers. Texts and
 * fonts are tested by type alone. The functions keep no state and can be called in any order.
 */
#include "core/SurfaceValues.h"

#include "platform/common/PlatformError.h"

#include <cmath>
#include <limits>
#include <optional>

namespace tamsel {

namespace {

// Callers rely on this not returning: numberInRange, for one, dereferences its optional right
// after the call.
[[noreturn]] void fail(const QString& text)
{
    throw PlatformError(text.toStdString());
}

QString shown(const QVariant& value)
{
    const QString text = value.toString();
    // An empty text is shown as a pair of quotes, while another type without a text form is named
    // by its type, or as "no value" when the variant is invalid.
    return text.isEmpty() && value.typeId() != QMetaType::QString ? QString::fromLatin1(value.typeName() ? value.typeName() : "no value")
                                                                  : "\"" + text + "\"";
}

// A whole number from a number, a Boolean (True = -1) or a text of digits.
std::optional<long long> wholeNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? -1 : 0;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // A larger unsigned value would wrap to a negative number and could then pass a range
        // check: 18446744073709551615 would arrive as -1.
        if (value.toULongLong() > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            return std::nullopt;
        return value.toLongLong();
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = value.toDouble();
        // NaN and infinity have no whole number, and 9.0e18 lies just below the long long limit of
        // about 9.22e18, so llrint gets only values it can represent.
        if (!std::isfinite(d) || std::fabs(d) > 9.0e18)
            return std::nullopt;
        return std::llrint(d);  // halves to the even neighbour, as the host's conversions round
    }
    case QMetaType::QString: {
        bool ok = false;
        // Surrounding blanks are dropped, then the whole text must be a decimal integer: " 12 "
        // gives 12, while "12.5" and an empty text clear ok.
        const long long n = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
        return std::nullopt;
    }
    default:
        // A host's own enumeration value (a Q_ENUM such as RowColorOption) counts as its number.
        if (value.metaType().flags().testFlag(QMetaType::IsEnumeration))
            return value.toLongLong();
        return std::nullopt;
    }
}

long long numberInRange(const QVariant& value, const QString& what, long long low, long long high, const char* width)
{
    const std::optional<long long> n = wholeNumber(value);
    if (!n)
        fail(QString("Type mismatch: %1 holds %2, which is not a whole number.").arg(what, shown(value)));
    if (*n < low || *n > high)
        fail(QString("Overflow: %1 holds %2, which does not fit %3.").arg(what).arg(*n).arg(QString::fromLatin1(width)));
    return *n;
}

} // namespace

short ToInt16(const char* member, long long value)
{
    // The parameter is wider than the result so that the check sees the full number: 40000 throws
    // here, where a bare cast would give -25536.
    if (value < std::numeric_limits<short>::min() || value > std::numeric_limits<short>::max())
        fail(QString("Overflow: %1 cannot take %2; it holds 16-bit values (-32768 to 32767).")
                 .arg(QString::fromLatin1(member))
                 .arg(value));
    return static_cast<short>(value);
}

int VariantToInt32(const QVariant& value, const QString& what)
{
    return static_cast<int>(numberInRange(value, what, std::numeric_limits<int>::min(),
                                          std::numeric_limits<int>::max(), "32 bits"));
}

short VariantToInt16(const QVariant& value, const QString& what)
{
    return static_cast<short>(numberInRange(value, what, std::numeric_limits<short>::min(),
                                            std::numeric_limits<short>::max(), "16 bits (-32768 to 32767)"));
}

unsigned int VariantToColor(const QVariant& value, const QString& what)
{
    // The range joins the signed and the unsigned 32-bit ranges, and the cast adds 2^32 to a
    // negative number, so -1 becomes 0xFFFFFFFF.
    const long long n = numberInRange(value, what, std::numeric_limits<int>::min(),
                                      std::numeric_limits<unsigned int>::max(), "a 32-bit colour");
    return static_cast<unsigned int>(n);
}

bool VariantToBool(const QVariant& value, const QString& what)
{
    // The two words come first because wholeNumber reads only digits from a text. "0" and "-1"
    // fall through to it and give false and true; a Double of 0.4 rounds to 0 and gives false.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.compare("True", Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare("False", Qt::CaseInsensitive) == 0)
            return false;
    }
    const std::optional<long long> n = wholeNumber(value);
    if (!n)
        fail(QString("Type mismatch: %1 holds %2, which is not True or False.").arg(what, shown(value)));
    return *n != 0;
}

QString VariantToText(const QVariant& value, const QString& what)
{
    if (!value.canConvert<QString>())
        fail(QString("Type mismatch: %1 holds %2, which is not a text.").arg(what, shown(value)));
    return value.toString();
}

QFont VariantToFont(const QVariant& value, const QString& what)
{
    // The exact type is required because value<QFont>() returns a default font, without an error,
    // for a value it cannot convert.
    if (value.typeId() != QMetaType::QFont)
        fail(QString("Type mismatch: %1 holds %2, which is not a font.").arg(what, shown(value)));
    return value.value<QFont>();
}

} // namespace tamsel
