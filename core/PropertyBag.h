#pragma once
// The named-value store a host offers the control for saving its settings with the host's
// window. Keys are the exact property names; values travel as QVariant with their kind kept
// (bool, short for 16-bit values, int for 32-bit values and colours, QString, QFont).

#include <QString>
#include <QVariant>

namespace tamsel {

class PropertyBag {
public:
    virtual ~PropertyBag() = default;

    // The stored value of key, or defaultValue when the store does not hold the key.
    virtual QVariant ReadProperty(const QString& key, const QVariant& defaultValue) const = 0;

    // Stores value under key; a value equal to its default leaves the key out of the store
    // (an earlier entry under that key is dropped), so a store holds only what differs.
    virtual void WriteProperty(const QString& key, const QVariant& value, const QVariant& defaultValue) = 0;

    // True when two values stand for the same setting: numbers and Booleans compare by
    // value whatever their width, everything else with QVariant's own equality.
    static bool SameValue(const QVariant& a, const QVariant& b);
};

} // namespace tamsel
