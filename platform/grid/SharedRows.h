#pragma once
// Rows whose texts a grid surface reads where another holder keeps them (a recordset's
// snapshot), instead of copying them into its cell store. A row is named by a key the holder
// gives; the texts of a key never change while the holder lives, and the surface keeps the
// holder alive while any of its rows refer to it. Field f shows in column f + 1.
// Read on the surface's thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace tamsel::grid {

class SharedRows {
public:
    virtual ~SharedRows() = default;
    // Appends field `field`'s text of row `key` (nothing for a field out of range).
    virtual void AppendText(std::uint64_t key, int field, std::u16string& out) const = 0;
    // Clears chars and ends and fills them with every field's text: ends[f] is the end of
    // field f's text in chars.
    virtual void RowTexts(std::uint64_t key, std::u16string& chars, std::vector<std::uint32_t>& ends) const = 0;
    // True when a key of `other` names the same texts as the same key here (so rows of both
    // can lie in one store).
    virtual bool SameRows(const SharedRows& other) const { return &other == this; }
};

} // namespace tamsel::grid
