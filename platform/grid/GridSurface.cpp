// The grid surface's public members: argument checks, then the private part does the work.
#include "platform/grid/GridSurface.h"

#include "platform/common/PlatformError.h"
#include "platform/grid/GridColors.h"
#include "platform/grid/GridSurface_p.h"
#include "platform/grid/RecordReading.h"
#include "platform/grid/RowSort.h"

#include <QFontMetrics>
#include <QLocale>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace tamsel::grid {

// ---------------------------------------------------------------------------------------
// Private part: checks, units, shape

GridSurfacePrivate::GridSurfacePrivate(GridSurface* owner)
    : q(owner),
      backColor(SystemColor(5)),
      foreColor(SystemColor(8)),
      backColorFixed(SystemColor(15)),
      foreColorFixed(SystemColor(18)),
      backColorSel(SystemColor(13)),
      foreColorSel(SystemColor(14)),
      backColorBkg(SystemColor(12))
{
}

// A refusal leaves through this throw and does not return, so code after a check can rely on the
// checked value. Check before the first change, so that a refused call leaves the grid as it was.
void GridSurfacePrivate::Refuse(const QString& description)
{
    throw PlatformError(description.toStdString());
}

namespace {

// "which has 5 rows (rows 0 to 4)", "which has 1 row (row 0)", "which has no rows".
QString Extent(int count, const char* one, const char* many)
{
    if (count == 0) return QStringLiteral("which has no %1").arg(QLatin1String(many));
    if (count == 1) return QStringLiteral("which has 1 %1 (%1 0)").arg(QLatin1String(one));
    return QStringLiteral("which has %1 %2 (%2 0 to %3)").arg(count).arg(QLatin1String(many)).arg(count - 1);
}

} // namespace

// For row 7 of a grid with five rows, RowHeight is refused with "RowHeight: row 7 is outside the
// grid, which has 5 rows (rows 0 to 4)."
void GridSurfacePrivate::RefuseRow(int r, const char* member) const
{
    Refuse(QStringLiteral("%1: row %2 is outside the grid, %3.")
               .arg(QLatin1String(member))
               .arg(r)
               .arg(Extent(store.Rows(), "row", "rows")));
}

void GridSurfacePrivate::RefuseCol(int c, const char* member) const
{
    Refuse(QStringLiteral("%1: column %2 is outside the grid, %3.")
               .arg(QLatin1String(member))
               .arg(c)
               .arg(Extent(store.Cols(), "column", "columns")));
}

// In a grid without rows or columns the current position still reads (0, 0), because ClampPosition
// cannot go lower. Members that work on the current cell call this first, or they would address a
// cell that does not exist.
void GridSurfacePrivate::CheckCell(const char* member) const
{
    if (store.Rows() == 0 || store.Cols() == 0)
        Refuse(QStringLiteral("%1: the grid has no cells (%2 rows, %3 columns).")
                   .arg(QLatin1String(member))
                   .arg(store.Rows())
                   .arg(store.Cols()));
}

void GridSurfacePrivate::CheckAlignment(int value, int max, const char* member)
{
    if (value < 0 || value > max)
        Refuse(QStringLiteral("%1: %2 is not an alignment code (0 to %3).")
                   .arg(QLatin1String(member))
                   .arg(value)
                   .arg(max));
}

// &H80000018 is system colour 24, the last one known; &H80000019 is refused. The number is padded
// to eight hex digits, so it reads like the forms named in the message.
void GridSurfacePrivate::CheckColor(unsigned int color, const char* member)
{
    if (!IsValidColor(color))
        Refuse(QStringLiteral("%1: &H%2 is not a colour (an RGB value &H00BBGGRR or a system colour "
                              "&H80000000 to &H80000018).")
                   .arg(QLatin1String(member))
                   .arg(color, 8, 16, QLatin1Char('0')));
}

namespace {

void CheckRange(int value, int min, int max, const char* member, const char* what)
{
    if (value < min || value > max)
        GridSurfacePrivate::Refuse(QStringLiteral("%1: %2 is not a valid %3 (%4 to %5).")
                                       .arg(QLatin1String(member))
                                       .arg(value)
                                       .arg(QLatin1String(what))
                                       .arg(min)
                                       .arg(max));
}

// Falls back to 96 when the device reports no resolution, which also keeps the twips conversions
// from dividing by zero.
double Dpi(int logical) { return logical > 0 ? logical : 96; }

} // namespace

// There are 1440 twips to an inch, so at 96 dpi one pixel is 15 twips and a width of 64 pixels
// reads as 960.
int GridSurfacePrivate::ToTwipsX(std::int64_t px) const
{
    return static_cast<int>(std::llround(double(px) * 1440.0 / Dpi(q->logicalDpiX())));
}
int GridSurfacePrivate::ToTwipsY(std::int64_t px) const
{
    return static_cast<int>(std::llround(double(px) * 1440.0 / Dpi(q->logicalDpiY())));
}
// Rounds to whole pixels, so a size may read back differently from how it was set: at 96 dpi 100
// twips become 7 pixels, which read back as 105.
int GridSurfacePrivate::FromTwipsX(int twips) const
{
    return static_cast<int>(std::lround(double(twips) * Dpi(q->logicalDpiX()) / 1440.0));
}
int GridSurfacePrivate::FromTwipsY(int twips) const
{
    return static_cast<int>(std::lround(double(twips) * Dpi(q->logicalDpiY()) / 1440.0));
}

// The default row height is the taller of the two fonts plus 4 pixels, so header and cell text
// both fit. The default column width is 64 pixels scaled by the resolution, 128 at 192 dpi. Sizes
// set for single rows and columns are not touched. Callers must update the scroll bars afterwards.
void GridSurfacePrivate::RefreshDefaultSizes()
{
    const int h = std::max(QFontMetrics(q->font()).height(), QFontMetrics(fontFixed).height()) + 4;
    rows.SetDefaultHeight(std::max(h, 1));
    cols.SetDefaultWidth(std::max(1, static_cast<int>(std::lround(64.0 * Dpi(q->logicalDpiX()) / 96.0))));
}

// Brings the current cell and the selection corner back into a grid that has shrunk; an empty grid
// gives 0 for all four. The scroll position is not handled here.
void GridSurfacePrivate::ClampPosition()
{
    const int maxRow = std::max(store.Rows() - 1, 0);
    const int maxCol = std::max(store.Cols() - 1, 0);
    row = std::clamp(row, 0, maxRow);
    rowSel = std::clamp(rowSel, 0, maxRow);
    col = std::clamp(col, 0, maxCol);
    colSel = std::clamp(colSel, 0, maxCol);
}

// Makes a waiting feed deliver the rest of its rows. The feed is taken off before DeliverAll runs,
// so a call to Rows() during the delivery finds none and does not start it a second time. The
// const_cast is needed because reading members such as Rows() are const but must be able to
// trigger this.
void GridSurfacePrivate::CompleteRows() const
{
    if (RowFeed* f = std::exchange(const_cast<GridSurfacePrivate*>(this)->feed, nullptr)) f->DeliverAll();
}

// The store changes first, because the clamp reads its new row count. When rows go, the fixed rows
// shrink with them: three fixed rows in a grid cut to two become two.
void GridSurfacePrivate::ApplyRows(int n)
{
    store.SetRows(n);
    fixedRows = std::min(fixedRows, n);
    ClampPosition();
    UpdateScrollBars();
    RequestUpdate();
}

// Keeps the widths and the per-column settings as long as the store's column count, since other
// members index them by column number after checking only against the store. Captions are only cut
// and not extended; ColHeaderCaption gives an empty string beyond their end.
void GridSurfacePrivate::ApplyCols(int n)
{
    store.SetCols(n);
    cols.SetCount(n);
    colAlignment.resize(static_cast<std::size_t>(n), 9);
    colAlignmentFixed.resize(static_cast<std::size_t>(n), 9);
    colPictureHidesText.resize(static_cast<std::size_t>(n), false);
    if (captions.size() > static_cast<std::size_t>(n)) captions.resize(static_cast<std::size_t>(n));
    fixedCols = std::min(fixedCols, n);
    ClampPosition();
    UpdateScrollBars();
    RequestUpdate();
}

// The selection corner may lie on either side of the current cell: row 5 with rowSel 2 gives r1 =
// 2 and r2 = 5. Both ends belong to the selection, so loops run up to and including r2 and c2.
void GridSurfacePrivate::SelectionBounds(int& r1, int& r2, int& c1, int& c2) const
{
    r1 = std::min(row, rowSel);
    r2 = std::max(row, rowSel);
    c1 = std::min(col, colSel);
    c2 = std::max(col, colSel);
}

const CellFormat* GridSurfacePrivate::CurrentFormat() const
{
    return store.Format(row, col);
}

// A cell's own alignment wins over that of its column. Only fixed rows use the fixed alignment; a
// fixed column's cells below them take the ordinary column alignment.
short GridSurfacePrivate::EffectiveAlignment(int r, int c) const
{
    if (const CellFormat* f = store.Format(r, c); f && f->Has(CellFormat::Alignment)) return f->alignment;
    return r < fixedRows ? colAlignmentFixed[static_cast<std::size_t>(c)] : colAlignment[static_cast<std::size_t>(c)];
}

// Applies one format field to the whole selection when fillStyle is 1, and otherwise to the
// current cell alone. The column span in base is overwritten, so callers fill in just the field
// and its value.
void GridSurfacePrivate::ChangeSelectionFormat(const FormatChange& base)
{
    FormatChange change = base;
    if (fillStyle == 1) {
        int r1, r2, c1, c2;
        SelectionBounds(r1, r2, c1, c2);
        change.first = c1;
        change.last = c2;
        store.ChangeFormat(r1, r2, change);
    } else {
        change.first = change.last = col;
        store.ChangeFormat(row, row, change);
    }
    RequestUpdate();
}

// ---------------------------------------------------------------------------------------
// Public members

GridSurface::GridSurface(QWidget* parent) : QWidget(parent), d_(std::make_unique<GridSurfacePrivate>(this))
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking Qt reports mouse moves only while a button is held, and neither MouseMove
    // nor the resize cursor would follow a free pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    d_->fontFixed = font();
    d_->vbar = new QScrollBar(Qt::Vertical, this);
    d_->hbar = new QScrollBar(Qt::Horizontal, this);
    for (QScrollBar* bar : {d_->vbar, d_->hbar}) {
        // Keeps the keyboard with the grid when a scroll bar is clicked, and keeps the bars out of
        // the tab order.
        bar->setFocusPolicy(Qt::NoFocus);
        bar->hide();
    }
    connect(d_->vbar, &QScrollBar::valueChanged, this, [this](int v) {
        // The bar counts from the first scrollable row, so with one fixed row the value 0 means
        // top row 1. Value changes made while syncingBars is set are ignored, as they do not come
        // from the user.
        if (!d_->syncingBars) d_->ScrollTo(d_->fixedRows + v, d_->leftCol);
    });
    connect(d_->hbar, &QScrollBar::valueChanged, this, [this](int v) {
        if (!d_->syncingBars) d_->ScrollTo(d_->topRow, d_->fixedCols + v);
    });
    // Needs fontFixed, set above. The row count goes straight to the store, because ApplyCols then
    // clamps the position and updates the bars for both directions; the bars must exist by then.
    d_->RefreshDefaultSizes();
    d_->store.SetRows(2);
    d_->ApplyCols(2);
    d_->UpdateScrollBars();
}

GridSurface::~GridSurface() = default;

// ---- Shape ----

int GridSurface::Rows() const
{
    // Reading the row count is not free while a feed is attached: it delivers all outstanding rows
    // first, so that the number is the full one. RowsPresent gives the count without doing so.
    d_->CompleteRows();
    return d_->store.Rows();
}

void GridSurface::SetRows(int rows)
{
    // Outstanding rows come in before the new count is applied; delivered later, they would be
    // added to a grid already set to its size.
    d_->CompleteRows();
    if (rows < 0 || rows > kMaxRows)
        GridSurfacePrivate::Refuse(
            QStringLiteral("Rows: %1 is not a number of rows (0 to %2).").arg(rows).arg(kMaxRows));
    try {
        d_->ApplyRows(rows);
    } catch (const std::bad_alloc&) {
        GridSurfacePrivate::Refuse(QStringLiteral("Rows: there is not enough memory for %1 rows.").arg(rows));
    }
}

int GridSurface::Cols() const { return d_->store.Cols(); }

void GridSurface::SetCols(int cols)
{
    if (cols < 0 || cols > kMaxCols)
        GridSurfacePrivate::Refuse(
            QStringLiteral("Cols: %1 is not a number of columns (0 to %2).").arg(cols).arg(kMaxCols));
    // Running out of memory is reported as a refusal that names the count, like a wrong argument,
    // so callers have one kind of error to handle.
    try {
        d_->ApplyCols(cols);
    } catch (const std::bad_alloc&) {
        GridSurfacePrivate::Refuse(QStringLiteral("Cols: there is not enough memory for %1 columns.").arg(cols));
    }
}

int GridSurface::FixedRows() const { return d_->fixedRows; }

void GridSurface::SetFixedRows(int fixedRows)
{
    // The upper limit is the row count itself, so all rows may be fixed; MoveByKey then has no
    // cell to move to and returns. Calling Rows() here also completes a waiting feed.
    CheckRange(fixedRows, 0, Rows(), "FixedRows", "number of fixed rows");
    d_->fixedRows = fixedRows;
    d_->UpdateScrollBars();
    d_->RequestUpdate();
}

int GridSurface::FixedCols() const { return d_->fixedCols; }

void GridSurface::SetFixedCols(int fixedCols)
{
    CheckRange(fixedCols, 0, Cols(), "FixedCols", "number of fixed columns");
    d_->fixedCols = fixedCols;
    d_->UpdateScrollBars();
    d_->RequestUpdate();
}

void GridSurface::Clear()
{
    // Rows still to come would otherwise bring their contents into the cleared grid.
    d_->CompleteRows();
    d_->store.ClearCells();
    d_->RequestUpdate();
}

// The position keeps its number, so after row 4 goes, a current row 4 is the row that followed it.
// Only when the last row was current does the clamp move it up. The number of fixed rows falls
// only if fewer rows than that remain.
void GridSurface::RemoveItem(int row)
{
    d_->CompleteRows();
    d_->CheckRow(row, "RemoveItem");
    d_->store.RemoveRow(row);
    d_->fixedRows = std::min(d_->fixedRows, d_->store.Rows());
    d_->ClampPosition();
    d_->UpdateScrollBars();
    d_->RequestUpdate();
}

// An index of -1 appends, and so does an index equal to the row count. Tabs split the item into
// cells from column 0 on: "a", "b" and "c" in a grid of two columns store "a" and "b", and the
// rest is dropped. Columns without a field get no text here.
void GridSurface::AddItem(const QString& item, int index)
{
    if (index == -1) index = Rows();
    CheckRange(index, 0, Rows(), "AddItem", "row index");
    d_->store.InsertRow(index);
    const QStringList texts = item.split(QLatin1Char('\t'));
    for (int c = 0; c < std::min<int>(static_cast<int>(texts.size()), Cols()); ++c)
        d_->store.SetText(index, c, texts[c]);
    d_->UpdateScrollBars();
    d_->RequestUpdate();
}

void GridSurface::MoveRowTexts(int from, int to)
{
    d_->CheckRow(from, "MoveRowTexts");
    d_->CheckRow(to, "MoveRowTexts");
    d_->store.MoveRowTexts(from, to);
    d_->RequestUpdate();
}

// Moves one column's picture from one row to another and shifts those between by one row towards
// the gap. Pictures A, B, C, D in rows 2 to 5, moved from 2 to 5, become B, C, D, A. Texts and the
// other columns' formats stay.
void GridSurface::MoveColumnPictures(int col, int from, int to)
{
    d_->CheckCol(col, "MoveColumnPictures");
    d_->CheckRow(from, "MoveColumnPictures");
    d_->CheckRow(to, "MoveColumnPictures");
    if (from == to) return;
    CellStore& store = d_->store;
    // Every picture is read first (as the style's own, nullptr for none: nothing changes the
    // styles meanwhile), then the rows that take another one change together, one change per
    // picture, mapped from style to style once. Rows share a few styles: the pictures of the
    // styles met last are at hand.
    struct Seen {
        std::uint32_t style;
        const Picture* picture;
    };
    // A ring of the eight styles met last: next is the slot to overwrite and seen the number of
    // slots filled, which stays at 8 once next has wrapped to 0. Without seen, the zeroed slots
    // would pass for style 0 with no picture.
    std::array<Seen, 8> recent{};
    std::size_t seen = 0;
    std::size_t next = 0;
    const auto pictureAt = [&](int row) -> const Picture* {
        const std::uint32_t style = store.StyleId(row);
        for (std::size_t i = 0; i < seen; ++i)
            if (recent[i].style == style) return recent[i].picture;
        const CellFormat* f = store.Format(row, col);
        // A picture field that holds no picture counts as none, so such a cell and one without the
        // field compare as equal and cause no change.
        const Picture* picture = f && f->Has(CellFormat::PictureField) && !f->picture.IsNone() ? &f->picture : nullptr;
        recent[next] = Seen{style, picture};
        next = (next + 1) % recent.size();
        seen = std::max(seen, next == 0 ? recent.size() : next);
        return picture;
    };
    const auto same = [](const Picture* a, const Picture* b) { return a == b || (a && b && *a == *b); };
    const auto changeTo = [&](const Picture* picture) {
        FormatChange change;
        change.field = CellFormat::PictureField;
        // Copies the picture, because the pointers lead into the store's styles and are not to be
        // used once these change.
        change.value.picture = picture ? *picture : Picture();
        change.first = change.last = col;
        return change;
    };
    const int first = std::min(from, to);
    // One byte for each row of the span: 0 leaves the row alone and n stands for changes[n - 1].
    // That allows 255 different pictures.
    std::vector<std::uint8_t> choice(static_cast<std::size_t>(std::abs(to - from)) + 1, 0);
    std::vector<const Picture*> pictures;
    std::vector<FormatChange> changes;
    std::vector<std::pair<int, FormatChange>> beyondChoices;  // more pictures than a choice tells apart
    const auto take = [&](int row, const Picture* picture) {
        const auto found = std::find_if(pictures.begin(), pictures.end(), [&](const Picture* p) { return same(p, picture); });
        if (found != pictures.end()) {
            choice[static_cast<std::size_t>(row - first)] = static_cast<std::uint8_t>(found - pictures.begin() + 1);
        } else if (pictures.size() < 255) {
            pictures.push_back(picture);
            changes.push_back(changeTo(picture));
            choice[static_cast<std::size_t>(row - first)] = static_cast<std::uint8_t>(pictures.size());
        } else {
            // Rows past that limit keep the choice 0 and are changed one by one after the others.
            beyondChoices.emplace_back(row, changeTo(picture));
        }
    };
    const Picture* moving = pictureAt(from);
    const Picture* here = moving;  // row r's picture before the move
    const int step = from < to ? 1 : -1;
    // Walks from the source towards the target, whichever way that lies; below is the next row on
    // the way, even when moving up. For A, B, B, C in rows 2 to 5, row 2 takes B, row 3 already
    // has its picture, row 4 takes C and row 5 takes A after the loop. The choices are 1, 0, 2, 3.
    for (int r = from; r != to; r += step) {
        const Picture* below = pictureAt(r + step);
        if (!same(here, below)) take(r, below);
        here = below;
    }
    if (!same(here, moving)) take(to, moving);
    store.ChangeFormatByRow(first, choice, changes);
    for (const auto& [row, change] : beyondChoices) store.ChangeFormat(row, row, change);
    d_->RequestUpdate();
}

// Gives the width in effect, so a column left at the default reads as that size and not as -1.
int GridSurface::ColWidth(int col) const
{
    d_->CheckCol(col, "ColWidth");
    return d_->ToTwipsX(d_->cols.Width(col));
}

void GridSurface::SetColWidth(int col, int twips)
{
    d_->CheckCol(col, "ColWidth");
    if (twips < -1)
        GridSurfacePrivate::Refuse(
            QStringLiteral("ColWidth: %1 is not a width (twips from 0, or -1 for the default).").arg(twips));
    // The -1 must not go through the conversion: one twip is a fraction of a pixel, so it would
    // round to 0 and hide the column instead of giving it the default width.
    d_->cols.SetWidth(col, twips < 0 ? -1 : d_->FromTwipsX(twips));
    d_->UpdateScrollBars();
    d_->RequestUpdate();
}

int GridSurface::RowHeight(int row) const
{
    d_->CheckRow(row, "RowHeight");
    return d_->ToTwipsY(d_->rows.Height(row));
}

void GridSurface::SetRowHeight(int row, int twips)
{
    d_->CheckRow(row, "RowHeight");
    if (twips < -1)
        GridSurfacePrivate::Refuse(
            QStringLiteral("RowHeight: %1 is not a height (twips from 0, or -1 for the default).").arg(twips));
    // Row heights live in the store, unlike column widths; RowLayout learns of the change through
    // the store's height generation.
    d_->store.SetRowHeight(row, twips < 0 ? -1 : d_->FromTwipsY(twips));
    d_->UpdateScrollBars();
    d_->RequestUpdate();
}

bool GridSurface::WordWrap() const { return d_->wordWrap; }

void GridSurface::SetWordWrap(bool wrap)
{
    d_->wordWrap = wrap;
    d_->RequestUpdate();
}

bool GridSurface::Redraw() const { return d_->redraw; }

void GridSurface::SetRedraw(bool redraw)
{
    d_->redraw = redraw;
    // While redraw is off paintEvent draws nothing, so turning it on has to bring the scroll bars
    // up to date and repaint the whole widget, whatever changed meanwhile.
    if (redraw) {
        d_->UpdateScrollBars();
        update();
    }
}

void GridSurface::Refresh()
{
    if (d_->redraw) repaint();
}

// ---- Text ----

QString GridSurface::TextMatrix(int row, int col) const
{
    d_->CheckRow(row, "TextMatrix");
    d_->CheckCol(col, "TextMatrix");
    return d_->store.Text(row, col).toString();
}

std::vector<int> GridSurface::RowsWithText(int col, int firstRow, int lastRow) const
{
    d_->CheckCol(col, "RowsWithText");
    std::vector<int> rows;
    // Stands before the row checks, so that an empty range such as 0 to -1 is accepted even in a
    // grid without rows.
    if (lastRow < firstRow) return rows;
    d_->CheckRow(firstRow, "RowsWithText");
    d_->CheckRow(lastRow, "RowsWithText");
    constexpr int kRowsAhead = 16;
    for (int r = firstRow; r <= lastRow; ++r) {
        // Asks the processor to load a row 16 ahead while this one is read. It affects speed
        // alone; the test keeps the lookahead inside the range.
        if (r + kRowsAhead <= lastRow) __builtin_prefetch(d_->store.RowBlock(r + kRowsAhead));
        if (!d_->store.Text(r, col).isEmpty()) rows.push_back(r);
    }
    return rows;
}

void GridSurface::SetTextMatrix(int row, int col, const QString& text)
{
    d_->CheckRow(row, "TextMatrix");
    d_->CheckCol(col, "TextMatrix");
    d_->store.SetText(row, col, text);
    // Repaints the one cell only, so filling a grid cell by cell does not redraw all of it each
    // time.
    if (d_->redraw && isVisible()) update(d_->VisualCellRect(row, col));
}

QString GridSurface::Text() const
{
    d_->CheckCell("Text");
    return d_->store.Text(d_->row, d_->col).toString();
}

void GridSurface::SetText(const QString& text)
{
    d_->CheckCell("Text");
    if (d_->fillStyle == 1) {
        int r1, r2, c1, c2;
        d_->SelectionBounds(r1, r2, c1, c2);
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c) d_->store.SetText(r, c, text);
    } else {
        d_->store.SetText(d_->row, d_->col, text);
    }
    d_->RequestUpdate();
}

QString GridSurface::TextArray(int index) const
{
    // Cells are numbered row by row: with four columns, index 9 is row 2, column 1. The product is
    // taken in 64 bits because rows times columns can exceed an int. A grid without columns has 0
    // cells and is refused before the division by Cols().
    const std::int64_t cells = std::int64_t(Rows()) * Cols();
    if (index < 0 || index >= cells)
        GridSurfacePrivate::Refuse(
            QStringLiteral("TextArray: index %1 is outside the grid (0 to %2).").arg(index).arg(cells - 1));
    return d_->store.Text(index / Cols(), index % Cols()).toString();
}

void GridSurface::SetTextArray(int index, const QString& text)
{
    const std::int64_t cells = std::int64_t(Rows()) * Cols();
    if (index < 0 || index >= cells)
        GridSurfacePrivate::Refuse(
            QStringLiteral("TextArray: index %1 is outside the grid (0 to %2).").arg(index).arg(cells - 1));
    SetTextMatrix(index / Cols(), index % Cols(), text);
}

// Joins the selected cells with tabs between columns and a carriage return between rows, with none
// after the last row. SetClip reads the same form.
QString GridSurface::Clip() const
{
    d_->CheckCell("Clip");
    int r1, r2, c1, c2;
    d_->SelectionBounds(r1, r2, c1, c2);
    QString out;
    for (int r = r1; r <= r2; ++r) {
        if (r > r1) out += QLatin1Char('\r');
        for (int c = c1; c <= c2; ++c) {
            if (c > c1) out += QLatin1Char('\t');
            out += d_->store.Text(r, c);
        }
    }
    return out;
}

void GridSurface::SetClip(const QString& clip)
{
    d_->CheckCell("Clip");
    int r1, r2, c1, c2;
    d_->SelectionBounds(r1, r2, c1, c2);
    QString normalized = clip;
    // The pair must be replaced before the single line feed; the other way round each "\r\n" would
    // turn into two carriage returns and add an empty line.
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    normalized.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    // The lines and fields are views into normalized, which therefore has to stay alive and
    // unchanged until the loop is done.
    const QList<QStringView> lines = QStringView(normalized).split(QLatin1Char('\r'));
    // The selection limits the paste: surplus lines and fields are dropped, and selected cells for
    // which the text has no field keep theirs.
    for (int i = 0; i < lines.size() && r1 + i <= r2; ++i) {
        const QList<QStringView> fields = lines[i].split(QLatin1Char('\t'));
        for (int k = 0; k < fields.size() && c1 + k <= c2; ++k) d_->store.SetText(r1 + i, c1 + k, fields[k]);
    }
    d_->RequestUpdate();
}

// ---- Position ----

int GridSurface::Row() const { return d_->row; }

void GridSurface::SetRow(int row)
{
    d_->CheckRow(row, "Row");
    // The row check alone would pass in a grid that has rows but no columns.
    d_->CheckCell("Row");
    d_->MoveCurrent(row, d_->col);
}

int GridSurface::Col() const { return d_->col; }

void GridSurface::SetCol(int col)
{
    d_->CheckCol(col, "Col");
    d_->CheckCell("Col");
    d_->MoveCurrent(d_->row, col);
}

int GridSurface::RowSel() const { return d_->rowSel; }

void GridSurface::SetRowSel(int row)
{
    d_->CheckRow(row, "RowSel");
    d_->SetSelectionCorner(row, d_->colSel);
}

int GridSurface::ColSel() const { return d_->colSel; }

void GridSurface::SetColSel(int col)
{
    d_->CheckCol(col, "ColSel");
    d_->SetSelectionCorner(d_->rowSel, col);
}

int GridSurface::TopRow() const { return d_->topRow; }

void GridSurface::SetTopRow(int row)
{
    d_->CheckRow(row, "TopRow");
    d_->ScrollTo(row, d_->leftCol);
}

int GridSurface::LeftCol() const { return d_->leftCol; }

void GridSurface::SetLeftCol(int col)
{
    d_->CheckCol(col, "LeftCol");
    d_->ScrollTo(d_->topRow, col);
}

bool GridSurface::RowIsVisible(int row) const
{
    d_->CheckRow(row, "RowIsVisible");
    const QRect client = d_->ClientRect();
    // A fixed row does not scroll, so it counts as visible only if its whole height fits in the
    // client area. Scrollable rows are judged by their place between the top row and the last
    // visible one.
    if (row < d_->fixedRows) return d_->RowY(row) + d_->rows.Height(row) <= client.height();
    return row >= d_->topRow && row <= d_->LastVisibleRow();
}

bool GridSurface::ColIsVisible(int col) const
{
    d_->CheckCol(col, "ColIsVisible");
    const QRect client = d_->ClientRect();
    if (col < d_->fixedCols) return d_->ColX(col) + d_->cols.Width(col) <= client.width();
    return col >= d_->leftCol && col <= d_->LastVisibleCol();
}

int GridSurface::MouseRow() const { return d_->mouseRow; }
int GridSurface::MouseCol() const { return d_->mouseCol; }

// ---- Formats ----

short GridSurface::FillStyle() const { return d_->fillStyle; }

void GridSurface::SetFillStyle(short style)
{
    CheckRange(style, 0, 1, "FillStyle", "fill style");
    d_->fillStyle = style;
}

unsigned int GridSurface::CellBackColor() const
{
    d_->CheckCell("CellBackColor");
    // A colour set for the cell itself comes first; without one the cell shows the grid's fixed or
    // ordinary colour, depending on whether it lies in a fixed row or column. The foreground
    // colour and the bold setting are found the same way.
    if (const CellFormat* f = d_->CurrentFormat(); f && f->Has(CellFormat::BackColor)) return f->back;
    const bool fixed = d_->row < d_->fixedRows || d_->col < d_->fixedCols;
    return fixed ? d_->backColorFixed : d_->backColor;
}

void GridSurface::SetCellBackColor(unsigned int color)
{
    d_->CheckCell("CellBackColor");
    GridSurfacePrivate::CheckColor(color, "CellBackColor");
    FormatChange change;
    change.field = CellFormat::BackColor;
    change.value.back = color;
    d_->ChangeSelectionFormat(change);
}

unsigned int GridSurface::CellForeColor() const
{
    d_->CheckCell("CellForeColor");
    if (const CellFormat* f = d_->CurrentFormat(); f && f->Has(CellFormat::ForeColor)) return f->fore;
    const bool fixed = d_->row < d_->fixedRows || d_->col < d_->fixedCols;
    return fixed ? d_->foreColorFixed : d_->foreColor;
}

void GridSurface::SetCellForeColor(unsigned int color)
{
    d_->CheckCell("CellForeColor");
    GridSurfacePrivate::CheckColor(color, "CellForeColor");
    FormatChange change;
    change.field = CellFormat::ForeColor;
    change.value.fore = color;
    d_->ChangeSelectionFormat(change);
}

bool GridSurface::CellFontBold() const
{
    d_->CheckCell("CellFontBold");
    if (const CellFormat* f = d_->CurrentFormat(); f && f->Has(CellFormat::FontBold)) return f->bold;
    const bool fixed = d_->row < d_->fixedRows || d_->col < d_->fixedCols;
    return (fixed ? d_->fontFixed : font()).bold();
}

void GridSurface::SetCellFontBold(bool bold)
{
    d_->CheckCell("CellFontBold");
    FormatChange change;
    change.field = CellFormat::FontBold;
    change.value.bold = bold;
    d_->ChangeSelectionFormat(change);
}

short GridSurface::CellAlignment() const
{
    d_->CheckCell("CellAlignment");
    return d_->EffectiveAlignment(d_->row, d_->col);
}

void GridSurface::SetCellAlignment(short alignment)
{
    d_->CheckCell("CellAlignment");
    // Checked before the value is narrowed to eight bits, where 300 would turn into 44.
    GridSurfacePrivate::CheckAlignment(alignment, 9, "CellAlignment");
    FormatChange change;
    change.field = CellFormat::Alignment;
    change.value.alignment = static_cast<std::int8_t>(alignment);
    d_->ChangeSelectionFormat(change);
}

Picture GridSurface::CellPicture() const
{
    d_->CheckCell("CellPicture");
    if (const CellFormat* f = d_->CurrentFormat(); f && f->Has(CellFormat::PictureField)) return f->picture;
    return {};
}

void GridSurface::SetCellPicture(const Picture& picture)
{
    d_->CheckCell("CellPicture");
    FormatChange change;
    change.field = CellFormat::PictureField;
    change.value.picture = picture;
    d_->ChangeSelectionFormat(change);
}

short GridSurface::CellPictureAlignment() const
{
    d_->CheckCell("CellPictureAlignment");
    if (const CellFormat* f = d_->CurrentFormat(); f && f->Has(CellFormat::PictureAlignment))
        return f->pictureAlignment;
    return 0;
}

void GridSurface::SetCellPictureAlignment(short alignment)
{
    d_->CheckCell("CellPictureAlignment");
    GridSurfacePrivate::CheckAlignment(alignment, 10, "CellPictureAlignment");
    FormatChange change;
    change.field = CellFormat::PictureAlignment;
    change.value.pictureAlignment = static_cast<std::int8_t>(alignment);
    d_->ChangeSelectionFormat(change);
}

short GridSurface::ColAlignment(int col) const
{
    d_->CheckCol(col, "ColAlignment");
    return d_->colAlignment[static_cast<std::size_t>(col)];
}

void GridSurface::SetColAlignment(int col, short alignment)
{
    d_->CheckCol(col, "ColAlignment");
    GridSurfacePrivate::CheckAlignment(alignment, 9, "ColAlignment");
    d_->colAlignment[static_cast<std::size_t>(col)] = static_cast<std::int8_t>(alignment);
    d_->RequestUpdate();
}

bool GridSurface::ColPictureHidesText(int col) const
{
    d_->CheckCol(col, "ColPictureHidesText");
    return d_->colPictureHidesText[static_cast<std::size_t>(col)];
}

void GridSurface::SetColPictureHidesText(int col, bool hides)
{
    d_->CheckCol(col, "ColPictureHidesText");
    d_->colPictureHidesText[static_cast<std::size_t>(col)] = hides;
    d_->RequestUpdate();
}

short GridSurface::ColAlignmentFixed(int col) const
{
    d_->CheckCol(col, "ColAlignmentFixed");
    return d_->colAlignmentFixed[static_cast<std::size_t>(col)];
}

void GridSurface::SetColAlignmentFixed(int col, short alignment)
{
    d_->CheckCol(col, "ColAlignmentFixed");
    GridSurfacePrivate::CheckAlignment(alignment, 9, "ColAlignmentFixed");
    d_->colAlignmentFixed[static_cast<std::size_t>(col)] = static_cast<std::int8_t>(alignment);
    d_->RequestUpdate();
}

// ---- Geometry of the current cell ----

int GridSurface::CellLeft() const
{
    d_->CheckCell("CellLeft");
    const std::int64_t x = d_->ColX(d_->col);
    const int w = d_->cols.Width(d_->col);
    // Columns are laid out from the left and mirrored only here: in a client area 300 wide, a
    // column at 64 with width 64 starts at 300 - 64 - 64 = 172 when the grid runs right to left.
    return d_->ToTwipsX(d_->rightToLeft ? d_->ClientRect().width() - x - w : x);
}

int GridSurface::CellTop() const
{
    d_->CheckCell("CellTop");
    return d_->ToTwipsY(d_->RowY(d_->row));
}

int GridSurface::CellWidth() const
{
    d_->CheckCell("CellWidth");
    return d_->ToTwipsX(d_->cols.Width(d_->col));
}

int GridSurface::CellHeight() const
{
    d_->CheckCell("CellHeight");
    return d_->ToTwipsY(d_->rows.Height(d_->row));
}

// ---- As a child window ----

int GridSurface::Left() const { return d_->ToTwipsX(x()); }
void GridSurface::SetLeft(int twips) { move(d_->FromTwipsX(twips), y()); }
int GridSurface::Top() const { return d_->ToTwipsY(y()); }
void GridSurface::SetTop(int twips) { move(x(), d_->FromTwipsY(twips)); }
int GridSurface::Width() const { return d_->ToTwipsX(width()); }

void GridSurface::SetWidth(int twips)
{
    if (twips < 0) GridSurfacePrivate::Refuse(QStringLiteral("Width: %1 is not a width (0 or more twips).").arg(twips));
    resize(d_->FromTwipsX(twips), height());
}

int GridSurface::Height() const { return d_->ToTwipsY(height()); }

void GridSurface::SetHeight(int twips)
{
    if (twips < 0)
        GridSurfacePrivate::Refuse(QStringLiteral("Height: %1 is not a height (0 or more twips).").arg(twips));
    resize(width(), d_->FromTwipsY(twips));
}

// Gives the widget's own setting: a grid that was not hidden itself reads as visible even while
// its parent is hidden, where isVisible() would say false.
bool GridSurface::Visible() const { return !isHidden(); }
void GridSurface::SetVisible(bool visible) { setVisible(visible); }

void GridSurface::ZOrder(short position)
{
    CheckRange(position, 0, 1, "ZOrder", "position (0 front, 1 back)");
    if (position == 0)
        raise();
    else
        lower();
}

void GridSurface::SetFocus() { setFocus(Qt::OtherFocusReason); }

QFont GridSurface::Font() const { return font(); }
// Qt answers a new font with a FontChange event, and changeEvent then renews the default sizes.
// The fixed font is a member of the grid's own, without such an event, so SetFontFixed does that
// work itself.
void GridSurface::SetFont(const QFont& f) { setFont(f); }
QFont GridSurface::FontFixed() const { return d_->fontFixed; }

void GridSurface::SetFontFixed(const QFont& f)
{
    d_->fontFixed = f;
    d_->RefreshDefaultSizes();
    d_->UpdateScrollBars();
    d_->RequestUpdate();
}

bool GridSurface::RightToLeft() const { return d_->rightToLeft; }

void GridSurface::SetRightToLeft(bool rightToLeft)
{
    d_->rightToLeft = rightToLeft;
    // The horizontal bar turns round with the columns, so that its start stays at the side where
    // column 0 is.
    d_->hbar->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    d_->UpdateScrollBars();
    d_->RequestUpdate();
}

short GridSurface::ScrollBars() const { return d_->scrollBars; }

void GridSurface::SetScrollBars(short scrollBars)
{
    CheckRange(scrollBars, 0, 3, "ScrollBars", "scroll bar setting");
    d_->scrollBars = scrollBars;
    d_->UpdateScrollBars();
    d_->RequestUpdate();
}

// ---- Appearance ----

#define TAMSEL_GRID_COLOR_MEMBER(Name, field)                      \
    unsigned int GridSurface::Name() const { return d_->field; }  \
    void GridSurface::Set##Name(unsigned int color)               \
    {                                                             \
        GridSurfacePrivate::CheckColor(color, #Name);             \
        d_->field = color;                                        \
        d_->RequestUpdate();                                      \
    }

// Each line makes a getter and a setter. The setter checks before it assigns, so a refused colour
// leaves the old one in place, and the member's name goes into the message. System colours are
// stored as their number and not as the colour they stand for now.
TAMSEL_GRID_COLOR_MEMBER(BackColor, backColor)
TAMSEL_GRID_COLOR_MEMBER(ForeColor, foreColor)
TAMSEL_GRID_COLOR_MEMBER(BackColorFixed, backColorFixed)
TAMSEL_GRID_COLOR_MEMBER(ForeColorFixed, foreColorFixed)
TAMSEL_GRID_COLOR_MEMBER(BackColorSel, backColorSel)
TAMSEL_GRID_COLOR_MEMBER(ForeColorSel, foreColorSel)
TAMSEL_GRID_COLOR_MEMBER(GridColor, gridColor)
TAMSEL_GRID_COLOR_MEMBER(GridColorFixed, gridColorFixed)
#undef TAMSEL_GRID_COLOR_MEMBER

#define TAMSEL_GRID_CODE_MEMBER(Name, field, min, max, what, relayout) \
    short GridSurface::Name() const { return d_->field; }             \
    void GridSurface::Set##Name(short value)                          \
    {                                                                 \
        CheckRange(value, min, max, #Name, what);                     \
        d_->field = value;                                            \
        if (relayout) d_->UpdateScrollBars();                         \
        d_->RequestUpdate();                                          \
    }

TAMSEL_GRID_CODE_MEMBER(GridLines, gridLines, 0, 3, "grid line style", false)
TAMSEL_GRID_CODE_MEMBER(GridLinesFixed, gridLinesFixed, 0, 3, "grid line style", false)
TAMSEL_GRID_CODE_MEMBER(GridLineWidth, gridLineWidth, 1, 10, "grid line width in pixels", false)
TAMSEL_GRID_CODE_MEMBER(GridLineWidthFixed, gridLineWidthFixed, 1, 10, "grid line width in pixels", false)
TAMSEL_GRID_CODE_MEMBER(BorderStyle, borderStyle, 0, 1, "border style", true)
TAMSEL_GRID_CODE_MEMBER(Appearance, appearance, 0, 1, "appearance", true)
TAMSEL_GRID_CODE_MEMBER(FocusRect, focusRect, 0, 2, "focus rectangle setting", false)
TAMSEL_GRID_CODE_MEMBER(AllowUserResizing, allowUserResizing, 0, 3, "resizing setting", false)
#undef TAMSEL_GRID_CODE_MEMBER

short GridSurface::MousePointer() const { return d_->mousePointer; }

void GridSurface::SetMousePointer(short pointer)
{
    CheckRange(pointer, 0, 15, "MousePointer", "mouse pointer");
    d_->mousePointer = pointer;
    // Takes effect at once, without waiting for the next mouse move. Pointer 0 gives the choice
    // back to ApplyCursor, which then shows the resize cursors at the borders.
    d_->ApplyCursor(mapFromGlobal(QCursor::pos()));
}

bool GridSurface::AllowBigSelection() const { return d_->allowBigSelection; }
void GridSurface::SetAllowBigSelection(bool allow) { d_->allowBigSelection = allow; }

// ---- Sorting ----

void GridSurface::SetSort(short sortCode)
{
    CheckRange(sortCode, 0, 9, "Sort", "sort code");
    // Calling Rows() here also brings in the rows a feed still holds, so the sort sees all of
    // them.
    if (sortCode == 0 || Rows() == 0 || Cols() == 0) return;
    int r1, r2, c1, c2;
    d_->SelectionBounds(r1, r2, c1, c2);
    if (r1 == r2) {  // one row selected: sort every scrollable row
        r1 = d_->fixedRows;
        r2 = Rows() - 1;
    }
    // Fixed rows keep their place: a selection of rows 0 to 4 with one fixed row sorts rows 1 to
    // 4. Fewer than two rows leave nothing to do.
    r1 = std::max(r1, d_->fixedRows);
    if (r2 <= r1) return;
    // Remembered before the comparisons, because a Compare handler runs in the middle of the sort
    // and may add or remove rows. The order found would then name the wrong rows, so it is dropped
    // further down.
    const std::uint64_t shape = d_->store.ShapeGeneration();
    const RowComparer askHost = [this](int row1, int row2) {
        // Starts at 0, so two rows compare as equal when no handler gives an answer.
        short cmp = 0;
        emit Compare(row1, row2, cmp);
        return int(cmp);
    };
    const QString point = locale().decimalPoint();
    const std::vector<int> order = SortedRowOrder(d_->store, r1, r2, c1, c2, sortCode,
                                                  point.isEmpty() ? QChar(u'.') : point.front(), askHost);
    if (d_->store.ShapeGeneration() != shape || r2 >= Rows())
        GridSurfacePrivate::Refuse(QStringLiteral(
            "Sort: the rows of the grid changed while they were being compared; the sort was not applied."));
    d_->store.PermuteRows(r1, order);
    d_->RequestUpdate();
}

// Puts the rows from first on into the given order, whose entries are row numbers of the grid and
// not positions counted from first. The checks come before PermuteRows, so a refused order changes
// nothing.
void GridSurface::ReorderRows(int first, std::span<const int> order)
{
    if (order.empty()) return;
    const int count = static_cast<int>(order.size());
    // Written as a subtraction because first + count could overflow; first is known to be 0 or
    // more at that point.
    if (first < d_->fixedRows || count > Rows() - first)
        GridSurfacePrivate::Refuse(QStringLiteral("ReorderRows: rows %1 to %2 are not all scrollable rows of the grid "
                                                  "(rows %3 to %4).")
                                       .arg(first)
                                       .arg(first + count - 1)
                                       .arg(d_->fixedRows)
                                       .arg(Rows() - 1));
    // The order has as many entries as there are rows, so if each lies in range and none comes
    // twice, every row is named once. With first = 3, the order 5, 3, 4 passes, while 5, 5, 4 is
    // refused at the second 5.
    std::vector<bool> named(static_cast<std::size_t>(count), false);
    for (int row : order) {
        const int i = row - first;
        if (i < 0 || i >= count || named[static_cast<std::size_t>(i)])
            GridSurfacePrivate::Refuse(
                QStringLiteral("ReorderRows: the new order does not name each of rows %1 to %2 exactly once.")
                    .arg(first)
                    .arg(first + count - 1));
        named[static_cast<std::size_t>(i)] = true;
    }
    d_->store.PermuteRows(first, order);
    d_->RequestUpdate();
}

// ---- Binding ----

void GridSurface::ClearDataSource()
{
    // Only the captions and the feed are dropped; the cells keep their texts.
    d_->captions.clear();
    d_->feed = nullptr;
}

void GridSurface::SetDataSource(const RecordSource& src)
{
    d_->captions.clear();
    // Dropped before anything here asks for the row count, since Rows() would make the earlier
    // source's feed deliver into the new contents.
    d_->feed = nullptr;
    const int fields = src.FieldCount();
    const int records = src.RecordCount();
    // One column and one row are added to these numbers below, which would overflow at the largest
    // int.
    if (fields < 0 || records < 0 || fields == std::numeric_limits<int>::max() ||
        records == std::numeric_limits<int>::max()) {
        GridSurfacePrivate::Refuse(QStringLiteral("DataSource: the record source reports %1 fields and %2 records.")
                                       .arg(fields)
                                       .arg(records));
    }
    d_->store.ClearCells();
    // Column 0 stays free of fields and row 0 holds their names. Three fields and ten records give
    // 4 columns and 11 rows. With no records and one fixed row there are still 2 rows, so that a
    // scrollable row is left.
    d_->ApplyCols(fields + 1);
    d_->ApplyRows(std::max(records + 1, d_->fixedRows + 1));
    d_->captions.assign(static_cast<std::size_t>(fields) + 1, QString());
    std::vector<QString> texts(static_cast<std::size_t>(fields) + 1);
    for (int f = 0; f < fields; ++f) {
        d_->captions[static_cast<std::size_t>(f) + 1] = src.FieldName(f);
        texts[static_cast<std::size_t>(f) + 1] = d_->captions[static_cast<std::size_t>(f) + 1];
    }
    d_->store.SetRowTexts(0, texts);
    // A source with shared rows is attached to the store and each grid row gets just the key of
    // its record; otherwise the texts are read and copied.
    if (std::shared_ptr<const SharedRows> shared = src.Shared()) {
        d_->store.SetSharedRows(std::move(shared), fields);
        for (int record = 0; record < records; ++record) d_->store.SetSharedRow(record + 1, src.SharedKey(record));
    } else {
        ReadRecordsInOrder(src, records, [&](int record, std::u16string_view chars, std::span<const std::uint32_t> ends) {
            // Field f goes to column f + 1. A record that reports more fields than the source
            // announced is cut to that number, so nothing is written past the last column.
            d_->store.SetRowTexts(record + 1, 1, chars, ends.first(std::min(ends.size(), static_cast<std::size_t>(fields))));
        });
    }
    // The limit matters for the column: if the fixed columns take up the whole new grid, the last
    // one becomes current.
    d_->row = d_->rowSel = std::min(d_->fixedRows, Rows() - 1);
    d_->col = d_->colSel = std::min(d_->fixedCols, std::max(Cols() - 1, 0));
    d_->topRow = d_->fixedRows;
    d_->leftCol = d_->fixedCols;
    d_->UpdateScrollBars();
    d_->RequestUpdate();
}

// Adds the records below the present rows and leaves the position and the formats of those rows
// alone. Field f goes to column f + 1, as in SetDataSource, but the column count stays and surplus
// fields are cut.
void GridSurface::AppendRecords(const RecordSource& src)
{
    const int records = src.RecordCount();
    // Read from the store, because Rows() would first make an attached feed deliver everything.
    const int first = d_->store.Rows();
    if (records < 0 || records > kMaxRows - first)
        GridSurfacePrivate::Refuse(QStringLiteral("AppendRecords: %1 records do not fit beside the %2 rows of the grid.")
                                       .arg(records)
                                       .arg(first));
    if (records == 0) return;
    const std::size_t fields = static_cast<std::size_t>(std::max(d_->store.Cols() - 1, 0));
    try {
        d_->store.SetRows(first + records);
    } catch (const std::bad_alloc&) {
        GridSurfacePrivate::Refuse(QStringLiteral("AppendRecords: there is not enough memory for %1 more rows.").arg(records));
    }
    std::shared_ptr<const SharedRows> shared = src.Shared();
    // Rows of another holder than the store's shared rows are copied.
    if (shared && d_->store.Shared() && !d_->store.Shared()->SameRows(*shared)) shared.reset();
    if (shared) {
        // A store without shared rows takes over this source's holder; if it has one already,
        // shared reaches this point only when both hold the same rows, and the keys fit the holder
        // in place.
        if (!d_->store.Shared()) d_->store.SetSharedRows(std::move(shared), static_cast<int>(fields));
        for (int record = 0; record < records; ++record) d_->store.SetSharedRow(first + record, src.SharedKey(record));
    } else {
        ReadRecordsInOrder(src, records, [&](int record, std::u16string_view chars, std::span<const std::uint32_t> ends) {
            d_->store.SetRowTexts(first + record, 1, chars, ends.first(std::min(ends.size(), fields)));
        });
    }
    d_->UpdateScrollBars();
    // Eleven rows and five new records ask for a repaint of rows 11 to 15 only.
    d_->RequestUpdateOfRows(first, first + records - 1);
}

// The feed gets at most one DeliverAll for each time it is set here, from the first member that
// needs all rows. Until then, or until it is replaced or cleared, it has to stay alive.
void GridSurface::SetRowFeed(RowFeed* feed) { d_->feed = feed; }

RowFeed* GridSurface::CurrentRowFeed() const { return d_->feed; }

int GridSurface::RowsPresent() const { return d_->store.Rows(); }

void GridSurface::ChangeCellFormats(int row1, int row2, int col1, int col2, const FormatChange& base)
{
    d_->CheckRow(row1, "ChangeCellFormats");
    d_->CheckRow(row2, "ChangeCellFormats");
    d_->CheckCol(col1, "ChangeCellFormats");
    d_->CheckCol(col2, "ChangeCellFormats");
    // The corners may come in either order, and the column span in base is ignored. Unlike the
    // cell properties, this works on the given block whatever the selection and the fill style
    // are.
    FormatChange change = base;
    change.first = std::min(col1, col2);
    change.last = std::max(col1, col2);
    d_->store.ChangeFormat(std::min(row1, row2), std::max(row1, row2), change);
    d_->RequestUpdateOfRows(std::min(row1, row2), std::max(row1, row2));
}

void GridSurface::SetCellTexts(int row1, int row2, int col1, int col2, const QString& text)
{
    d_->CheckRow(row1, "SetCellTexts");
    d_->CheckRow(row2, "SetCellTexts");
    d_->CheckCol(col1, "SetCellTexts");
    d_->CheckCol(col2, "SetCellTexts");
    for (int r = std::min(row1, row2); r <= std::max(row1, row2); ++r)
        for (int c = std::min(col1, col2); c <= std::max(col1, col2); ++c) d_->store.SetText(r, c, text);
    d_->RequestUpdateOfRows(std::min(row1, row2), std::max(row1, row2));
}

void GridSurface::ChangeCellFormatsByRow(int firstRow, int col1, int col2, std::span<const std::uint8_t> choice,
                                         std::span<const FormatChange> changes, bool clearTexts)
{
    if (choice.empty()) return;
    // The last row follows from the number of choices, so checking both ends covers every row
    // between. With firstRow 10 and the choices 0, 2, 1, row 10 stays as it is, row 11 takes
    // changes[1] and row 12 changes[0].
    const int lastRow = firstRow + static_cast<int>(choice.size()) - 1;
    d_->CheckRow(firstRow, "ChangeCellFormatsByRow");
    d_->CheckRow(lastRow, "ChangeCellFormatsByRow");
    d_->CheckCol(col1, "ChangeCellFormatsByRow");
    d_->CheckCol(col2, "ChangeCellFormatsByRow");
    // All choices are tested before the first change, so a wrong one leaves the grid untouched.
    for (const std::uint8_t n : choice)
        if (n > changes.size())
            GridSurfacePrivate::Refuse(QStringLiteral("ChangeCellFormatsByRow: the change %1 does not exist (%2 are given).")
                                           .arg(n)
                                           .arg(changes.size()));
    std::vector<FormatChange> spanned(changes.begin(), changes.end());
    for (FormatChange& change : spanned) {
        change.first = std::min(col1, col2);
        change.last = std::max(col1, col2);
    }
    d_->store.ChangeFormatByRow(firstRow, choice, spanned);
    // Only the rows that get a format change lose their texts in these columns; a choice of 0
    // keeps both.
    if (clearTexts)
        for (std::size_t i = 0; i < choice.size(); ++i)
            if (choice[i] != 0)
                for (int c = std::min(col1, col2); c <= std::max(col1, col2); ++c)
                    d_->store.SetText(firstRow + static_cast<int>(i), c, QStringView());
    d_->RequestUpdateOfRows(firstRow, lastRow);
}

void GridSurface::VisitTexts(int firstRow, int lastRow, std::span<const int> cols,
                             const std::function<void(int, std::size_t, QStringView)>& visit) const
{
    if (lastRow < firstRow) return;
    d_->CheckRow(firstRow, "VisitTexts");
    d_->CheckRow(lastRow, "VisitTexts");
    for (const int c : cols) d_->CheckCol(c, "VisitTexts");
    // Goes row by row and hands over the place in cols, not the column number: for columns 4 and
    // 1, place 0 is column 4. The text is a view taken straight from the store without a copy, so
    // a visitor that wants to keep it must copy it.
    for (int r = firstRow; r <= lastRow; ++r)
        for (std::size_t i = 0; i < cols.size(); ++i) visit(r, i, d_->store.Text(r, cols[i]));
}

QString GridSurface::ColHeaderCaption(int band, int col) const
{
    if (band != 0)
        GridSurfacePrivate::Refuse(QStringLiteral("ColHeaderCaption: band %1 does not exist (only band 0).").arg(band));
    d_->CheckCol(col, "ColHeaderCaption");
    // Captions exist only after SetDataSource, and the one for column 0 is empty. Columns added
    // later lie past their end and give an empty string as well.
    return static_cast<std::size_t>(col) < d_->captions.size() ? d_->captions[static_cast<std::size_t>(col)] : QString();
}

// Left unrounded, 15 at 96 dpi and 10 at 144, for callers that convert coordinates themselves.
double GridSurface::TwipsPerPixelX() const { return 1440.0 / Dpi(logicalDpiX()); }
double GridSurface::TwipsPerPixelY() const { return 1440.0 / Dpi(logicalDpiY()); }

} // namespace tamsel::grid
