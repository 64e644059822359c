/*
 * Turns a bag of typed settings into indented JSON text and back, and keeps that text in one file.
 * Saving runs each value through encodeValue, which picks a kind name from the value's exact type,
 * and loading uses that name in decodeValue to rebuild the same type. The two must therefore
 * change together, as must the font pair. The bag itself is touched only through its inherited key
 * and value calls. Refusals made here leave as a PlatformError thrown by fail.
 */
#include "core/FilePropertyBag.h"

#include "platform/common/PlatformError.h"

#include <QFile>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>
#include <limits>

namespace tamsel {

namespace {

constexpr const char* kFormatName = "Tamsel property bag";
constexpr int kFormatVersion = 1;

// Being marked as never returning lets a value-returning function end in this call, as decodeValue
// does.
[[noreturn]] void fail(const QString& text)
{
    throw PlatformError(text.toStdString());
}

// Only these six attributes travel; others, such as letter spacing, are back at their defaults
// after a load.
QJsonObject encodeFont(const QFont& font)
{
    QJsonObject o;
    o["family"] = font.family();
    o["pointSize"] = font.pointSizeF();
    o["weight"] = static_cast<int>(font.weight());
    o["italic"] = font.italic();
    o["underline"] = font.underline();
    o["strikeOut"] = font.strikeOut();
    return o;
}

// Family and point size are required. A missing weight reads as normal and missing style flags as
// false, so {"family": "Arial", "pointSize": 9} gives a plain upright font.
QFont decodeFont(const QJsonObject& o, const QString& where)
{
    if (!o.value("family").isString() || !o.value("pointSize").isDouble())
        fail(QString("The font of %1 needs a \"family\" text and a \"pointSize\" number.").arg(where));
    QFont font(o.value("family").toString());
    const double size = o.value("pointSize").toDouble();
    // Both ends are excluded: 0 and 1000 are refused, 999.5 passes.
    if (!(size > 0 && size < 1000))
        fail(QString("The font size %1 of %2 is not a usable point size.").arg(size).arg(where));
    font.setPointSizeF(size);
    const int weight = o.value("weight").toInt(static_cast<int>(QFont::Normal));
    if (weight < 1 || weight > 1000)
        fail(QString("The font weight %1 of %2 lies outside 1 to 1000.").arg(weight).arg(where));
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(o.value("italic").toBool());
    font.setUnderline(o.value("underline").toBool());
    font.setStrikeOut(o.value("strikeOut").toBool());
    return font;
}

QJsonObject encodeValue(const QString& key, const QVariant& value)
{
    QJsonObject o;
    // The stored type is matched exactly, with no conversion, so a short and an int of equal value
    // get different kinds.
    switch (value.typeId()) {
    case QMetaType::Bool: o["bool"] = value.toBool(); break;
    case QMetaType::Short: o["int16"] = value.toInt(); break;
    case QMetaType::Int: o["int32"] = value.toInt(); break;
    // Widened to a signed 64-bit number so that values above 2147483647 stay positive; 4294967295
    // is written as such.
    case QMetaType::UInt: o["uint32"] = static_cast<qint64>(value.toUInt()); break;
    // JSON numbers are doubles: 64-bit integers travel as decimal text to keep every digit.
    case QMetaType::LongLong: o["int64"] = QString::number(value.toLongLong()); break;
    case QMetaType::Double: o["double"] = value.toDouble(); break;
    case QMetaType::QString: o["string"] = value.toString(); break;
    case QMetaType::QFont: o["font"] = encodeFont(value.value<QFont>()); break;
    default:
        // An invalid variant has no type name, hence the fallback text.
        fail(QString("The setting \"%1\" holds a value of kind %2, which a property bag file cannot hold.")
                 .arg(key, QString::fromLatin1(value.typeName() ? value.typeName() : "unknown")));
    }
    return o;
}

// A JSON number that must be a whole number within [low, high].
qint64 wholeNumber(const QJsonValue& v, qint64 low, qint64 high, const QString& where, const char* kind)
{
    // A non-number becomes NaN and is refused. For "int16", 2.5 fails because its floor is 2,
    // 40000 fails the upper bound, and 2.0 passes as 2. The range must be checked before the cast,
    // since converting an out-of-range double to an integer is undefined.
    const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
    if (!v.isDouble() || std::floor(d) != d || d < static_cast<double>(low) || d > static_cast<double>(high))
        fail(QString("The value of %1 is not a whole number that fits %2.").arg(where, QString::fromLatin1(kind)));
    return static_cast<qint64>(d);
}

QVariant decodeValue(const QJsonValue& entry, const QString& where)
{
    const QJsonObject o = entry.toObject();
    // This must come before begin() is read below: an empty object has no first member.
    if (!entry.isObject() || o.size() != 1)
        fail(QString("The value of %1 must be an object with one member naming its kind.").arg(where));
    const QString kind = o.begin().key();
    const QJsonValue v = o.begin().value();
    if (kind == "bool") {
        if (!v.isBool())
            fail(QString("The value of %1 is not true or false.").arg(where));
        return v.toBool();
    }
    // The explicit short keeps the variant's type, so the next save writes "int16" again; a plain
    // int would come back as "int32".
    if (kind == "int16")
        return QVariant::fromValue(static_cast<short>(wholeNumber(v, -32768, 32767, where, "16 bits")));
    if (kind == "int32")
        return static_cast<int>(wholeNumber(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                            where, "32 bits"));
    if (kind == "uint32")
        return static_cast<uint>(wholeNumber(v, 0, std::numeric_limits<uint>::max(), where, "32 bits unsigned"));
    if (kind == "int64") {
        bool ok = false;
        // The whole text must parse: "5" is accepted, while a bare 5 yields an empty string here
        // and is refused.
        const qlonglong n = v.toString().toLongLong(&ok);
        if (!v.isString() || !ok)
            fail(QString("The value of %1 is not a 64-bit whole number in decimal text.").arg(where));
        return n;
    }
    if (kind == "double") {
        if (!v.isDouble())
            fail(QString("The value of %1 is not a number.").arg(where));
        return v.toDouble();
    }
    if (kind == "string") {
        if (!v.isString())
            fail(QString("The value of %1 is not a text.").arg(where));
        return v.toString();
    }
    if (kind == "font") {
        if (!v.isObject())
            fail(QString("The value of %1 is not a font object.").arg(where));
        return decodeFont(v.toObject(), where);
    }
    fail(QString("The value of %1 has the unknown kind \"%2\".").arg(where, kind));
}

} // namespace

FilePropertyBag::FilePropertyBag(QString path) : path_(std::move(path)) {}

// QJsonObject keeps its keys sorted, so the order of the text does not depend on the order in
// which settings were made.
QByteArray FilePropertyBag::ToText() const
{
    QJsonObject properties;
    for (const QString& key : Keys())
        properties[key] = encodeValue(key, Value(key));
    QJsonObject root;
    root["format"] = kFormatName;
    root["version"] = kFormatVersion;
    root["properties"] = properties;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void FilePropertyBag::FromText(const QByteArray& text, const QString& source)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    // Empty text also ends here, so a zero-length file is an error, unlike a missing one.
    if (doc.isNull())
        fail(QString("The property bag file %1 is not valid JSON: %2 at character %3.")
                 .arg(source, parseError.errorString())
                 .arg(parseError.offset));
    const QJsonObject root = doc.object();
    if (!doc.isObject() || root.value("format").toString() != kFormatName)
        fail(QString("The file %1 is not a Tamsel property bag file.").arg(source));
    // A version that is missing or not a whole number reads as -1 and is refused too.
    if (root.value("version").toInt(-1) != kFormatVersion)
        fail(QString("The property bag file %1 has version %2; this library reads version %3.")
                 .arg(source, root.value("version").toVariant().toString())
                 .arg(kFormatVersion));
    if (!root.value("properties").isObject())
        fail(QString("The property bag file %1 has no \"properties\" object.").arg(source));

    // Decode everything first, so a bad value leaves the bag as it was.
    QMap<QString, QVariant> decoded;
    const QJsonObject properties = root.value("properties").toObject();
    for (auto it = properties.begin(); it != properties.end(); ++it)
        decoded.insert(it.key(), decodeValue(it.value(), QString("\"%1\" in %2").arg(it.key(), source)));
    // Clearing first drops keys the text does not name, so the result is a replacement and not a
    // merge.
    Clear();
    for (auto it = decoded.cbegin(); it != decoded.cend(); ++it)
        SetValue(it.key(), it.value());
}

bool FilePropertyBag::Load()
{
    QFile file(path_);
    // Tested before opening, so that a missing file gives an empty bag while an unreadable one
    // throws and leaves the contents alone.
    if (!file.exists()) {
        Clear();
        return false;
    }
    if (!file.open(QIODevice::ReadOnly))
        fail(QString("The property bag file %1 cannot be read: %2.").arg(path_, file.errorString()));
    FromText(file.readAll(), path_);
    return true;
}

void FilePropertyBag::Save() const
{
    // Built before the file is opened, so a value of an unsupported kind throws with nothing
    // written.
    const QByteArray text = ToText();
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        fail(QString("The property bag file %1 cannot be written: %2.").arg(path_, file.errorString()));
    // QSaveFile writes to a temporary file that commit() renames over the target. After a short
    // write commit() is skipped, and the destructor discards the temporary file.
    if (file.write(text) != text.size() || !file.commit())
        fail(QString("The property bag file %1 could not be saved: %2.").arg(path_, file.errorString()));
}

} // namespace tamsel
