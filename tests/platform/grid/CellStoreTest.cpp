// The surface's internals: the packed row texts, the row styles and the reading of numbers.
#include "platform/grid/BlockArena.h"
#include "platform/grid/CellFormat.h"
#include "platform/grid/CellStore.h"
#include "platform/grid/GridGeometry.h"
#include "platform/grid/RowSort.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tamsel::grid {
namespace {

// Random edits of a small store against a plain table of strings: every read must agree,
// through growing, shrinking, emptying, column count changes, removals and reorders.
TEST(CellStoreTest, PackedRowTextsAgreeWithAPlainTableThroughRandomEdits)
{
    // The fixed seed repeats the same edits on each run with the same standard library, so the
    // step named in a failure can be reached again.
    std::mt19937 rng(12345);
    CellStore store;
    // model[r][c] is the text expected at that cell. Each branch below has to change the store and
    // the model in the same way, and cols has to follow both, or the comparison at the end of the
    // step fails for a reason that is not the store's.
    std::vector<std::vector<QString>> model;
    int cols = 4;
    store.SetCols(cols);
    store.SetRows(8);
    model.assign(8, std::vector<QString>(static_cast<std::size_t>(cols)));
    // One draw in four is empty and the others are 1 to 40 letters long. Writing over a cell
    // therefore makes its row's packed text longer, shorter or empty by turns.
    auto randomText = [&] {
        const int len = std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? 0 : std::uniform_int_distribution<int>(1, 40)(rng);
        QString s;
        for (int i = 0; i < len; ++i) s += QChar(u'a' + std::uniform_int_distribution<int>(0, 25)(rng));
        return s;
    };
    for (int step = 0; step < 20000; ++step) {
        const int op = std::uniform_int_distribution<int>(0, 99)(rng);
        const int rows = static_cast<int>(model.size());
        // The row guards let a draw fall through to a later branch. With no rows left, 0 to 79
        // changes the column count, 88 to 91 inserts a row and 95 to 99 does nothing, so a store
        // that was emptied can grow again.
        if (op < 80 && rows > 0) {
            const int r = std::uniform_int_distribution<int>(0, rows - 1)(rng);
            const int c = std::uniform_int_distribution<int>(0, cols - 1)(rng);
            const QString t = randomText();
            store.SetText(r, c, t);
            model[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = t;
        } else if (op < 84) {
            cols = std::uniform_int_distribution<int>(1, 7)(rng);
            store.SetCols(cols);
            // Resizing keeps the leading columns, drops the texts of the columns cut and gives new
            // columns an empty text. The store must therefore not bring back a cut text when the
            // column count rises again.
            for (auto& row : model) row.resize(static_cast<std::size_t>(cols));
        } else if (op < 88) {
            // Zero is a possible count, so the store is emptied completely now and then. Rows
            // added by growth start with one empty text per current column.
            const int n = std::uniform_int_distribution<int>(0, 12)(rng);
            store.SetRows(n);
            model.resize(static_cast<std::size_t>(n), std::vector<QString>(static_cast<std::size_t>(cols)));
        } else if (op < 92 && rows > 0) {
            const int r = std::uniform_int_distribution<int>(0, rows - 1)(rng);
            store.RemoveRow(r);
            model.erase(model.begin() + r);
        } else if (op < 95) {
            // The upper bound is rows and not rows - 1, because inserting behind the last row is
            // allowed. With an empty store this gives index 0.
            const int r = std::uniform_int_distribution<int>(0, rows)(rng);
            store.InsertRow(r);
            model.insert(model.begin() + r, std::vector<QString>(static_cast<std::size_t>(cols)));
        } else if (op < 98 && rows > 1) {
            std::vector<int> order(static_cast<std::size_t>(rows));
            // Starting from the identity and shuffling it guarantees that each old row occurs
            // exactly once in the order.
            for (int i = 0; i < rows; ++i) order[static_cast<std::size_t>(i)] = i;
            std::shuffle(order.begin(), order.end(), rng);
            store.PermuteRows(0, order);
            // The copy is needed because the loop overwrites rows that later places still have to
            // read. order[i] names the old row that lands at place i: with the order 2, 0, 1 the
            // rows A, B, C become C, A, B.
            auto old = model;
            for (int i = 0; i < rows; ++i) model[static_cast<std::size_t>(i)] = old[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
        } else if (rows > 0) {
            const int r = std::uniform_int_distribution<int>(0, rows - 1)(rng);
            std::vector<QString> texts;
            // The row is replaced as a whole, with exactly one text per column.
            for (int c = 0; c < cols; ++c) texts.push_back(randomText());
            store.SetRowTexts(r, texts);
            model[static_cast<std::size_t>(r)] = texts;
        }
        // The row counts are compared first, and with ASSERT, because the loops below index the
        // model by the store's row count. Stopping at the first difference also keeps one wrong
        // edit from being reported again at each later step.
        ASSERT_EQ(store.Rows(), static_cast<int>(model.size()));
        for (int r = 0; r < store.Rows(); ++r)
            for (int c = 0; c < cols; ++c)
                ASSERT_EQ(store.Text(r, c).toString(), model[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])
                    << "step " << step << " cell " << r << "," << c;
    }
}

// Texts held outside the store: key k's field f is "k<k>f<f>", or empty for some.
class Holder : public SharedRows {
public:
    // The text is added behind what out already holds, without clearing it, which lets RowTexts
    // chain the fields into one buffer. A field outside 0 to 4 adds nothing.
    void AppendText(std::uint64_t key, int field, std::u16string& out) const override
    {
        if (field < 0 || field >= kFields) return;
        const QString t = Field(key, field);
        // utf16 gives unsigned 16-bit units, hence the cast. The length comes from the string
        // itself, so an empty field appends nothing.
        out.append(reinterpret_cast<const char16_t*>(t.utf16()), static_cast<std::size_t>(t.size()));
    }
    // ends[f] is where field f stops in chars, and it starts where the field before it stopped.
    // For key 1 the fields are k1f0, k1f1, k1f2, an empty one and k1f4, so ends is 4, 8, 12, 12,
    // 16; two equal ends mark the empty field.
    void RowTexts(std::uint64_t key, std::u16string& chars, std::vector<std::uint32_t>& ends) const override
    {
        chars.clear();
        ends.clear();
        for (int f = 0; f < kFields; ++f) {
            AppendText(key, f, chars);
            ends.push_back(static_cast<std::uint32_t>(chars.size()));
        }
    }
    // A text is empty when key plus field is divisible by 4. Five fields in a row cover each
    // remainder, so each key has at least one empty field, and a key such as 8 has two, fields 0
    // and 4. It is static so that the model can work out the expected text without asking the
    // store.
    static QString Field(std::uint64_t key, int field)
    {
        return (key + static_cast<std::uint64_t>(field)) % 4 == 0 ? QString() : QStringLiteral("k%1f%2").arg(key).arg(field);
    }
    static constexpr int kFields = 5;
};

// Shared rows among the store's own, through random edits against a plain table: a shared
// row shows its holder's texts in columns 1 onwards until a cell gets a text of its own; an
// emptied cell stays empty; rows move with their texts; a column cut stays empty when added again.
TEST(CellStoreTest, SharedRowsAgreeWithAPlainTableThroughRandomEdits)
{
    std::mt19937 rng(777);
    CellStore store;
    int cols = 5;
    store.SetCols(cols);
    store.SetRows(10);
    // The test keeps no pointer to the holder, so the texts stay readable through the run just as
    // long as the store holds on to it.
    store.SetSharedRows(std::make_shared<Holder>(), Holder::kFields);
    // This counts the columns that shared rows can fill, with column 0 included although it shows
    // no field. Five columns give min(6, 5) = 5: columns 1 to 4 show fields 0 to 3, and field 4
    // has no column.
    int sharedCols = std::min(Holder::kFields + 1, cols);
    std::vector<std::vector<QString>> model(10, std::vector<QString>(static_cast<std::size_t>(cols)));
    for (int step = 0; step < 5000; ++step) {
        const int op = std::uniform_int_distribution<int>(0, 99)(rng);
        const int rows = static_cast<int>(model.size());
        const int r = rows > 0 ? std::uniform_int_distribution<int>(0, rows - 1)(rng) : 0;
        // With no rows, every draw below 90 falls through to the column change and the rest sets a
        // new row count. That is why r can be a harmless 0 above.
        if (op < 30 && rows > 0) {
            const auto key = static_cast<std::uint64_t>(std::uniform_int_distribution<int>(0, 1000)(rng));
            // Binding a row to a key replaces all it had, own texts and emptied cells included.
            // The model rebuilds the whole row for the same reason, with column 0 empty.
            store.SetSharedRow(r, key);
            auto& row = model[static_cast<std::size_t>(r)];
            for (int c = 0; c < cols; ++c)
                row[static_cast<std::size_t>(c)] = c >= 1 && c < sharedCols ? Holder::Field(key, c - 1) : QString();
        } else if (op < 70 && rows > 0) {
            const int c = std::uniform_int_distribution<int>(0, cols - 1)(rng);
            // The three kinds are an empty text, the text the cell shows already, and a new text
            // that names the step. The second writes a shared text back over itself, which must
            // not change what is read; the first must stay empty rather than show the holder's
            // text again.
            const int kind = std::uniform_int_distribution<int>(0, 2)(rng);
            const QString t = kind == 0 ? QString() : kind == 1 ? store.Text(r, c).toString() : QStringLiteral("own%1").arg(step);
            store.SetText(r, c, t);
            model[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = t;
        } else if (op < 80 && rows > 1) {
            const int to = std::uniform_int_distribution<int>(0, rows - 1)(rng);
            store.MoveRowTexts(r, to);
            auto moving = model[static_cast<std::size_t>(r)];
            // The place to is counted after the row has been taken out, so the row ends at exactly
            // that index. Moving row 0 of A, B, C, D to 2 gives B, C, A, D, and equal places
            // change nothing.
            model.erase(model.begin() + r);
            model.insert(model.begin() + to, moving);
        } else if (op < 86 && rows > 1) {
            std::vector<int> order(static_cast<std::size_t>(rows));
            for (int i = 0; i < rows; ++i) order[static_cast<std::size_t>(i)] = i;
            std::shuffle(order.begin(), order.end(), rng);
            store.PermuteRows(0, order);
            auto old = model;
            for (int i = 0; i < rows; ++i) model[static_cast<std::size_t>(i)] = old[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
        } else if (op < 90) {
            cols = std::uniform_int_distribution<int>(1, 7)(rng);
            store.SetCols(cols);
            // The count can fall but not rise. After a cut to 3 columns and a return to 7, columns
            // 3 to 6 stay empty, even in rows bound to a key afterwards.
            sharedCols = std::min(sharedCols, cols);
            for (auto& row : model) row.resize(static_cast<std::size_t>(cols));
        } else if (op < 95 && rows > 0) {
            store.RemoveRow(r);
            model.erase(model.begin() + r);
        } else {
            const int n = std::uniform_int_distribution<int>(0, 14)(rng);
            store.SetRows(n);
            model.resize(static_cast<std::size_t>(n), std::vector<QString>(static_cast<std::size_t>(cols)));
        }
        ASSERT_EQ(store.Rows(), static_cast<int>(model.size()));
        for (int row = 0; row < store.Rows(); ++row)
            for (int c = 0; c < cols; ++c)
                ASSERT_EQ(store.Text(row, c).toString(), model[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)])
                    << "step " << step << " cell " << row << "," << c;
    }
}

// Blocks of every size class and large ones, freed and reused at random: no block ever
// overlaps another (each keeps the bytes written into it).
TEST(CellStoreTest, BlockArenaHandsOutDisjointBlocksThroughReuse)
{
    std::mt19937 rng(77);
    BlockArena arena;
    // Each block remembers its size because Free has to be given it, and the byte it was filled
    // with so that a foreign write shows.
    struct Live {
        unsigned char* p;
        std::size_t bytes;
        unsigned char mark;
    };
    std::vector<Live> live;
    auto intact = [](const Live& b) {
        for (std::size_t i = 0; i < b.bytes; ++i)
            if (b.p[i] != b.mark) return false;
        return true;
    };
    for (int step = 0; step < 20000; ++step) {
        // Two draws in three allocate and one frees, so about 6,700 blocks are live at the end
        // while freed ones are reused along the way.
        if (live.empty() || std::uniform_int_distribution<int>(0, 2)(rng) != 0) {
            // One block in ten is large, from 4097 bytes up; the others are 12 to 600 bytes.
            const std::size_t bytes = std::uniform_int_distribution<int>(0, 9)(rng) == 0
                                          ? std::uniform_int_distribution<std::size_t>(4097, 20000)(rng)
                                          : std::uniform_int_distribution<std::size_t>(12, 600)(rng);
            // The mark is the low byte of the step, so blocks handed out fewer than 256 steps
            // apart carry different marks. If one ran into another, the memset below would spoil
            // the older one's bytes.
            Live b{static_cast<unsigned char*>(arena.Allocate(bytes)), bytes, static_cast<unsigned char>(step)};
            std::memset(b.p, b.mark, bytes);
            live.push_back(b);
        } else {
            const std::size_t k = std::uniform_int_distribution<std::size_t>(0, live.size() - 1)(rng);
            // The bytes are checked before Free, because afterwards they are the arena's to use.
            ASSERT_TRUE(intact(live[k])) << "step " << step;
            arena.Free(live[k].p, live[k].bytes);
            // The last entry takes the freed one's place, which avoids shifting the list. If k is
            // the last entry already, it is copied onto itself and then dropped.
            live[k] = live.back();
            live.pop_back();
        }
    }
    // All the survivors are checked before the first one is freed, so that whatever a free does to
    // memory cannot disturb a block still to be checked.
    for (const Live& b : live) ASSERT_TRUE(intact(b));
    for (const Live& b : live) arena.Free(b.p, b.bytes);
    arena.ReleaseAll();
    EXPECT_EQ(arena.ReservedBytes(), 0u);
}

// Both ends of the span belong to it. The kind keeps its default, under which the change sets the
// one field named here.
FormatChange SetBack(int first, int last, unsigned int color)
{
    FormatChange ch;
    ch.field = CellFormat::BackColor;
    ch.value.back = color;
    ch.first = first;
    ch.last = last;
    return ch;
}

// Spans as "first-last:back" for readable expectations (colour only).
std::string Describe(const RowStyle& style)
{
    // A span without a back colour prints a dash and one with the bold field set adds a b, so bold
    // alone on columns 2 and 3 reads 2-3:-b. A style without spans gives an empty string.
    std::string out;
    for (const StyleSpan& s : style) {
        if (!out.empty()) out += ' ';
        out += std::to_string(s.first) + "-" + std::to_string(s.last) + ":" +
               (s.format.Has(CellFormat::BackColor) ? std::to_string(s.format.back) : std::string("-")) +
               (s.format.Has(CellFormat::FontBold) ? "b" : "");
    }
    return out;
}

// Changes are applied one after another, starting from a row without spans. The expected spans are
// in column order, leave out columns without a format and join neighbours of equal format, so one
// style has one description.
TEST(CellStoreTest, RowStylesSplitAndMergeColumnSpans)
{
    struct Case {
        const char* name;
        std::vector<FormatChange> changes;
        std::string expected;
    };
    // Bold covers columns 2 to 3. Over a colour on columns 1 to 4 it has to cut that span into
    // three, with the colour kept in all of them.
    FormatChange bold;
    bold.field = CellFormat::FontBold;
    bold.value.bold = true;
    bold.first = 2;
    bold.last = 3;
    FormatChange cut;
    // A truncation goes from its first column to the end of the row, so no last column is given.
    // From column 3 it leaves 1-2 of a span 1-9.
    cut.kind = FormatChange::Truncate;
    cut.first = 3;
    const Picture pic = Picture::FromImage(QImage(2, 2, QImage::Format_ARGB32));
    FormatChange setPicture;
    setPicture.field = CellFormat::PictureField;
    setPicture.value.picture = pic;
    setPicture.first = setPicture.last = 1;
    // This is the same change with a picture that is none. Describe does not print pictures, but a
    // span left behind would still show as 1-1:-, so the empty expectation proves that the span
    // itself is gone.
    FormatChange removePicture = setPicture;
    removePicture.value.picture = Picture();
    const std::vector<Case> cases = {
        {"one span", {SetBack(1, 9, 7)}, "1-9:7"},
        {"inside another", {SetBack(1, 9, 7), SetBack(3, 4, 8)}, "1-2:7 3-4:8 5-9:7"},
        {"same value merges", {SetBack(1, 3, 7), SetBack(4, 6, 7)}, "1-6:7"},
        {"over a gap", {SetBack(1, 2, 7), SetBack(5, 6, 7), SetBack(0, 9, 5)}, "0-9:5"},
        {"second field on part", {SetBack(1, 4, 7), bold}, "1-1:7 2-3:7b 4-4:7"},
        {"field in a gap", {SetBack(5, 6, 7), bold}, "2-3:-b 5-6:7"},
        {"truncate", {SetBack(1, 9, 7), cut}, "1-2:7"},
        {"picture removed leaves nothing", {setPicture, removePicture}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowStyle style;
        for (const FormatChange& ch : c.changes) style = ApplyChange(style, ch);
        EXPECT_EQ(Describe(style), c.expected);
    }
}

// Random format changes over the columns of a row against one format per column.
TEST(CellStoreTest, RowStylesAgreeWithPerColumnFormatsThroughRandomChanges)
{
    std::mt19937 rng(2024);
    const Picture pictures[] = {Picture(), Picture::FromImage(QImage(2, 2, QImage::Format_ARGB32)),
                                Picture::FromImage(QImage(3, 3, QImage::Format_ARGB32))};
    const CellFormat::Field fields[] = {CellFormat::BackColor, CellFormat::ForeColor, CellFormat::FontBold,
                                        CellFormat::Alignment, CellFormat::PictureField, CellFormat::PictureAlignment};
    constexpr int kCols = 12;
    StyleTable table;
    // The id stands for the whole row's style. Each step passes the old id in and continues with
    // the one returned, as the style itself is not edited from here.
    std::uint32_t id = StyleTable::kPlain;
    std::vector<CellFormat> model(kCols);
    for (int step = 0; step < 5000; ++step) {
        FormatChange ch;
        const int a = std::uniform_int_distribution<int>(0, kCols - 1)(rng);
        const int b = std::uniform_int_distribution<int>(0, kCols - 1)(rng);
        ch.first = std::min(a, b);
        ch.last = std::max(a, b);
        if (std::uniform_int_distribution<int>(0, 30)(rng) == 0) {
            ch.kind = FormatChange::Truncate;
            // The truncation clears up to the last column, whatever ch.last holds.
            for (int c = ch.first; c < kCols; ++c) model[static_cast<std::size_t>(c)] = CellFormat();
        } else {
            ch.field = fields[std::uniform_int_distribution<int>(0, 5)(rng)];
            const int v = std::uniform_int_distribution<int>(0, 2)(rng);
            // All the values are filled from v while the field names just one of them. The table
            // has to take that one and ignore the rest, as the switch below does.
            ch.value.back = ch.value.fore = static_cast<unsigned>(v);
            ch.value.bold = v == 1;
            ch.value.alignment = ch.value.pictureAlignment = static_cast<std::int8_t>(v);
            ch.value.picture = pictures[v];
            for (int c = ch.first; c <= ch.last; ++c) {
                CellFormat& m = model[static_cast<std::size_t>(c)];
                switch (ch.field) {
                case CellFormat::BackColor: m.back = ch.value.back; break;
                case CellFormat::ForeColor: m.fore = ch.value.fore; break;
                case CellFormat::FontBold: m.bold = ch.value.bold; break;
                case CellFormat::Alignment: m.alignment = ch.value.alignment; break;
                case CellFormat::PictureAlignment: m.pictureAlignment = ch.value.pictureAlignment; break;
                case CellFormat::PictureField: m.picture = ch.value.picture; break;
                }
                // Setting a picture that is none takes the field away. For the other fields a
                // value of 0 or false still counts as set, so a column given bold = false is not a
                // plain one.
                if (ch.field == CellFormat::PictureField && ch.value.picture.IsNone())
                    m.set &= static_cast<std::uint8_t>(~CellFormat::PictureField);
                else
                    m.set |= ch.field;
            }
        }
        id = table.Change(id, ch);
        for (int c = 0; c < kCols; ++c) {
            const CellFormat* found = table.Find(id, c);
            const CellFormat& expected = model[static_cast<std::size_t>(c)];
            // A column whose last field has gone must read as no format at all, not as a format
            // with nothing in it.
            if (expected.set == 0)
                ASSERT_EQ(found, nullptr) << "step " << step << " column " << c;
            else
                ASSERT_TRUE(found && *found == expected) << "step " << step << " column " << c;
        }
    }
}

TEST(CellStoreTest, AlternatingRowColoursShareTwoStylesAndReleasedStylesAreReused)
{
    CellStore store;
    store.SetCols(10);
    store.SetRows(20001);
    // Row 0 and column 0 are left out, so they keep the plain style next to the coloured cells.
    for (int r = 1; r < store.Rows(); ++r) store.ChangeFormat(r, r, SetBack(1, 9, r % 2 ? 0xFFFFFF : 0xE0E0E0));
    // Rows with equal spans get the same id, although each row was coloured by a call of its own.
    EXPECT_EQ(store.StyleId(1), store.StyleId(3));
    EXPECT_NE(store.StyleId(1), store.StyleId(2));
    EXPECT_EQ(store.Format(2, 5)->back, 0xE0E0E0u);
    EXPECT_EQ(store.Format(2, 0), nullptr);

    // Many distinct colours, then all repainted: the table does not keep the dead styles.
    for (int r = 1; r < store.Rows(); ++r) store.ChangeFormat(r, r, SetBack(1, 9, static_cast<unsigned>(r)));
    // Each of the 20,000 colours is used by one row, so repainting that row gives up its style.
    // The call after the loop sets the same white over all the rows at once and must not add a
    // style either.
    for (int r = 1; r < store.Rows(); ++r) store.ChangeFormat(r, r, SetBack(1, 9, 0xFFFFFF));
    store.ChangeFormat(1, store.Rows() - 1, SetBack(1, 9, 0xFFFFFF));
    EXPECT_LE(store.StyleCount(), 2u);  // the plain style and the white one
    // The limit is 16 bytes a row, 320,016 in all, plus 4 MiB for everything else.
    EXPECT_LT(store.MemoryBytes(), 20001 * 16 + 4 * 1024 * 1024);
    EXPECT_EQ(store.Format(19999, 9)->back, 0xFFFFFFu);
}

TEST(CellStoreTest, ReadNumberAcceptsNumbersOnly)
{
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const std::vector<Case> cases = {
        {"12", 12}, {"-3.5", -3.5}, {"+4", 4}, {" 7 ", 7}, {".50", 0.5}, {"1e3", 1000}, {"2E-2", 0.02},
        {"", std::nullopt}, {"abc", std::nullopt}, {"1.2.3", std::nullopt}, {"12a", std::nullopt},
        {"-", std::nullopt}, {"1e", std::nullopt}, {"e5", std::nullopt}, {"inf", std::nullopt}, {"1 2", std::nullopt},
    };
    // The results are compared as optionals, so a text that is no number must give no value, which
    // is not the same as 0.
    for (const Case& c : cases) EXPECT_EQ(ReadNumber(QString::fromLatin1(c.text)), c.value) << c.text;
    // The second argument is the decimal separator, and 3.25 can be held exactly, so comparing for
    // equality is sound.
    EXPECT_EQ(ReadNumber(QStringLiteral("3,25"), QChar(u',')), 3.25);
}

TEST(CellStoreTest, RowLayoutFindsRowsWithCustomHeights)
{
    CellStore store;
    store.SetCols(1);
    store.SetRows(1000);
    // The layout is built on the store, and heights set on the store later must show in its
    // answers without a further call.
    RowLayout layout(store);
    layout.SetDefaultHeight(10);
    EXPECT_EQ(layout.Offset(500), 5000);
    EXPECT_EQ(layout.RowAt(5005), 500);
    store.SetRowHeight(3, 50);
    store.SetRowHeight(7, 0);
    // Three rows of 10 and row 3 with 50 make 80. Rows 4 to 6 add 30 and row 7 adds nothing, so
    // row 8 starts at 110.
    EXPECT_EQ(layout.Offset(4), 80);
    EXPECT_EQ(layout.Offset(8), 110);
    struct Case {
        std::int64_t y;
        int row;
    };
    // Row 7 has no height, so no y falls into it: 109 is the last pixel of row 6 and 110 the first
    // of row 8. The rows end at 998 * 10 + 50 = 10030, where RowAt answers 1000, one past the last
    // row.
    for (const Case& c : {Case{0, 0}, Case{29, 2}, Case{30, 3}, Case{79, 3}, Case{80, 4}, Case{109, 6}, Case{110, 8},
                          Case{10029, 999}, Case{10030, 1000}})
        EXPECT_EQ(layout.RowAt(c.y), c.row) << c.y;
    store.RemoveRow(0);  // custom heights move up with their rows
    EXPECT_EQ(layout.Height(2), 50);
    // The row with height 50 is now row 2, so row 3 starts at 10 + 10 + 50.
    EXPECT_EQ(layout.Offset(3), 70);
}

} // namespace
} // namespace tamsel::grid
