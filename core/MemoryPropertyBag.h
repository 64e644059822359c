#pragma once
// A property bag held in memory: what a host uses to copy settings between controls, and the
// base of the file-backed bag.

#include "core/PropertyBag.h"

#include <QMap>
#include <QStringList>

namespace tamsel {

class MemoryPropertyBag : public PropertyBag {
public:
    QVariant ReadProperty(const QString& key, const QVariant& defaultValue) const override;
    void WriteProperty(const QString& key, const QVariant& value, const QVariant& defaultValue) override;

    bool Contains(const QString& key) const { return values_.contains(key); }
    QStringList Keys() const { return values_.keys(); }
    int Count() const { return static_cast<int>(values_.size()); }
    // The stored value itself (invalid when absent); ReadProperty without a default.
    QVariant Value(const QString& key) const { return values_.value(key); }
    // Puts a value into the store as it is, default or not (for hosts that build a store by hand).
    void SetValue(const QString& key, const QVariant& value) { values_.insert(key, value); }
    void Remove(const QString& key) { values_.remove(key); }
    void Clear() { values_.clear(); }

private:
    QMap<QString, QVariant> values_;
};

} // namespace tamsel
