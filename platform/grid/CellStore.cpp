/*
 * Keeps cell texts, style ids and heights in one record per row. A record's text pointer is null,
 * an arena block or a tagged shared key, and the reading and writing methods branch on these three
 * states. Writing other than an empty or unchanged text to a shared row goes through MakeOwn
 * first; blocks that must change shape are copied by Reshape and the old one is freed. Records
 * have no destructor, so code that drops a row must first give back its block and its style
 * reference. Two counters tell callers when rows or custom heights moved.
 */
#include "platform/grid/CellStore.h"

#include "platform/common/PlatformError.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace tamsel::grid {

namespace {

// Row text block helpers (layout in CellStore.h).
constexpr std::size_t kHeaderBytes = 8;

std::uint32_t& Slots(void* b) { return *static_cast<std::uint32_t*>(b); }
std::uint32_t& Capacity(void* b) { return *(static_cast<std::uint32_t*>(b) + 1); }
std::uint32_t* Ends(void* b) { return static_cast<std::uint32_t*>(b) + 2; }
const std::uint32_t* Ends(const void* b) { return static_cast<const std::uint32_t*>(b) + 2; }
std::uint32_t SlotsOf(const void* b) { return *static_cast<const std::uint32_t*>(b); }
// The characters start behind the ends, so the slot count must be written before this is called.
// With 3 slots they begin at byte 8 + 12 = 20.
char16_t* Chars(void* b)
{
    return reinterpret_cast<char16_t*>(static_cast<char*>(b) + kHeaderBytes + 4 * std::size_t(Slots(b)));
}
const char16_t* Chars(const void* b)
{
    return reinterpret_cast<const char16_t*>(static_cast<const char*>(b) + kHeaderBytes +
                                             4 * std::size_t(SlotsOf(b)));
}
std::size_t BlockBytes(std::size_t slotCount, std::size_t capacity)
{
    return kHeaderBytes + 4 * slotCount + 2 * capacity;
}

// About 1.07 billion characters, a quarter of the 32-bit range, so that ends, and a capacity grown
// by half, still fit in 32 bits.
constexpr std::size_t kMaxRowChars = std::numeric_limits<std::uint32_t>::max() / 4;

} // namespace

// The capacity stored is what the rounded size can hold, often more than was asked for. The ends
// are zeroed, which makes the cells empty; the characters are left unset.
void* CellStore::AllocateBlock(std::uint32_t slotCount, std::uint32_t capacity)
{
    const std::size_t bytes = BlockArena::Rounded(BlockBytes(slotCount, capacity));
    void* b = arena_.Allocate(bytes);
    Slots(b) = slotCount;
    // The size class's spare bytes are room for characters too.
    Capacity(b) = static_cast<std::uint32_t>(
        std::min<std::size_t>((bytes - kHeaderBytes - 4 * std::size_t(slotCount)) / 2, kMaxRowChars));
    std::memset(Ends(b), 0, 4 * std::size_t(slotCount));
    return b;
}

// Accepts any value of a record's text: null and keys are ignored. The size is worked out again
// from the header, so slots and capacity must stay as AllocateBlock wrote them. The caller's
// pointer is not reset.
void CellStore::FreeBlock(void* b)
{
    if (b && !IsKey(b)) arena_.Free(b, BlockArena::Rounded(BlockBytes(Slots(b), Capacity(b))));
}

// A copy of `b` with `slotCount` cells (cells beyond the old count empty, beyond the new count
// dropped) and room for `capacity` characters; `b` stays.
void* CellStore::Reshape(const void* b, std::uint32_t slotCount, std::uint32_t capacity)
{
    const std::uint32_t oldSlots = SlotsOf(b);
    const std::uint32_t keep = std::min(oldSlots, slotCount);
    const std::uint32_t used = keep ? Ends(b)[keep - 1] : 0;
    // The capacity is raised to what the kept cells use, so a caller's smaller figure can't cut
    // text.
    void* n = AllocateBlock(slotCount, std::max(capacity, used));
    std::memcpy(Ends(n), Ends(b), 4 * std::size_t(keep));
    // An empty cell ends where the one before it ends. Left at zero, these ends would lie before
    // their start and give negative lengths.
    for (std::uint32_t c = keep; c < slotCount; ++c) Ends(n)[c] = used;
    std::memcpy(Chars(n), Chars(b), 2 * std::size_t(used));
    return n;
}

CellStore::~CellStore()
{
    for (RowRecord& r : rows_) FreeBlock(r.text);
}

// Brings the record back to its default state. The style is released before its id is overwritten,
// or the table would count the reference forever.
void CellStore::FreeRow(RowRecord& r)
{
    FreeBlock(r.text);
    r.text = nullptr;
    r.cleared = 0;
    styles_.Release(r.style);
    r.style = StyleTable::kPlain;
    if (r.height >= 0) {
        --customHeights_;
        MarkHeightsMoved();
    }
    r.height = -1;
}

void CellStore::SetRows(int rows)
{
    const auto n = static_cast<std::size_t>(rows);
    if (n < rows_.size()) {
        // Resizing alone would lose the blocks, style references and height counts of the rows cut
        // off.
        for (std::size_t i = n; i < rows_.size(); ++i) FreeRow(rows_[i]);
        rows_.resize(n);
        // Memory is given back only after a large cut: going from 100000 rows to 1000 passes the
        // limit of 3024, while small changes keep the room.
        if (rows_.capacity() > 2 * n + 1024) rows_.shrink_to_fit();
    } else {
        rows_.resize(n);
    }
    ++shapeGeneration_;
}

// A block with no more slots than `cols` stays as it is. If the kept cells hold no characters the
// block goes altogether, which keeps the rule that a row without text has none.
void CellStore::TruncateBlock(RowRecord& r, int cols)
{
    if (!r.text || IsKey(r.text) || SlotsOf(r.text) <= static_cast<std::uint32_t>(cols)) return;
    const std::uint32_t used = cols > 0 ? Ends(r.text)[cols - 1] : 0;
    void* old = r.text;
    r.text = used ? Reshape(old, static_cast<std::uint32_t>(cols), used) : nullptr;
    FreeBlock(old);
}

// Adding columns touches no row: BlockText reads columns beyond a block's slots as empty, and
// SetText widens the block when one of them gets text.
void CellStore::SetCols(int cols)
{
    if (cols < cols_) {
        // Columns cut and then added again start empty on shared rows too.
        sharedCols_ = std::min(sharedCols_, cols);
        FormatChange cut;
        cut.kind = FormatChange::Truncate;
        cut.first = cols;
        for (RowRecord& r : rows_) {
            TruncateBlock(r, cols);
            // Change moves the row's reference to the cut style. Plain rows are skipped, as
            // cutting them changes nothing.
            if (r.style != StyleTable::kPlain) r.style = styles_.Change(r.style, cut);
        }
    }
    cols_ = cols;
}

// With ends 3, 3, 8, column 1 is empty and column 2 spans characters 3 to 8. Null, a key and a
// column beyond the slots all give an empty view.
QStringView CellStore::BlockText(const void* b, int col)
{
    if (!b || IsKey(b) || static_cast<std::uint32_t>(col) >= SlotsOf(b)) return {};
    const std::uint32_t* ends = Ends(b);
    const std::uint32_t start = col ? ends[col - 1] : 0;
    return QStringView(Chars(b) + start, static_cast<qsizetype>(ends[col] - start));
}

QStringView CellStore::Text(int row, int col) const
{
    const RowRecord& r = rows_[static_cast<std::size_t>(row)];
    return IsKey(r.text) ? SharedText(r, col) : BlockText(r.text, col);
}

QStringView CellStore::SharedText(const RowRecord& r, int col) const
{
    // Column 0 has no shared field. The mask covers columns below 64, and the test before the
    // shift is needed because shifting a 64-bit value by 64 or more is undefined.
    if (col < 1 || col >= sharedCols_ || (col < kMaskColumns && (r.cleared >> col & 1))) return {};
    // AppendText adds to the buffer, so the text of the previous call must go first.
    sharedText_.clear();
    shared_->AppendText(KeyOf(r.text), col - 1, sharedText_);
    return QStringView(sharedText_.data(), static_cast<qsizetype>(sharedText_.size()));
}

void CellStore::SetSharedRows(std::shared_ptr<const SharedRows> rows, int fields)
{
    shared_ = std::move(rows);
    // Counts column 0 too: 3 fields in a grid of 10 columns give 4, so columns 1 to 3 show them.
    // The columns must be set before, as cols_ is the upper limit and widening the grid later does
    // not raise this.
    sharedCols_ = shared_ ? std::clamp(fields + 1, 0, cols_) : 0;
}

// The tag shifts the key left by one, so its top bit must be free. The mask is reset because it
// belonged to the row's former texts; style and height stay.
void CellStore::SetSharedRow(int row, std::uint64_t key)
{
    RowRecord& r = rows_[static_cast<std::size_t>(row)];
    FreeBlock(r.text);
    r.text = TaggedKey(key);
    r.cleared = 0;
}

// Needs a row that holds a key. One pass measures the visible texts and a second copies them into
// a block of that size, so both must skip the same cells. The row ends with no block if nothing is
// visible.
void CellStore::MakeOwn(RowRecord& r)
{
    shared_->RowTexts(KeyOf(r.text), sharedChars_, sharedEnds_);
    const std::uint64_t cleared = r.cleared;
    r.text = nullptr;
    r.cleared = 0;
    // Column 0 and the cleared cells are empty; fields past the shared columns are not shown.
    std::u16string_view chars(sharedChars_);
    std::size_t total = 0;
    std::uint32_t begin = 0;
    for (std::size_t f = 0; f < sharedEnds_.size(); ++f) {
        const int col = static_cast<int>(f) + 1;
        // Ends that run backwards or past the characters are clamped, so a length can't go below
        // zero.
        const std::uint32_t end = std::clamp<std::uint32_t>(sharedEnds_[f], begin, static_cast<std::uint32_t>(chars.size()));
        if (col < sharedCols_ && !(col < kMaskColumns && (cleared >> col & 1))) total += end - begin;
        begin = end;
    }
    if (total == 0) return;
    if (total > kMaxRowChars) throw PlatformError("The texts of the row are too long.");
    void* b = AllocateBlock(static_cast<std::uint32_t>(cols_), static_cast<std::uint32_t>(total));
    std::uint32_t* ends = Ends(b);
    char16_t* out = Chars(b);
    std::uint32_t at = 0;
    begin = 0;
    ends[0] = 0;
    // For fields "ab", "cde" and "f" with column 2 cleared, in four columns, the block holds "abf"
    // with ends 0, 2, 2, 3.
    for (int col = 1; col < cols_; ++col) {
        const std::size_t f = static_cast<std::size_t>(col - 1);
        if (f < sharedEnds_.size()) {
            const std::uint32_t end = std::clamp<std::uint32_t>(sharedEnds_[f], begin, static_cast<std::uint32_t>(chars.size()));
            if (col < sharedCols_ && !(col < kMaskColumns && (cleared >> col & 1))) {
                std::memcpy(out + at, chars.data() + begin, 2 * std::size_t(end - begin));
                at += end - begin;
            }
            // Moves on for skipped cells too, or the next cell would start with their characters.
            begin = end;
        }
        ends[col] = at;
    }
    r.text = b;
}

void CellStore::SetText(int row, int col, QStringView text)
{
    RowRecord& r = rows_[static_cast<std::size_t>(row)];
    if (IsKey(r.text)) {
        // Check pictures empty whole columns of a bound grid: marked, not copied.
        if (text.isEmpty() && col < kMaskColumns) {
            // An earlier mark is kept, so emptying the cell again changes nothing. From column 64
            // on there is no bit, and the row gets texts of its own instead.
            r.cleared |= std::uint64_t(1) << col;
            return;
        }
        // (Read into a buffer of its own: `text` may be a view of the store's.)
        std::u16string shown;
        if (col >= 1 && col < sharedCols_ && !(col < kMaskColumns && (r.cleared >> col & 1)))
            shared_->AppendText(KeyOf(r.text), col - 1, shown);
        // Writing the text already shown leaves the row shared and saves the copy.
        if (QStringView(shown.data(), static_cast<qsizetype>(shown.size())) == text) return;
        // Fills other buffers than the one Text returns views of, so `text` stays readable. The
        // row may come out without a block, which the next branch handles.
        MakeOwn(r);
    }
    const auto newLen = static_cast<std::size_t>(text.size());
    const auto ucol = static_cast<std::uint32_t>(col);
    if (!r.text) {
        if (newLen == 0) return;
        const auto slotCount = static_cast<std::uint32_t>(std::max(cols_, col + 1));
        // Guess that the row's other cells are about as long as this one, with a little room
        // to spare: a block that must grow moves, and rows filled in order then lie apart.
        const std::size_t guess = std::min<std::size_t>((newLen + 4) * slotCount, newLen + 1024);
        if (newLen > kMaxRowChars) throw PlatformError("The text of the cell is too long.");
        r.text = AllocateBlock(slotCount, static_cast<std::uint32_t>(std::max<std::size_t>(guess, 8)));
    } else if (ucol >= SlotsOf(r.text)) {
        if (newLen == 0) return;
        void* old = r.text;
        // The block is older than the last widening of the grid. It gets slots for all present
        // columns at once, so that the next cells of the row need no further copy.
        r.text = Reshape(old, static_cast<std::uint32_t>(std::max(cols_, col + 1)), Capacity(old));
        FreeBlock(old);
    }
    void* b = r.text;
    std::uint32_t* ends = Ends(b);
    const std::uint32_t slotCount = Slots(b);
    const std::uint32_t start = ucol ? ends[ucol - 1] : 0;
    const std::uint32_t end = ends[ucol];
    const std::uint32_t used = ends[slotCount - 1];
    const std::size_t oldLen = end - start;
    // The row's length after the write, which decides both growth and release. Replacing 2 of 6
    // characters by 3 gives 7.
    const std::size_t newUsed = used - oldLen + newLen;
    if (newUsed > kMaxRowChars) throw PlatformError("The texts of the row are too long.");
    if (newUsed > Capacity(b)) {
        // Growing by at least half keeps repeated small additions from copying the row each time:
        // capacity 40 becomes 60 for a need of 45, and 100 for a need of 100.
        const std::size_t grown = std::min<std::size_t>(
            std::max<std::size_t>(newUsed, Capacity(b) + Capacity(b) / 2), kMaxRowChars);
        void* n = Reshape(b, slotCount, static_cast<std::uint32_t>(grown));
        FreeBlock(b);
        r.text = b = n;
        // The old block is gone, so the pointer into it must be taken anew; the offsets read
        // before remain right.
        ends = Ends(b);
    }
    char16_t* chars = Chars(b);
    // The tail moves before the new text is written over its place, and memmove is needed as the
    // ranges can overlap. With "abcdef" and ends 2, 4, 6, setting column 1 to "xyz" moves "ef"
    // from 4 to 5, giving "abxyzef" and ends 2, 5, 7.
    if (newLen != oldLen) std::memmove(chars + start + newLen, chars + end, 2 * std::size_t(used - end));
    if (newLen) std::memcpy(chars + start, text.utf16(), 2 * newLen);
    if (newLen != oldLen) {
        // This cell's end and those after it shift by the same difference. When the text gets
        // shorter, the unsigned sum still comes out right.
        for (std::uint32_t c = ucol; c < slotCount; ++c)
            ends[c] = static_cast<std::uint32_t>(ends[c] - oldLen + newLen);
    }
    // The last characters of the row are gone, so it gives up its block.
    if (newUsed == 0) {
        FreeBlock(r.text);
        r.text = nullptr;
    }
}

void CellStore::SetRowTexts(int row, std::span<const QString> texts)
{
    RowRecord& r = rows_[static_cast<std::size_t>(row)];
    r.cleared = 0;
    // Texts beyond the last column are ignored, and columns without a given text come out empty.
    const std::size_t count = std::min<std::size_t>(texts.size(), static_cast<std::size_t>(cols_));
    std::size_t total = 0;
    for (std::size_t c = 0; c < count; ++c) total += static_cast<std::size_t>(texts[c].size());
    // Tested before the old block is freed and before the total is narrowed to 32 bits.
    if (total > kMaxRowChars) throw PlatformError("The texts of the row are too long.");
    FreeBlock(r.text);
    r.text = nullptr;
    if (total == 0) return;
    void* b = AllocateBlock(static_cast<std::uint32_t>(cols_), static_cast<std::uint32_t>(total));
    std::uint32_t* ends = Ends(b);
    char16_t* chars = Chars(b);
    std::uint32_t at = 0;
    for (std::size_t c = 0; c < static_cast<std::size_t>(cols_); ++c) {
        if (c < count) {
            const QString& t = texts[c];
            std::memcpy(chars + at, t.utf16(), 2 * static_cast<std::size_t>(t.size()));
            at += static_cast<std::uint32_t>(t.size());
        }
        // Written for columns without a text too; repeating the last end makes them empty.
        ends[c] = at;
    }
    r.text = b;
}

void CellStore::SetRowTexts(int row, int first, std::u16string_view chars, std::span<const std::uint32_t> ends)
{
    RowRecord& r = rows_[static_cast<std::size_t>(row)];
    r.cleared = 0;
    const auto start = static_cast<std::size_t>(std::clamp(first, 0, cols_));
    const std::size_t count = std::min<std::size_t>(ends.size(), static_cast<std::size_t>(cols_) - start);
    // Only characters up to the end of the last column that fits are stored, so a run longer than
    // the grid is cut.
    const std::size_t total = count ? std::min<std::size_t>(ends[count - 1], chars.size()) : 0;
    if (total > kMaxRowChars) throw PlatformError("The texts of the row are too long.");
    FreeBlock(r.text);
    r.text = nullptr;
    if (total == 0) return;
    void* b = AllocateBlock(static_cast<std::uint32_t>(cols_), static_cast<std::uint32_t>(total));
    // One copy is enough, since the given ends count from the start of the same run. With first =
    // 2, ends 3 and 5 and five columns, the cell ends become 0, 0, 3, 5, 5.
    std::memcpy(Chars(b), chars.data(), 2 * total);
    std::uint32_t* cellEnds = Ends(b);
    std::uint32_t at = 0;
    for (std::size_t c = 0; c < static_cast<std::size_t>(cols_); ++c) {
        // Ends past the characters given (or going backwards) are cut to what is there.
        if (c >= start && c - start < count)
            at = std::clamp<std::uint32_t>(ends[c - start], at, static_cast<std::uint32_t>(total));
        cellEnds[c] = at;
    }
    r.text = b;
}

// Both row numbers are inclusive.
void CellStore::ChangeFormat(int firstRow, int lastRow, const FormatChange& change)
{
    // Rows mostly share a few styles (alternating colours make two): the mappings met last
    // are reused before asking the table. An id seen here stays live while the loop runs, as
    // only rows already passed take new ids.
    struct Mapping {
        std::uint32_t from;
        std::uint32_t to;
    };
    std::array<Mapping, 4> recent{};
    std::size_t known = 0;
    std::size_t next = 0;
    for (int row = firstRow; row <= lastRow; ++row) {
        RowRecord& r = rows_[static_cast<std::size_t>(row)];
        const std::uint32_t from = r.style;
        const Mapping* hit = nullptr;
        for (std::size_t i = 0; i < known; ++i)
            if (recent[i].from == from) hit = &recent[i];
        if (hit) {
            // A reused mapping bypasses Change, so the row's reference has to be moved by hand
            // here.
            styles_.Retain(hit->to);
            styles_.Release(from);
            r.style = hit->to;
            continue;
        }
        r.style = styles_.Change(from, change);
        recent[next] = Mapping{from, r.style};
        next = (next + 1) % recent.size();
        // Counts the filled slots, so that the zeroed ones are not taken for a mapping of style 0.
        // When `next` wraps to 0 all four are in use, and from then on the oldest is replaced.
        known = std::max(known, next == 0 ? recent.size() : next);
    }
}

void CellStore::ChangeFormatByRow(int firstRow, std::span<const std::uint8_t> choice, std::span<const FormatChange> changes)
{
    // As ChangeFormat, with the recent mappings told apart by the change they made.
    struct Mapping {
        std::uint32_t from;
        std::uint8_t change;
        std::uint32_t to;
    };
    std::array<Mapping, 8> recent{};
    std::size_t known = 0;
    std::size_t next = 0;
    for (std::size_t i = 0; i < choice.size(); ++i) {
        const std::uint8_t n = choice[i];
        // Choices count from 1, so choice 1 is changes[0] and the index below can't fall under
        // zero.
        if (n == 0) continue;
        RowRecord& r = rows_[static_cast<std::size_t>(firstRow) + i];
        const std::uint32_t from = r.style;
        const Mapping* hit = nullptr;
        // Both the old style and the choice must match, as the same style leads to different
        // results under different changes.
        for (std::size_t k = 0; k < known; ++k)
            if (recent[k].from == from && recent[k].change == n) hit = &recent[k];
        if (hit) {
            styles_.Retain(hit->to);
            styles_.Release(from);
            r.style = hit->to;
            continue;
        }
        r.style = styles_.Change(from, changes[n - 1u]);
        recent[next] = Mapping{from, n, r.style};
        next = (next + 1) % recent.size();
        known = std::max(known, next == 0 ? recent.size() : next);
    }
}

void CellStore::SetRowHeight(int row, int pixels)
{
    RowRecord& r = rows_[static_cast<std::size_t>(row)];
    // The count moves only when a row passes between default and custom: 20 to 30 leaves it, -1 to
    // 20 adds one. A height of 0 is custom.
    if ((r.height >= 0) != (pixels >= 0)) customHeights_ += pixels >= 0 ? 1 : -1;
    r.height = pixels < 0 ? -1 : pixels;
    MarkHeightsMoved();
}

// The list is rebuilt on the first call after a height moved, so a run of changes costs one scan.
// The returned reference is to the store's own list, whose contents change with the next rebuild.
const std::vector<int>& CellStore::CustomHeightRows() const
{
    if (customHeightRowsDirty_) {
        customHeightRows_.clear();
        if (customHeights_ > 0) {
            customHeightRows_.reserve(static_cast<std::size_t>(customHeights_));
            for (std::size_t i = 0; i < rows_.size(); ++i)
                if (rows_[i].height >= 0) customHeightRows_.push_back(static_cast<int>(i));
        }
        customHeightRowsDirty_ = false;
    }
    return customHeightRows_;
}

void CellStore::RemoveRow(int row)
{
    // Must come before the erase, which would drop the record with its block and style reference.
    FreeRow(rows_[static_cast<std::size_t>(row)]);
    rows_.erase(rows_.begin() + row);
    // FreeRow has accounted for this row's own height; this is for the custom heights that remain,
    // whose rows may have moved up.
    if (customHeights_ > 0) MarkHeightsMoved();
    ++shapeGeneration_;
}

// `row` may equal the row count, which appends. The new record is plain, empty and of default
// height.
void CellStore::InsertRow(int row)
{
    rows_.insert(rows_.begin() + row, RowRecord{});
    if (customHeights_ > 0) MarkHeightsMoved();
    ++shapeGeneration_;
}

// Rotates the pointers without copying a character. Moving row 1 to 3 gives row 1 the texts of 2,
// row 2 those of 3, and row 3 the ones set aside.
void CellStore::MoveRowTexts(int from, int to)
{
    if (from == to) return;
    void* const moving = rows_[static_cast<std::size_t>(from)].text;
    const std::uint64_t movingCleared = rows_[static_cast<std::size_t>(from)].cleared;
    const int step = from < to ? 1 : -1;
    for (int r = from; r != to; r += step) {
        rows_[static_cast<std::size_t>(r)].text = rows_[static_cast<std::size_t>(r + step)].text;
        // The mask must travel with the key, or cleared cells would show their shared text again.
        rows_[static_cast<std::size_t>(r)].cleared = rows_[static_cast<std::size_t>(r + step)].cleared;
    }
    rows_[static_cast<std::size_t>(to)].text = moving;
    rows_[static_cast<std::size_t>(to)].cleared = movingCleared;
    ++shapeGeneration_;
}

// `order` holds absolute row numbers and must name each row of the range exactly once. Records are
// copied with their block pointers, so a row named twice would leave two owners of one block and
// lose another row's. With first = 2 and order 4, 2, 3, row 2 becomes the old row 4.
void CellStore::PermuteRows(int first, std::span<const int> order)
{
    LargeVector<RowRecord> moved;
    moved.reserve(order.size());
    for (int from : order) moved.push_back(rows_[static_cast<std::size_t>(from)]);
    std::copy(moved.begin(), moved.end(), rows_.begin() + first);
    if (customHeights_ > 0) MarkHeightsMoved();
    ++shapeGeneration_;
}

void CellStore::ClearCells()
{
    for (RowRecord& r : rows_) {
        FreeBlock(r.text);
        r.text = nullptr;
        r.cleared = 0;
        // Set without a Release, because the Reset below drops all counts together; the two must
        // stay paired.
        r.style = StyleTable::kPlain;
    }
    arena_.ReleaseAll();
    styles_.Reset();
    // Goes last, when no record holds a key into the shared rows any more.
    shared_.reset();
    sharedCols_ = 0;
}

// The shared rows themselves and the buffers for reading them are not counted.
std::size_t CellStore::MemoryBytes() const
{
    std::size_t bytes = rows_.capacity() * sizeof(RowRecord) + styles_.MemoryBytes() +
                        customHeightRows_.capacity() * sizeof(int);
    return bytes + arena_.ReservedBytes();
}

} // namespace tamsel::grid
