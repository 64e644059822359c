/*
 * Works out the sorted order of a range of grid rows without moving a row, and reads cell texts as
 * numbers. SortedRowOrder lists the rows in their present order and reorders that list: the custom
 * code merges it on the host's answers, the other codes make one stable pass per column. A column
 * pass turns each cell into a number key or a text view tagged with its position in the list,
 * sorts these and maps the positions back to rows. Views point into the store or into buffers
 * local to the pass, so the store must not change during a sort.
 */
#include "platform/grid/RowSort.h"

#include "platform/grid/BlockArena.h"
#include "platform/grid/CellStore.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <memory>
#include <numeric>

namespace tamsel::grid {

// Copies the text into an ASCII buffer with '.' as the point, then converts it. With ',' as
// decimalPoint both "1.5" and "1,5" give 1.5, while "1.234,5" has two points and is refused:
// thousands separators are not read.
std::optional<double> ReadNumber(QStringView text, QChar decimalPoint)
{
    qsizetype i = 0;
    qsizetype n = text.size();
    while (i < n && text[i] == u' ') ++i;
    while (n > i && text[n - 1] == u' ') --n;
    if (i == n) return std::nullopt;
    // Fast refusal of ordinary words.
    const char16_t first = text[i].unicode();
    if (!((first >= u'0' && first <= u'9') || first == u'-' || first == u'+' || first == u'.' ||
          first == decimalPoint.unicode()))
        return std::nullopt;

    std::array<char, 80> buf;
    std::size_t len = 0;
    // Each character read writes at most one to buf, so this one check covers all the writes
    // below.
    if (n - i >= static_cast<qsizetype>(buf.size())) return std::nullopt;
    if (text[i] == u'-' || text[i] == u'+') {
        // A leading plus is dropped because from_chars accepts one only in the exponent.
        if (text[i] == u'-') buf[len++] = '-';
        ++i;
    }
    int digits = 0;
    bool point = false;
    bool exponent = false;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            buf[len++] = static_cast<char>(c);
            ++digits;
        } else if ((c == u'.' || c == decimalPoint.unicode()) && !point && !exponent) {
            buf[len++] = '.';
            point = true;
        } else if ((c == u'e' || c == u'E') && digits > 0 && !exponent) {
            buf[len++] = 'e';
            exponent = true;
            if (i + 1 < n && (text[i + 1] == u'-' || text[i + 1] == u'+')) {
                buf[len++] = static_cast<char>(text[i + 1].unicode());
                ++i;
            }
            if (i + 1 >= n) return std::nullopt;  // "1e" is not a number
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    if (!exponent && digits <= 15) {
        // Exact fast path: an integer below 2^53 divided by an exact power of ten rounds once,
        // to the same double as the decimal text.
        static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        std::uint64_t mantissa = 0;
        // -1 until a point is seen, then the count of digits behind it. "-12.50" gives mantissa
        // 1250 and fraction 2, so 1250 / 100 = 12.5, negated at the end.
        int fraction = -1;
        for (std::size_t k = 0; k < len; ++k) {
            const char c = buf[k];
            if (c == '.')
                fraction = 0;
            else if (c != '-') {
                mantissa = mantissa * 10 + std::uint64_t(c - '0');
                if (fraction >= 0) ++fraction;
            }
        }
        const double magnitude = double(mantissa) / kPow10[fraction > 0 ? fraction : 0];
        return buf[0] == '-' ? -magnitude : magnitude;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(buf.data(), buf.data() + len, value);
    // A value out of a double's range, such as "1e999", fails here, so it sorts as a text under
    // codes 1 and 2 and as 0 under 3 and 4.
    if (ec != std::errc() || end != buf.data() + len) return std::nullopt;
    return value;
}

namespace {

// Case-folded copies of texts, in chunks that never move, so views into them stay valid.
class FoldedTexts {
public:
    // Returns the given view itself when it holds no ASCII capital and nothing above ASCII, so the
    // source must outlive the result too. Otherwise folds unit by unit, which keeps the length.
    QStringView Fold(QStringView text)
    {
        bool plain = true;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if ((u >= u'A' && u <= u'Z') || u >= 0x80) {
                plain = false;
                break;
            }
        }
        if (plain) return text;
        char16_t* out = Reserve(static_cast<std::size_t>(text.size()));
        for (qsizetype k = 0; k < text.size(); ++k) {
            const char16_t u = text[k].unicode();
            out[k] = (u >= u'A' && u <= u'Z') ? char16_t(u + 32)
                     : u < 0x80              ? u
                                             : QChar::toCaseFolded(u);
        }
        return QStringView(out, text.size());
    }

    // A copy that lasts as long as this object.
    QStringView Keep(QStringView text)
    {
        if (text.isEmpty()) return text;
        char16_t* out = Reserve(static_cast<std::size_t>(text.size()));
        std::memcpy(out, text.utf16(), 2 * static_cast<std::size_t>(text.size()));
        return QStringView(out, text.size());
    }

private:
    // A text longer than 65536 units gets a chunk of its own size. Growing chunks_ moves only the
    // pointers, never the characters.
    char16_t* Reserve(std::size_t n)
    {
        if (chunks_.empty() || used_ + n > chunkSize_) {
            chunkSize_ = std::max<std::size_t>(n, 1 << 16);
            chunks_.push_back(std::make_unique<char16_t[]>(chunkSize_));
            used_ = 0;
        }
        char16_t* p = chunks_.back().get() + used_;
        used_ += n;
        return p;
    }
    std::vector<std::unique_ptr<char16_t[]>> chunks_;
    std::size_t chunkSize_ = 0;
    std::size_t used_ = 0;
};

// A number as an unsigned key in the same order (stable radix sorting needs no comparisons).
struct NumberKey {
    std::uint64_t key;
    std::uint32_t pos;
};

// Sets the sign bit of a positive number and flips every bit of a negative one, so that larger
// negative magnitudes come first. -2 becomes 0x3FFF..., -1 becomes 0x400F... and 1 becomes
// 0xBFF0..., which is their order as unsigned integers.
std::uint64_t OrderedBits(double v)
{
    if (v == 0) v = 0;  // -0 and +0 are the same number
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x8000000000000000ULL) ? ~bits : bits | 0x8000000000000000ULL;
}

// Stable LSD radix sort, 11 bits a pass; passes where every key has the same digit are skipped.
void RadixSort(LargeVector<NumberKey>& items, bool descending)
{
    constexpr int kBits = 11;
    constexpr int kPasses = 6;  // 66 bits >= 64
    constexpr std::size_t kBuckets = std::size_t(1) << kBits;
    const std::size_t n = items.size();
    if (n < 2) return;
    // Complementing the keys turns the order round while equal keys keep their places; reversing
    // the result would turn those round too. The keys stay complemented, so callers may use only
    // pos afterwards.
    if (descending)
        for (NumberKey& it : items) it.key = ~it.key;
    std::vector<std::array<std::uint32_t, kBuckets>> counts(kPasses);
    for (auto& c : counts) c.fill(0);
    // One read fills the counts of every pass, since they do not depend on the order of the items.
    for (const NumberKey& it : items)
        for (int p = 0; p < kPasses; ++p) ++counts[p][(it.key >> (p * kBits)) & (kBuckets - 1)];
    LargeVector<NumberKey> buffer(n);
    for (int p = 0; p < kPasses; ++p) {
        auto& c = counts[p];
        if (c[(items[0].key >> (p * kBits)) & (kBuckets - 1)] == n) continue;
        std::uint32_t sum = 0;
        for (std::uint32_t& x : c) {
            const std::uint32_t k = x;
            x = sum;
            sum += k;
        }
        for (const NumberKey& it : items) buffer[c[(it.key >> (p * kBits)) & (kBuckets - 1)]++] = it;
        items.swap(buffer);
    }
}

struct TextItem {
    const char16_t* text;
    std::uint32_t length;
    std::uint32_t pos;
};

int CompareText(const char16_t* a, std::uint32_t la, const char16_t* b, std::uint32_t lb)
{
    return QStringView(a, la).compare(QStringView(b, lb));
}

template <typename Item, typename Less>
void SortItems(LargeVector<Item>& items, bool descending, Less less)
{
    // Descending swaps the arguments instead of reversing the result, so equal texts keep their
    // order both ways.
    if (descending)
        std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) { return less(b, a); });
    else
        std::stable_sort(items.begin(), items.end(), less);
}

template <typename Item>
void Reorder(std::vector<int>& order, const LargeVector<Item>& items)
{
    // items must hold one entry per entry of order. With order {5, 6, 7} and positions 2, 0, 1 the
    // result is {7, 5, 6}.
    std::vector<int> next(order.size());
    for (std::size_t i = 0; i < items.size(); ++i) next[i] = order[items[i].pos];
    order.swap(next);
}

// Visits the cells of one column in `order`, asking for the text blocks of the rows a few
// steps ahead so that the memory waits of many rows overlap. The texts of shared rows, which
// the store formats into a passing buffer, are copied into `kept`.
template <typename Visit>
void ForEachCell(const CellStore& store, const std::vector<int>& order, int col, FoldedTexts& kept, Visit visit)
{
    // A row's block is asked for 16 steps ahead and read 8 steps later to find the cell's
    // characters, so kRowAhead must stay the larger of the two.
    constexpr std::size_t kRowAhead = 16;
    constexpr std::size_t kCellAhead = 8;
    const std::size_t n = order.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kRowAhead < n) __builtin_prefetch(store.RowBlock(order[i + kRowAhead]));
        if (i + kCellAhead < n) {
            // The block's header is in cache by now: ask for the cell's characters.
            const QStringView ahead = CellStore::BlockText(store.RowBlock(order[i + kCellAhead]), col);
            __builtin_prefetch(ahead.utf16());
        }
        const QStringView text = store.Text(order[i], col);
        visit(i, store.IsShared(order[i]) ? kept.Keep(text) : text);
    }
}

// One stable pass of `order` by column `col`.
void SortByColumn(const CellStore& store, std::vector<int>& order, int col, int code, QChar dp)
{
    // Codes 1 and 2 sort by class, 3 and 4 by number, 5 and 6 by text without case, the rest by
    // exact text; the even code of each pair is descending.
    const bool descending = code % 2 == 0;
    const std::size_t n = order.size();
    // Must outlive the sorts below even where texts are folded, because Fold may hand back the
    // very view it was given.
    FoldedTexts kept;
    if (code == 1 || code == 2) {
        // Three classes in a fixed order (empty, numbers, other texts), each sorted on its own.
        FoldedTexts folded;
        std::vector<std::uint32_t> empties;
        LargeVector<NumberKey> numbers;
        LargeVector<TextItem> texts;
        numbers.reserve(n);
        texts.reserve(n);
        ForEachCell(store, order, col, kept, [&](std::size_t i, QStringView t) {
            const auto pos = static_cast<std::uint32_t>(i);
            // A cell of blanks only is not empty here and does not read as a number, so it lands
            // among the texts.
            if (t.isEmpty()) {
                empties.push_back(pos);
            } else if (auto v = ReadNumber(t, dp)) {
                numbers.push_back({OrderedBits(*v), pos});
            } else {
                const QStringView f = folded.Fold(t);
                texts.push_back({f.utf16(), static_cast<std::uint32_t>(f.size()), pos});
            }
        });
        RadixSort(numbers, descending);
        SortItems(texts, descending, [](const TextItem& a, const TextItem& b) {
            return CompareText(a.text, a.length, b.text, b.length) < 0;
        });
        std::vector<int> next;
        next.reserve(n);
        auto takeEmpties = [&] { for (std::uint32_t p : empties) next.push_back(order[p]); };
        auto takeNumbers = [&] { for (const NumberKey& k : numbers) next.push_back(order[k.pos]); };
        auto takeTexts = [&] { for (const TextItem& k : texts) next.push_back(order[k.pos]); };
        // Descending turns the classes round as well, so empties come last; among themselves they
        // keep their earlier order in both directions.
        if (descending) {
            takeTexts();
            takeNumbers();
            takeEmpties();
        } else {
            takeEmpties();
            takeNumbers();
            takeTexts();
        }
        order.swap(next);
    } else if (code == 3 || code == 4) {
        LargeVector<NumberKey> items(n);
        ForEachCell(store, order, col, kept, [&](std::size_t i, QStringView t) {
            // Whatever does not read as a number counts as 0, so "abc" and an empty cell sort
            // between -1 and 1, level with "0".
            items[i] = {OrderedBits(ReadNumber(t, dp).value_or(0.0)), static_cast<std::uint32_t>(i)};
        });
        RadixSort(items, descending);
        Reorder(order, items);
    } else {
        const bool ignoreCase = code == 5 || code == 6;
        FoldedTexts folded;
        LargeVector<TextItem> items(n);
        ForEachCell(store, order, col, kept, [&](std::size_t i, QStringView t) {
            if (ignoreCase) t = folded.Fold(t);
            items[i] = {t.utf16(), static_cast<std::uint32_t>(t.size()), static_cast<std::uint32_t>(i)};
        });
        SortItems(items, descending, [](const TextItem& a, const TextItem& b) {
            return CompareText(a.text, a.length, b.text, b.length) < 0;
        });
        Reorder(order, items);
    }
}

// Bottom-up merge sort that asks the host for every comparison. Whatever the answers, it
// stays inside its buffers and returns a permutation.
void CustomSort(std::vector<int>& order, const RowComparer& compare)
{
    const std::size_t n = order.size();
    std::vector<int> buffer(n);
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n);
            const std::size_t hi = std::min(lo + 2 * width, n);
            std::size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi) {
                // Only an answer above 0 takes from the right run, so ties keep the left row
                // first. The host gets row numbers, which still name the rows it knows because
                // none has moved.
                if (compare(order[a], order[b]) > 0)
                    buffer[out++] = order[b++];
                else
                    buffer[out++] = order[a++];
            }
            while (a < mid) buffer[out++] = order[a++];
            while (b < hi) buffer[out++] = order[b++];
        }
        order.swap(buffer);
    }
}

} // namespace

// Rows 1 to 3 holding (B,1), (A,2), (A,1), sorted ascending over both columns: the pass on the
// second column gives 1, 3, 2, and the pass on the first then gives 3, 2, 1.
std::vector<int> SortedRowOrder(const CellStore& store, int firstRow, int lastRow, int firstCol,
                                int lastCol, int sortCode, QChar decimalPoint,
                                const RowComparer& compare)
{
    // lastRow must be at least firstRow - 1, which gives an empty order.
    std::vector<int> order(static_cast<std::size_t>(lastRow - firstRow + 1));
    std::iota(order.begin(), order.end(), firstRow);
    if (order.size() < 2 || sortCode <= 0) return order;
    // The custom sort ignores the columns and decimalPoint. compare must hold a function here:
    // calling an empty std::function throws.
    if (sortCode == 9) {
        CustomSort(order, compare);
        return order;
    }
    // Keys right to left: a stable pass per column leaves the left column the main key.
    for (int col = lastCol; col >= firstCol; --col) SortByColumn(store, order, col, sortCode, decimalPoint);
    return order;
}

} // namespace tamsel::grid
