#include "platform/grid/RowSort.h"

#include "platform/grid/CellStore.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <numeric>

namespace tamsel::grid {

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

    std::array<char, 80> buf{};
    std::size_t len = 0;
    if (n - i >= static_cast<qsizetype>(buf.size())) return std::nullopt;
    if (text[i] == u'-' || text[i] == u'+') {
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
    double value = 0;
    const auto [end, ec] = std::from_chars(buf.data(), buf.data() + len, value);
    if (ec != std::errc() || end != buf.data() + len) return std::nullopt;
    return value;
}

namespace {

// Case-folded copies of texts, in chunks that never move, so views into them stay valid.
class FoldedTexts {
public:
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

private:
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

enum class KeyKind : std::uint8_t { Empty = 0, Number = 1, Text = 2 };

struct GenericItem {
    double number;
    const char16_t* text;
    std::uint32_t length;
    std::uint32_t pos;
    KeyKind kind;
};

struct NumberItem {
    double number;
    std::uint32_t pos;
};

struct TextItem {
    const char16_t* text;
    std::uint32_t length;
    std::uint32_t pos;
};

int CompareText(const char16_t* a, std::uint32_t la, const char16_t* b, std::uint32_t lb)
{
    return QStringView(a, la).compare(QStringView(b, lb));
}

bool GenericLess(const GenericItem& a, const GenericItem& b)
{
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.kind == KeyKind::Number) return a.number < b.number;
    if (a.kind == KeyKind::Text) return CompareText(a.text, a.length, b.text, b.length) < 0;
    return false;
}

template <typename Item, typename Less>
void SortItems(std::vector<Item>& items, bool descending, Less less)
{
    if (descending)
        std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) { return less(b, a); });
    else
        std::stable_sort(items.begin(), items.end(), less);
}

template <typename Item>
void Reorder(std::vector<int>& order, const std::vector<Item>& items)
{
    std::vector<int> next(order.size());
    for (std::size_t i = 0; i < items.size(); ++i) next[i] = order[items[i].pos];
    order.swap(next);
}

// One stable pass of `order` by column `col`.
void SortByColumn(const CellStore& store, std::vector<int>& order, int col, int code, QChar dp)
{
    const bool descending = code % 2 == 0;
    const std::size_t n = order.size();
    if (code == 1 || code == 2) {
        FoldedTexts folded;
        std::vector<GenericItem> items(n);
        for (std::size_t i = 0; i < n; ++i) {
            const QStringView t = store.Text(order[i], col);
            GenericItem& it = items[i];
            it.pos = static_cast<std::uint32_t>(i);
            it.number = 0;
            it.text = nullptr;
            it.length = 0;
            if (t.isEmpty()) {
                it.kind = KeyKind::Empty;
            } else if (auto v = ReadNumber(t, dp)) {
                it.kind = KeyKind::Number;
                it.number = *v;
            } else {
                it.kind = KeyKind::Text;
                const QStringView f = folded.Fold(t);
                it.text = f.utf16();
                it.length = static_cast<std::uint32_t>(f.size());
            }
        }
        SortItems(items, descending, GenericLess);
        Reorder(order, items);
    } else if (code == 3 || code == 4) {
        std::vector<NumberItem> items(n);
        for (std::size_t i = 0; i < n; ++i)
            items[i] = {ReadNumber(store.Text(order[i], col), dp).value_or(0.0), static_cast<std::uint32_t>(i)};
        SortItems(items, descending, [](const NumberItem& a, const NumberItem& b) { return a.number < b.number; });
        Reorder(order, items);
    } else {
        const bool ignoreCase = code == 5 || code == 6;
        FoldedTexts folded;
        std::vector<TextItem> items(n);
        for (std::size_t i = 0; i < n; ++i) {
            QStringView t = store.Text(order[i], col);
            if (ignoreCase) t = folded.Fold(t);
            items[i] = {t.utf16(), static_cast<std::uint32_t>(t.size()), static_cast<std::uint32_t>(i)};
        }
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

std::vector<int> SortedRowOrder(const CellStore& store, int firstRow, int lastRow, int firstCol,
                                int lastCol, int sortCode, QChar decimalPoint,
                                const RowComparer& compare)
{
    std::vector<int> order(static_cast<std::size_t>(lastRow - firstRow + 1));
    std::iota(order.begin(), order.end(), firstRow);
    if (order.size() < 2 || sortCode <= 0) return order;
    if (sortCode == 9) {
        CustomSort(order, compare);
        return order;
    }
    // Keys right to left: a stable pass per column leaves the left column the main key.
    for (int col = lastCol; col >= firstCol; --col) SortByColumn(store, order, col, sortCode, decimalPoint);
    return order;
}

} // namespace tamsel::grid
