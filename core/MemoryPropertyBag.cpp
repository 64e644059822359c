/*
 * Keeps named settings and leaves out those written with a value equal to their default.
 * WriteProperty lets SameValue decide between storing and erasing, and ReadProperty answers with
 * the caller's default for an erased key.
 */
#include "core/MemoryPropertyBag.h"

namespace tamsel {

namespace {

// Floating-point types are not listed, so SameValue treats the int 1 and the double 1.0 as
// different.
bool isNumberOrBool(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

bool PropertyBag::SameValue(const QVariant& a, const QVariant& b)
{
    if (isNumberOrBool(a) && isNumberOrBool(b)) {
        // Booleans are True = -1 / False = 0 for the host; compare them as truth values.
        if (a.typeId() == QMetaType::Bool || b.typeId() == QMetaType::Bool)
            return a.toBool() == b.toBool();
        // Widened to 64 bits so that a short 1 equals an int 1 while large unsigned colours keep
        // their value.
        return a.toLongLong() == b.toLongLong();
    }
    if (a.typeId() != b.typeId())
        return false;
    return a == b;
}

QVariant MemoryPropertyBag::ReadProperty(const QString& key, const QVariant& defaultValue) const
{
    const auto found = values_.constFind(key);
    return found == values_.constEnd() ? defaultValue : found.value();
}

void MemoryPropertyBag::WriteProperty(const QString& key, const QVariant& value, const QVariant& defaultValue)
{
    if (SameValue(value, defaultValue))
        values_.remove(key);
    else
        values_.insert(key, value);
}

} // namespace tamsel
