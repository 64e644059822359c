// Layout, scrolling, current-cell moves and painting of the grid surface.
#include "platform/grid/GridColors.h"
#include "platform/grid/GridSurface_p.h"
#include "platform/grid/RowSort.h"

#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <qdrawutil.h>

#include <algorithm>
#include <limits>

namespace tamsel::grid {

namespace {

// Keeps to half the int range, so that a width or height can still be added to the result without
// overflow.
int ClampToInt(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min() / 2,
                                                     std::numeric_limits<int>::max() / 2));
}

int ScrollBarExtent(const QWidget* w)
{
    return w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
}

} // namespace

// ---- Layout ----

int GridSurfacePrivate::BorderWidth() const
{
    if (borderStyle == 0) return 0;
    // Two pixels leave room for the sunken panel that Paint draws; the flat frame needs one.
    return appearance == 1 ? 2 : 1;
}

QRect GridSurfacePrivate::InnerRect() const
{
    const int b = BorderWidth();
    return q->rect().adjusted(b, b, -b, -b);
}

QRect GridSurfacePrivate::ClientRect() const
{
    // Depends on vbarShown and hbarShown, so it is right only once UpdateScrollBars has set them.
    // In a right-to-left grid the vertical bar takes its room from the left side.
    QRect r = InnerRect();
    const int ext = ScrollBarExtent(q);
    if (vbarShown) {
        if (rightToLeft)
            r.setLeft(r.left() + ext);
        else
            r.setRight(r.right() - ext);
    }
    if (hbarShown) r.setBottom(r.bottom() - ext);
    return r;
}

std::int64_t GridSurfacePrivate::RowY(int r) const
{
    if (r < fixedRows) return rows.Offset(r);
    // The result is relative to the top of the client area. With one fixed row, all rows 20 high
    // and topRow 5, row 7 lies at 20 + 140 - 100 = 60. Rows scrolled off the top come out less
    // than FixedHeight, even negative. The min keeps the offset lookup in range when topRow is
    // past the row count.
    return FixedHeight() + rows.Offset(r) - rows.Offset(std::min(topRow, store.Rows()));
}

std::int64_t GridSurfacePrivate::ColX(int c) const
{
    if (c < fixedCols) return cols.Offset(c);
    return FixedWidth() + cols.Offset(c) - cols.Offset(std::min(leftCol, store.Cols()));
}

QRect GridSurfacePrivate::VisualCellRect(int r, int c) const
{
    const QRect client = ClientRect();
    const std::int64_t x = ColX(c);
    const int w = cols.Width(c);
    // Mirrored cells are measured from the right edge: in a client area 200 wide starting at 0, a
    // cell at x 30 and 50 wide gets its left edge at 120.
    const std::int64_t vx = rightToLeft ? client.left() + client.width() - x - w : client.left() + x;
    return QRect(ClampToInt(vx), ClampToInt(client.top() + RowY(r)), w, rows.Height(r));
}

int GridSurfacePrivate::LogicalX(int widgetX) const
{
    const QRect client = ClientRect();
    // Undoes the mirroring for a single pixel: the rightmost client pixel becomes 0 in a
    // right-to-left grid.
    return rightToLeft ? client.left() + client.width() - 1 - widgetX : widgetX - client.left();
}

// Finds the first scrollable row from which the rest down to the last row fits whole. With 10 rows
// of 20, one of them fixed, and a client height of 110, avail is 90 and y is 110; row 5 starts at
// 100, too early, so the answer is 6.
int GridSurfacePrivate::MaxTopRow() const
{
    const int n = store.Rows();
    if (n <= fixedRows) return fixedRows;
    const std::int64_t avail = ClientRect().height() - FixedHeight();
    // With no room below the fixed rows nothing ever fits, so scrolling may go as far as the last
    // row.
    if (avail <= 0) return n - 1;
    const std::int64_t y = rows.Offset(n) - avail;
    if (y <= rows.Offset(fixedRows)) return fixedRows;
    int t = rows.RowAt(y);
    if (t < n && rows.Offset(t) < y) ++t;
    return std::clamp(t, fixedRows, n - 1);
}

// Column counterpart of MaxTopRow, with the same rounding up to a whole column.
int GridSurfacePrivate::MaxLeftCol() const
{
    const int n = store.Cols();
    if (n <= fixedCols) return fixedCols;
    const std::int64_t avail = ClientRect().width() - FixedWidth();
    if (avail <= 0) return n - 1;
    const std::int64_t x = cols.Offset(n) - avail;
    if (x <= cols.Offset(fixedCols)) return fixedCols;
    int l = cols.ColAt(x);
    if (l < n && cols.Offset(l) < x) ++l;
    return std::clamp(l, fixedCols, n - 1);
}

int GridSurfacePrivate::LastVisibleRow() const
{
    const int n = store.Rows();
    if (topRow >= n) return n - 1;
    const std::int64_t avail = ClientRect().height() - FixedHeight();
    // Looks up the row at the first pixel below the view; the row before it is the last one that
    // fits whole. With rows of 20, topRow 1 and 90 pixels, that pixel is at 110 in row 5, so the
    // answer is 4.
    const int r = rows.RowAt(rows.Offset(topRow) + std::max<std::int64_t>(avail, 0));
    const int last = r >= n ? n - 1 : r - 1;
    // A top row taller than the view still counts as visible, so the result is not less than
    // topRow here.
    return std::max(last, topRow);
}

int GridSurfacePrivate::LastVisibleCol() const
{
    const int n = store.Cols();
    if (leftCol >= n) return n - 1;
    const std::int64_t avail = ClientRect().width() - FixedWidth();
    const int c = cols.ColAt(cols.Offset(leftCol) + std::max<std::int64_t>(avail, 0));
    const int last = c >= n ? n - 1 : c - 1;
    return std::max(last, leftCol);
}

void GridSurfacePrivate::UpdateScrollBars()
{
    if (!vbar) return;
    const QRect inner = InnerRect();
    const int ext = ScrollBarExtent(q);
    const std::int64_t contentH = rows.Offset(store.Rows());
    const std::int64_t contentW = cols.Offset(store.Cols());
    bool needV = false;
    bool needH = false;
    // Each bar takes room the other may need, so one bar can bring in the second. With a 100 by
    // 100 inner area, bars of 16 and content 90 wide and 120 high, the first pass needs only the
    // vertical bar, the second finds 90 > 84 and adds the horizontal one, and the third confirms
    // both.
    for (int pass = 0; pass < 3; ++pass) {
        const int availW = inner.width() - (needV ? ext : 0);
        const int availH = inner.height() - (needH ? ext : 0);
        // Bit 2 of scrollBars permits the vertical bar and bit 1 the horizontal one; a grid with
        // nothing but fixed rows or columns has nothing to scroll.
        needV = (scrollBars & 2) && contentH > availH && store.Rows() > fixedRows;
        needH = (scrollBars & 1) && contentW > availW && store.Cols() > fixedCols;
    }
    // Must be stored before ClampScroll runs, because the scroll limits are worked out from
    // ClientRect, which reads these flags.
    vbarShown = needV;
    hbarShown = needH;
    if (needV)
        vbar->setGeometry(rightToLeft ? inner.left() : inner.right() - ext + 1, inner.top(), ext,
                          std::max(0, inner.height() - (needH ? ext : 0)));
    if (needH)
        hbar->setGeometry(rightToLeft && needV ? inner.left() + ext : inner.left(), inner.bottom() - ext + 1,
                          std::max(0, inner.width() - (needV ? ext : 0)), ext);
    vbar->setVisible(needV);
    hbar->setVisible(needH);
    ClampScroll();
}

void GridSurfacePrivate::ClampScroll()
{
    const int t = std::clamp(topRow, fixedRows, std::max(fixedRows, MaxTopRow()));
    const int l = std::clamp(leftCol, fixedCols, std::max(fixedCols, MaxLeftCol()));
    const bool moved = t != topRow || l != leftCol;
    topRow = t;
    leftCol = l;
    // Stays true while the ranges and values are set, since those calls can emit the bars' own
    // signals.
    syncingBars = true;
    vbar->setRange(0, std::max(0, MaxTopRow() - fixedRows));
    vbar->setPageStep(std::max(1, LastVisibleRow() - topRow + 1));
    // Bar values count from the first scrollable row, so 0 stands for topRow == fixedRows.
    vbar->setValue(topRow - fixedRows);
    hbar->setRange(0, std::max(0, MaxLeftCol() - fixedCols));
    hbar->setPageStep(std::max(1, LastVisibleCol() - leftCol + 1));
    hbar->setValue(leftCol - fixedCols);
    syncingBars = false;
    // Announced last, when the position and both bars already agree, so a Scroll handler sees a
    // consistent state.
    if (moved) {
        RequestUpdate();
        emit q->Scroll();
    }
}

// On false, r and c may have been left unset or may hold an index past the end, so callers must
// use them only on true.
bool GridSurfacePrivate::CellAt(QPoint pos, int& r, int& c) const
{
    const QRect client = ClientRect();
    if (!client.contains(pos)) return false;
    const std::int64_t lx = LogicalX(pos.x());
    const std::int64_t ly = pos.y() - client.top();
    const std::int64_t fw = FixedWidth();
    const std::int64_t fh = FixedHeight();
    // Points in the fixed columns map directly; beyond them the scrolled distance is added. With
    // fixed columns 40 wide and leftCol starting at 200, x 50 looks up 210.
    c = lx < fw ? cols.ColAt(lx) : cols.ColAt(lx - fw + cols.Offset(std::min(leftCol, store.Cols())));
    r = ly < fh ? rows.RowAt(ly) : rows.RowAt(ly - fh + rows.Offset(std::min(topRow, store.Rows())));
    return r < store.Rows() && c < store.Cols();
}

// ---- Moves and notifications ----

void GridSurfacePrivate::MoveCurrent(int r, int c)
{
    // Moving to the cell that is already current only shrinks the selection back to it, without
    // LeaveCell or EnterCell.
    if (r == row && c == col) {
        SetSelectionCorner(r, c);
        return;
    }
    // Emitted while row and col still name the old cell, so a handler can read what is being left.
    emit q->LeaveCell();
    // A LeaveCell handler may have changed the grid or moved the current cell itself.
    if (store.Rows() == 0 || store.Cols() == 0) return;
    // The target may no longer exist: if the handler cut the grid to five rows, row 9 becomes 4.
    // The check for an empty grid above keeps the clamp bounds in order.
    r = std::clamp(r, 0, store.Rows() - 1);
    c = std::clamp(c, 0, store.Cols() - 1);
    if (r == row && c == col) {
        SetSelectionCorner(r, c);
        return;
    }
    // All four move together, which collapses the selection to the new cell before any handler of
    // the signals below runs.
    row = rowSel = r;
    col = colSel = c;
    RequestUpdate();
    emit q->EnterCell();
    emit q->RowColChange();
    emit q->SelChange();
}

void GridSurfacePrivate::SetSelectionCorner(int rs, int cs)
{
    // Without this check SelChange would be emitted for selections that did not change.
    if (rs == rowSel && cs == colSel) return;
    rowSel = rs;
    colSel = cs;
    RequestUpdate();
    emit q->SelChange();
}

// Changes the position within the current limits. The bar ranges are left alone, as MaxTopRow and
// MaxLeftCol do not depend on the position; only page steps and values follow it.
void GridSurfacePrivate::ScrollTo(int t, int l)
{
    t = std::clamp(t, fixedRows, std::max(fixedRows, MaxTopRow()));
    l = std::clamp(l, fixedCols, std::max(fixedCols, MaxLeftCol()));
    if (t == topRow && l == leftCol) return;
    topRow = t;
    leftCol = l;
    syncingBars = true;
    vbar->setPageStep(std::max(1, LastVisibleRow() - topRow + 1));
    vbar->setValue(topRow - fixedRows);
    hbar->setPageStep(std::max(1, LastVisibleCol() - leftCol + 1));
    hbar->setValue(leftCol - fixedCols);
    syncingBars = false;
    RequestUpdate();
    emit q->Scroll();
}

// Scrolls no further than needed to show the cell. Fixed rows and columns do not scroll, so a cell
// in one leaves that direction unchanged.
void GridSurfacePrivate::EnsureVisible(int r, int c)
{
    int t = topRow;
    int l = leftCol;
    if (r >= fixedRows && r < store.Rows()) {
        if (r < topRow) {
            t = r;
        } else if (r > LastVisibleRow()) {
            const std::int64_t avail = ClientRect().height() - FixedHeight();
            // Looks for the first top row that lets row r end inside the view. With rows of 20, r
            // 8 and 90 pixels, y is 180 - 90 = 90; row 4 starts at 80, so the top becomes 5 and
            // rows 5 to 8 fit.
            const std::int64_t y = rows.Offset(r + 1) - std::max<std::int64_t>(avail, 0);
            int nt = rows.RowAt(std::max<std::int64_t>(y, 0));
            if (nt < store.Rows() && rows.Offset(nt) < y) ++nt;
            // For a row taller than the view the search ends past r; the min then puts r itself at
            // the top.
            t = std::min(nt, r);
        }
    }
    // The same search for columns, independent of the row result.
    if (c >= fixedCols && c < store.Cols()) {
        if (c < leftCol) {
            l = c;
        } else if (c > LastVisibleCol()) {
            const std::int64_t avail = ClientRect().width() - FixedWidth();
            const std::int64_t x = cols.Offset(c + 1) - std::max<std::int64_t>(avail, 0);
            int nl = cols.ColAt(std::max<std::int64_t>(x, 0));
            if (nl < store.Cols() && cols.Offset(nl) < x) ++nl;
            l = std::min(nl, c);
        }
    }
    // Both directions go in one call, so a diagonal jump emits Scroll once.
    ScrollTo(t, l);
}

// ---- Painting ----

void GridSurfacePrivate::RequestUpdate()
{
    if (redraw && q->isVisible()) q->update();
}

void GridSurfacePrivate::RequestUpdateOfRows(int first, int last)
{
    // Rows outside the view (a streamed load's new rows, mostly) need no painting.
    if (!redraw || !q->isVisible()) return;
    // All of these rows lie between the fixed rows and the top row, scrolled out of sight.
    if (first >= fixedRows && last < topRow) return;
    // Without rows of a height of their own the view ends within a known number of rows,
    // which spares working out the last visible row for each call.
    const int lastInView = store.CustomHeightCount() == 0
        ? topRow + q->height() / std::max(1, rows.DefaultHeight()) + 1
        : LastVisibleRow() + 1;
    // The estimate counts the whole widget height, fixed rows included, so it errs towards an
    // extra repaint: topRow 5 with 200 pixels and rows of 20 gives 5 + 10 + 1 = 16.
    if (first < fixedRows || first <= lastInView) q->update();
}

namespace {

// One row or column to paint: its index in the grid, its distance from the start of the client
// area and its size in pixels.
struct Band {
    int index;
    int pos;
    int size;
};

// Fixed bands first, then the scrollable ones from `first`, until `limit` pixels are filled.
template <typename SizeOf>
std::vector<Band> VisibleBands(int fixed, int first, int count, int limit, SizeOf sizeOf)
{
    std::vector<Band> bands;
    int pos = 0;
    for (int i = 0; i < fixed && i < count && pos < limit; ++i) {
        const int s = sizeOf(i);
        // Bands of size zero are skipped, so hidden rows and columns cost no painting.
        if (s > 0) bands.push_back({i, pos, s});
        pos += s;
    }
    // Stops only once pos reaches the limit, so the last band may stick out beyond it; the clip in
    // Paint cuts it off.
    for (int i = first; i < count && pos < limit; ++i) {
        const int s = sizeOf(i);
        if (s > 0) bands.push_back({i, pos, s});
        pos += s;
    }
    return bands;
}

// Horizontal part of an alignment code: 0 left, 1 centre, 2 right.
Qt::Alignment Horizontal(int part, bool mirrored)
{
    // Mirroring swaps 0 and 2 and leaves the centre alone.
    if (mirrored && part != 1) part = 2 - part;
    return part == 0 ? Qt::AlignLeft : part == 1 ? Qt::AlignHCenter : Qt::AlignRight;
}

Qt::Alignment Vertical(int part)
{
    return part == 0 ? Qt::AlignTop : part == 1 ? Qt::AlignVCenter : Qt::AlignBottom;
}

} // namespace

// Paints in layers: background, the cells that touch dirty, the focus rectangle, then the scroll
// bar corner and the border, which lie outside the client area.
void GridSurfacePrivate::Paint(QPainter& p, const QRect& dirty)
{
    const QPalette& pal = q->palette();
    const QRect client = ClientRect();
    p.save();
    // Keeps cells that are only partly in view from spilling over the border and the scroll bar
    // area.
    p.setClipRect(client & dirty);
    p.fillRect(client, ToQColor(backColorBkg, pal));

    const QString point = q->locale().decimalPoint();
    // Stored in the object because PaintCell needs it to tell numbers from text.
    decimalPoint = point.isEmpty() ? QChar(u'.') : point.front();
    // The order is plain, bold, fixed, fixed bold; PaintCell computes its index from this order.
    QFont fonts[4] = {q->font(), q->font(), fontFixed, fontFixed};
    fonts[1].setBold(true);
    fonts[3].setBold(true);

    const std::vector<Band> rowBands =
        VisibleBands(fixedRows, topRow, store.Rows(), client.height(), [this](int r) { return rows.Height(r); });
    const std::vector<Band> colBands =
        VisibleBands(fixedCols, leftCol, store.Cols(), client.width(), [this](int c) { return cols.Width(c); });
    QRect focusCell;
    for (const Band& rb : rowBands) {
        const int y = client.top() + rb.pos;
        // QRect::bottom() is the last pixel inside, while y + rb.size is the first one below the
        // row, hence the different comparisons.
        if (y > dirty.bottom() || y + rb.size <= dirty.top()) continue;
        for (const Band& cb : colBands) {
            const int x = rightToLeft ? client.left() + client.width() - cb.pos - cb.size : client.left() + cb.pos;
            const QRect cell(x, y, cb.size, rb.size);
            if (!cell.intersects(dirty)) continue;
            PaintCell(p, rb.index, cb.index, cell, fonts);
            // Only remembered here, as a neighbour painted later could cover a focus rectangle
            // drawn now.
            if (rb.index == row && cb.index == col) focusCell = cell;
        }
    }
    // Still null when the current cell is out of view or outside dirty.
    if (!focusCell.isNull() && focusRect != 0) {
        const int lw = row < fixedRows || col < fixedCols ? gridLineWidthFixed : gridLineWidth;
        // Leaves out the grid line, which is on the left edge when mirrored and otherwise on the
        // right.
        QRect r = focusCell.adjusted(rightToLeft ? lw : 0, 0, rightToLeft ? 0 : -lw, -lw);
        const QColor fore = ToQColor(foreColor, pal);
        if (focusRect == 1) {
            QPen pen(fore, 1, Qt::DotLine);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // A one-pixel pen draws one pixel beyond the rectangle's width and height, so taking
            // off 2 there leaves a gap of one pixel on each side.
            p.drawRect(r.adjusted(1, 1, -2, -2));
        } else {
            QPen pen(fore, 2, Qt::SolidLine);
            pen.setJoinStyle(Qt::MiterJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // A two-pixel pen is centred on the outline, so moving it in by 1 keeps the frame just
            // inside r.
            p.drawRect(r.adjusted(1, 1, -1, -1));
        }
    }
    // Drops the client clip, without which the corner and the border below would not show.
    p.restore();

    // Border and the corner between the scroll bars.
    if (vbarShown && hbarShown) {
        const QRect inner = InnerRect();
        const int ext = ScrollBarExtent(q);
        const int cx = rightToLeft ? inner.left() : inner.right() - ext + 1;
        p.fillRect(QRect(cx, inner.bottom() - ext + 1, ext, ext), pal.color(QPalette::Button));
    }
    if (borderStyle == 1) {
        if (appearance == 1) {
            qDrawWinPanel(&p, q->rect(), pal, true);
        } else {
            p.setPen(ToQColor(SystemColor(6), pal));
            p.setBrush(Qt::NoBrush);
            // One less in each direction, because drawRect would put the right and bottom lines
            // outside the widget.
            p.drawRect(q->rect().adjusted(0, 0, -1, -1));
        }
    }
}

// Fills the cell and its lines first, then draws the picture and finally the text on top. A cell
// without a format of its own gives a null f, and the grid's defaults apply.
void GridSurfacePrivate::PaintCell(QPainter& p, int r, int c, const QRect& cell, const QFont fonts[4])
{
    const QPalette& pal = q->palette();
    const bool fixed = r < fixedRows || c < fixedCols;
    const CellFormat* f = store.Format(r, c);
    int r1, r2, c1, c2;
    SelectionBounds(r1, r2, c1, c2);
    // The current cell keeps its normal colours inside a selection, and fixed cells are not
    // highlighted.
    const bool selected = !fixed && r >= r1 && r <= r2 && c >= c1 && c <= c2 && !(r == row && c == col);

    unsigned int back = fixed ? backColorFixed : backColor;
    unsigned int fore = fixed ? foreColorFixed : foreColor;
    if (f && f->Has(CellFormat::BackColor)) back = f->back;
    if (f && f->Has(CellFormat::ForeColor)) fore = f->fore;
    // Comes after the cell's own colours, so the selection colours win over them.
    if (selected) {
        back = backColorSel;
        fore = foreColorSel;
    }

    // Grid lines on the trailing and bottom edges (the trailing edge is the left one when mirrored).
    const short lines = fixed ? gridLinesFixed : gridLines;
    const int lw = lines == 0 ? 0 : (fixed ? gridLineWidthFixed : gridLineWidth);
    // Picture and text are confined to this area so that they do not cover the grid lines.
    QRect content = cell.adjusted(rightToLeft ? lw : 0, 0, rightToLeft ? 0 : -lw, -lw);
    p.fillRect(cell, ToQColor(back, pal));
    if (lines == 1) {
        const QColor g = ToQColor(fixed ? gridColorFixed : gridColor, pal);
        // For a cell spanning 0 to 49 and a line width of 2, the line starts at 48 and fills 48
        // and 49.
        const int edgeX = rightToLeft ? cell.left() : cell.right() - lw + 1;
        p.fillRect(QRect(edgeX, cell.top(), lw, cell.height()), g);
        p.fillRect(QRect(cell.left(), cell.bottom() - lw + 1, cell.width(), lw), g);
    } else if (lines == 2 || lines == 3) {
        // Inset: dark above and before, light below and after; raised: the reverse.
        const QColor light = pal.color(QPalette::Light);
        const QColor dark = pal.color(QPalette::Dark);
        const QColor& lead = lines == 2 ? dark : light;
        const QColor& trail = lines == 2 ? light : dark;
        const int leadX = rightToLeft ? cell.right() : cell.left();
        const int trailX = rightToLeft ? cell.left() : cell.right();
        p.fillRect(QRect(cell.left(), cell.top(), cell.width(), 1), lead);
        p.fillRect(QRect(leadX, cell.top(), 1, cell.height()), lead);
        p.fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), trail);
        p.fillRect(QRect(trailX, cell.top(), 1, cell.height()), trail);
        // These lines take one pixel on all four sides whatever the line width, so the content
        // area is worked out anew.
        content = cell.adjusted(1, 1, -1, -1);
    }
    if (content.isEmpty()) return;

    const bool hasPicture = f && f->Has(CellFormat::PictureField);
    if (hasPicture) {
        const QPixmap& pm = f->picture.Pixmap();
        const int pa = f->Has(CellFormat::PictureAlignment) ? f->pictureAlignment : 0;
        p.save();
        // Intersecting keeps the clip to the dirty area that Paint has set; replacing it would let
        // the picture draw outside.
        p.setClipRect(content, Qt::IntersectClip);
        if (pa == 9) {
            p.drawPixmap(content, pm);
        } else if (pa == 10) {
            p.drawTiledPixmap(content, pm);
        } else {
            // A pixmap 64 pixels wide with a device pixel ratio of 2 is placed as 32 wide.
            const QSize size = pm.deviceIndependentSize().toSize();
            // Horizontal has already swapped the sides, so left-to-right is passed here; the
            // layout direction would swap them back.
            const QRect target = QStyle::alignedRect(Qt::LeftToRight, Horizontal(pa / 3, rightToLeft) | Vertical(pa % 3),
                                                     size, content);
            p.drawPixmap(target, pm);
        }
        p.restore();
    }

    if (hasPicture && !fixed && colPictureHidesText[static_cast<std::size_t>(c)]) return;
    const QStringView text = store.Text(r, c);
    if (text.isEmpty()) return;
    // The cell's own alignment comes first, then the column's, with a separate one for the fixed
    // rows.
    int align = f && f->Has(CellFormat::Alignment) ? f->alignment
                : r < fixedRows                    ? colAlignmentFixed[static_cast<std::size_t>(c)]
                                                   : colAlignment[static_cast<std::size_t>(c)];
    // Code 9 depends on the text: numbers get 7, which is right (7 / 3 = 2) and centred vertically
    // (7 % 3 = 1), and other text gets 1, left and centred.
    if (align == 9) align = ReadNumber(text, decimalPoint) ? 7 : 1;
    const bool bold = f && f->Has(CellFormat::FontBold) ? f->bold : (fixed ? fontFixed : q->font()).bold();
    p.setFont(fonts[(fixed ? 2 : 0) + (bold ? 1 : 0)]);
    p.setPen(ToQColor(fore, pal));
    const int flags = int(Horizontal(align / 3, rightToLeft) | Vertical(align % 3)) |
                      (wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
    // fromRawData does not copy the characters, so the store's text must stay in place until
    // drawText returns.
    p.drawText(content.adjusted(2, 0, -2, 0), flags, QString::fromRawData(reinterpret_cast<const QChar*>(text.utf16()), text.size()));
}

} // namespace tamsel::grid
