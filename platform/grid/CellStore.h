#pragma once
// The one store of cell texts, formats and pictures of a grid surface.
//
// Memory layout: one 24-byte record per row (text block pointer, style id, row height, cleared
// cells of a shared row). The texts of a row live in one block of the store's BlockArena:
//
//   offset 0   uint32 slots      number of cells the block has room for
//   offset 4   uint32 capacity   UTF-16 units the block has room for
//   offset 8   uint32 ends[slots]  end of cell c's text (cell c spans ends[c-1]..ends[c])
//   then       char16 chars[capacity]
//
// so a cell costs four bytes plus its characters; an empty row costs no block at all. Row
// formats are style ids (CellFormat.h). Rows move (sort, removal) by moving their records.
//
// A shared row (SharedRows.h) has no block: its record holds the key its texts are read by
// (tagged in the pointer's low bit, which a block's address never has), and its data columns
// show the shared texts, formatted when read. Setting a cell of a shared row to the empty text
// only marks the cell (in the record's mask); any other new text makes the row's texts the
// store's own first.
//
// Indexes are checked by the caller (GridSurface); the store assumes they are valid.

#include "platform/grid/BlockArena.h"
#include "platform/grid/CellFormat.h"
#include "platform/grid/SharedRows.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace tamsel::grid {

class CellStore {
public:
    CellStore() = default;
    ~CellStore();
    CellStore(const CellStore&) = delete;
    CellStore& operator=(const CellStore&) = delete;

    int Rows() const { return static_cast<int>(rows_.size()); }
    int Cols() const { return cols_; }
    void SetRows(int rows);
    void SetCols(int cols);

    // The text of a shared row is formatted into a buffer of the store: the view lasts until
    // the next call of Text (copy it to keep it); other views last until the cell changes.
    QStringView Text(int row, int col) const;
    // For loops over many rows that go in memory order rather than row order: the row's text
    // block (nullptr for a row without texts of its own) and a cell's text in a block.
    const void* RowBlock(int row) const
    {
        void* text = rows_[static_cast<std::size_t>(row)].text;
        return IsKey(text) ? nullptr : text;
    }
    static QStringView BlockText(const void* block, int col);
    void SetText(int row, int col, QStringView text);
    // Replaces the whole row's texts in one step (texts[c] goes to column c).
    void SetRowTexts(int row, std::span<const QString> texts);
    // The same from one run of characters: column first + i gets chars[ends[i-1]..ends[i])
    // (from 0 for i = 0); columns before first and after the last given are empty.
    void SetRowTexts(int row, int first, std::u16string_view chars, std::span<const std::uint32_t> ends);

    // Shared rows: SetSharedRows starts the store's one set of them, whose field f shows in
    // column f + 1 (ClearCells ends it); SetSharedRow makes a row one of them, in place of its
    // own texts.
    void SetSharedRows(std::shared_ptr<const SharedRows> rows, int fields);
    const SharedRows* Shared() const { return shared_.get(); }
    void SetSharedRow(int row, std::uint64_t key);
    bool IsShared(int row) const { return IsKey(rows_[static_cast<std::size_t>(row)].text); }

    // Formats.
    const CellFormat* Format(int row, int col) const { return styles_.Find(rows_[row].style, col); }
    void ChangeFormat(int firstRow, int lastRow, const FormatChange& change);
    // Row firstRow + i gets changes[choice[i] - 1]; a 0 leaves it as it is. Entries are valid.
    void ChangeFormatByRow(int firstRow, std::span<const std::uint8_t> choice, std::span<const FormatChange> changes);
    std::uint32_t StyleId(int row) const { return rows_[row].style; }
    std::size_t StyleCount() const { return styles_.LiveStyles(); }

    // Row heights in pixels; -1 = the default height.
    int RowHeight(int row) const { return rows_[row].height; }
    void SetRowHeight(int row, int pixels);
    // Rows whose height is not the default, in row order (rebuilt when heights moved).
    const std::vector<int>& CustomHeightRows() const;
    int CustomHeightCount() const { return customHeights_; }
    // Incremented whenever a custom height changes or moves to another row.
    std::uint64_t HeightGeneration() const { return heightGeneration_; }

    void RemoveRow(int row);
    void InsertRow(int row);
    // Row `from`'s texts go to row `to`; the texts of the rows between move one row toward
    // `from`. Formats and heights stay at their row positions.
    void MoveRowTexts(int from, int to);
    // Reorders rows first..first+order.size()-1: new row first+i is the old row order[i].
    void PermuteRows(int first, std::span<const int> order);
    // Empties every cell's text and format (heights stay).
    void ClearCells();

    // Bytes held for rows, text chunks and styles.
    std::size_t MemoryBytes() const;
    // Incremented on every change of the number or order of rows.
    std::uint64_t ShapeGeneration() const { return shapeGeneration_; }

private:
    struct RowRecord {
        void* text = nullptr;  // the row's block, or a shared row's tagged key
        std::uint32_t style = StyleTable::kPlain;
        std::int32_t height = -1;
        std::uint64_t cleared = 0;  // shared row: bit c set when column c was set empty
    };
    static constexpr int kMaskColumns = 64;

    static bool IsKey(const void* text) { return (reinterpret_cast<std::uintptr_t>(text) & 1) != 0; }
    static void* TaggedKey(std::uint64_t key) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(key << 1 | 1)); }
    static std::uint64_t KeyOf(const void* text) { return reinterpret_cast<std::uintptr_t>(text) >> 1; }
    QStringView SharedText(const RowRecord& r, int col) const;
    // Gives a shared row its own block with the texts it shows.
    void MakeOwn(RowRecord& r);

    void* AllocateBlock(std::uint32_t slotCount, std::uint32_t capacity);
    void* Reshape(const void* block, std::uint32_t slotCount, std::uint32_t capacity);
    void FreeBlock(void* block);
    void FreeRow(RowRecord& r);
    void TruncateBlock(RowRecord& r, int cols);
    void MarkHeightsMoved()
    {
        customHeightRowsDirty_ = true;
        ++heightGeneration_;
    }

    BlockArena arena_;  // first member: destroyed after the rows that point into it
    LargeVector<RowRecord> rows_;
    int cols_ = 0;
    StyleTable styles_;
    int customHeights_ = 0;
    mutable std::vector<int> customHeightRows_;
    mutable bool customHeightRowsDirty_ = false;
    std::uint64_t shapeGeneration_ = 0;
    std::uint64_t heightGeneration_ = 0;
    std::shared_ptr<const SharedRows> shared_;
    int sharedCols_ = 0;  // columns 1 .. sharedCols_-1 of shared rows show shared texts
    mutable std::u16string sharedText_;
    mutable std::u16string sharedChars_;
    mutable std::vector<std::uint32_t> sharedEnds_;
};

} // namespace tamsel::grid
