#pragma once
// Cell formats and their compact storage.
//
// A row's formatting is a RowStyle: a short sorted list of column spans, each with the format
// fields set on it. Styles are interned in a StyleTable and rows hold a 32-bit style id, so
// a million rows coloured in two alternating colours cost one id per row and two styles.
// A format assignment over a row range maps each row's old style id through one memoised
// transformation, which makes it cost per row, not per cell.

#include "platform/grid/Picture.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tamsel::grid {

// The format fields one cell can carry; fields not set fall back to the row, column and grid.
struct CellFormat {
    enum Field : std::uint8_t {
        BackColor = 1,
        ForeColor = 2,
        FontBold = 4,
        Alignment = 8,
        PictureField = 16,
        PictureAlignment = 32,
    };
    std::uint8_t set = 0;  // Field bits
    bool bold = false;
    std::int8_t alignment = 0;
    std::int8_t pictureAlignment = 0;
    unsigned int back = 0;
    unsigned int fore = 0;
    Picture picture;

    bool Has(Field f) const { return (set & f) != 0; }
    bool operator==(const CellFormat&) const = default;
};

// One change of one field over the columns first..last (inclusive). A PictureField change
// with no picture, and a Clear change, remove the field instead of setting it.
struct FormatChange {
    enum Kind : std::uint8_t { Set, Truncate };
    Kind kind = Set;
    CellFormat::Field field = CellFormat::BackColor;
    CellFormat value;  // the field's value
    int first = 0;
    int last = 0;      // Truncate: columns from `first` on lose every format

    bool operator==(const FormatChange&) const = default;
};

struct StyleSpan {
    int first = 0;
    int last = 0;
    CellFormat format;
    bool operator==(const StyleSpan&) const = default;
};

using RowStyle = std::vector<StyleSpan>;  // sorted, disjoint, none with an empty format

// Applies a change to a style; returns the new style (spans merged where they touch and match).
RowStyle ApplyChange(const RowStyle& style, const FormatChange& change);

class StyleTable {
public:
    static constexpr std::uint32_t kPlain = 0;  // the style of an unformatted row

    StyleTable();

    // The id of `style` after `change`; the caller's reference moves from `id` to the result.
    std::uint32_t Change(std::uint32_t id, const FormatChange& change);
    void Retain(std::uint32_t id);
    void Release(std::uint32_t id);
    const RowStyle& Style(std::uint32_t id) const { return entries_[id].style; }
    // The format of column `col` in style `id`, or nullptr.
    const CellFormat* Find(std::uint32_t id, int col) const;
    // Forgets every style; every row must be reset to kPlain by the caller.
    void Reset();
    std::size_t LiveStyles() const { return entries_.size() - free_.size() - dead_; }
    std::size_t MemoryBytes() const;

private:
    struct Entry {
        RowStyle style;
        std::size_t hash = 0;
        std::uint32_t refs = 0;
        bool inUse = false;
    };
    struct MemoKey {
        std::uint32_t id;
        FormatChange change;
        bool operator==(const MemoKey&) const = default;
    };
    struct MemoHash {
        std::size_t operator()(const MemoKey& k) const noexcept;
    };

    std::uint32_t Intern(RowStyle&& style);
    void CollectDead();

    std::vector<Entry> entries_;
    std::unordered_multimap<std::size_t, std::uint32_t> byHash_;
    std::vector<std::uint32_t> free_;
    std::size_t dead_ = 0;  // in use, no references, not yet collected
    std::unordered_map<MemoKey, std::uint32_t, MemoHash> memo_;
    // The last few results, tried before the memo: a pass that formats one row per call
    // (alternating colours, runs of pictures) repeats the same few changes.
    struct Recent {
        std::uint32_t id = 0;
        std::uint32_t result = 0;
        bool valid = false;
        FormatChange change;
    };
    std::array<Recent, 8> recent_;
    std::size_t recentNext_ = 0;
    void ForgetMemo();
};

} // namespace tamsel::grid
