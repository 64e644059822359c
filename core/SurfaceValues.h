#pragma once
// Conversions the public properties and the settings read share: 32-bit values that reach
// members taking 16 bits, and values of a property bag turned into the kind a setting needs.
// A value that does not fit or does not convert is a PlatformError a user understands.

#include <QFont>
#include <QString>
#include <QVariant>

namespace tamsel {

// value as a 16-bit number for the member named; outside -32768..32767 an overflow error.
short ToInt16(const char* member, long long value);

// A stored value as the kind a setting has; what names the setting in error messages.
int VariantToInt32(const QVariant& value, const QString& what);
short VariantToInt16(const QVariant& value, const QString& what);
// Colours: unsigned 0x00BBGGRR or a system colour; a negative 32-bit number is read as the
// same 32 bits (0x80000005 saved as -2147483643 by a host with signed colours).
unsigned int VariantToColor(const QVariant& value, const QString& what);
bool VariantToBool(const QVariant& value, const QString& what);
QString VariantToText(const QVariant& value, const QString& what);
QFont VariantToFont(const QVariant& value, const QString& what);

} // namespace tamsel
