// Mouse, keyboard and focus input of the grid surface, turned into its notifications.
#include "platform/grid/GridSurface_p.h"
#include "platform/grid/MousePointer.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QWheelEvent>

#include <algorithm>

namespace tamsel::grid {

namespace {

constexpr int kResizeSlop = 3;  // pixels either side of a border that start a resize

// Windows virtual-key code of a Qt key; 0 for keys without one.
short VirtualKey(const QKeyEvent* e)
{
    const int k = e->key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<short>(k);  // same codes
    if (k >= Qt::Key_0 && k <= Qt::Key_9) {
        // The keypad's digits have codes of their own: 5 on the keypad gives 101, 5 in the top row
        // 53.
        if (e->modifiers() & Qt::KeypadModifier) return static_cast<short>(96 + (k - Qt::Key_0));
        return static_cast<short>(k);
    }
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return static_cast<short>(112 + (k - Qt::Key_F1));
    switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Clear: return 12;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Asterisk: return 106;
    case Qt::Key_Plus: return 107;
    case Qt::Key_Minus: return 109;
    case Qt::Key_Period: return 190;
    case Qt::Key_Comma: return 188;
    case Qt::Key_Slash: return 191;
    default: return 0;
    }
}

short ButtonCode(Qt::MouseButtons b)
{
    short code = 0;
    if (b & Qt::LeftButton) code |= 1;
    if (b & Qt::RightButton) code |= 2;
    if (b & Qt::MiddleButton) code |= 4;
    return code;
}

// Brackets the surface's own move for a press or a key with UserMoveBegins/UserMoveEnds.
class UserMove {
public:
    // The end notification comes from the destructor, so a return from the middle of the move
    // still sends it. The object must live in the scope that encloses the whole move.
    explicit UserMove(GridSurface& surface) : surface_(surface) { emit surface_.UserMoveBegins(); }
    ~UserMove() { emit surface_.UserMoveEnds(); }
    UserMove(const UserMove&) = delete;
    UserMove& operator=(const UserMove&) = delete;

private:
    GridSurface& surface_;
};

} // namespace

short GridSurfacePrivate::ShiftState(Qt::KeyboardModifiers m) const
{
    short s = 0;
    if (m & Qt::ShiftModifier) s |= 1;
    if (m & Qt::ControlModifier) s |= 2;
    if (m & Qt::AltModifier) s |= 4;
    return s;
}

// Both members are -1 when the point is on no cell; mousePressEvent relies on this and takes a row
// of 0 or more as a hit.
void GridSurfacePrivate::TrackMouse(QPoint pos)
{
    int r = -1;
    int c = -1;
    const bool onCell = CellAt(pos, r, c);
    mouseRow = onCell ? r : -1;
    mouseCol = onCell ? c : -1;
}

GridSurfacePrivate::MouseArgs GridSurfacePrivate::MouseArgsAt(QPoint pos, Qt::KeyboardModifiers m) const
{
    return {ShiftState(m), static_cast<float>(ToTwipsX(pos.x())), static_cast<float>(ToTwipsY(pos.y()))};
}

// Finds the column or row border under the pointer; kind and index are left untouched when there
// is none. In allowUserResizing the value 1 allows columns and 2 allows rows. Columns are tried
// first, so where a column border and a row border cross, the column is resized.
bool GridSurfacePrivate::ResizeTarget(QPoint pos, Drag& kind, int& index) const
{
    const QRect client = ClientRect();
    if (allowUserResizing == 0 || !client.contains(pos)) return false;
    int r = 0;
    int c = 0;
    const bool onCell = CellAt(pos, r, c);
    const std::int64_t lx = LogicalX(pos.x());
    const std::int64_t ly = pos.y() - client.top();
    // Column borders react only in the fixed rows, or over the full height when there are none;
    // otherwise a press near a border among the cells would start a resize instead of a selection.
    if ((allowUserResizing & 1) && (ly < FixedHeight() || fixedRows == 0)) {
        // Nearest column border among the visible columns.
        const int cc = onCell ? c : std::max(0, store.Cols() - 1);
        // A pointer just right of a border is already in the next column, so the column before is
        // tried too, and first. With a border at 64, x = 62 in column 0 and x = 66 in column 1
        // both give column 0. If column 1 has width 0 and the pointer is in column 2, column 1 is
        // found, so a hidden column can be dragged open again.
        for (int k : {cc - 1, cc}) {
            if (k < 0 || k >= store.Cols()) continue;
            const std::int64_t right = ColX(k) + cols.Width(k);
            if (std::abs(lx - right) <= kResizeSlop) {
                kind = Drag::ResizeCol;
                index = k;
                return true;
            }
        }
    }
    if ((allowUserResizing & 2) && (lx < FixedWidth() || fixedCols == 0)) {
        const int rr = onCell ? r : std::max(0, store.Rows() - 1);
        for (int k : {rr - 1, rr}) {
            if (k < 0 || k >= store.Rows()) continue;
            const std::int64_t bottom = RowY(k) + rows.Height(k);
            if (std::abs(ly - bottom) <= kResizeSlop) {
                kind = Drag::ResizeRow;
                index = k;
                return true;
            }
        }
    }
    return false;
}

void GridSurfacePrivate::ApplyCursor(QPoint pos)
{
    if (mousePointer != 0) {
        q->setCursor(CursorShapeOfPointer(mousePointer));
        return;
    }
    Drag kind = drag;
    int index = 0;
    if (kind == Drag::ResizeCol || kind == Drag::ResizeRow || ResizeTarget(pos, kind, index)) {
        q->setCursor(kind == Drag::ResizeCol ? Qt::SplitHCursor : Qt::SplitVCursor);
        return;
    }
    q->unsetCursor();
}

// With shift the step starts from the selection corner and moves that; without it, the current
// cell moves. The target is worked out freely and clamped to the scrollable cells afterwards, so a
// key at an edge stops there and no key leads into a fixed row or column.
void GridSurfacePrivate::MoveByKey(int keyCode, short shift)
{
    const int minR = fixedRows;
    const int minC = fixedCols;
    const int maxR = store.Rows() - 1;
    const int maxC = store.Cols() - 1;
    // With no scrollable row or column the clamps below would get a lower bound above the upper
    // one, which std::clamp does not allow.
    if (minR > maxR || minC > maxC) return;
    const bool extend = shift & 1;
    const bool ctrl = shift & 2;
    int r = extend ? rowSel : row;
    int c = extend ? colSel : col;
    // With top row 10 and last visible row 29 a page is 19 rows, so Page Down asks for row 29 as
    // the new top. The minimum of 1 lets the key move even when a single row fits.
    const int page = std::max(1, LastVisibleRow() - topRow);
    switch (keyCode) {
    case 37: c += rightToLeft ? 1 : -1; break;  // Left: towards the visual left
    case 39: c += rightToLeft ? -1 : 1; break;
    case 38: --r; break;
    case 40: ++r; break;
    case 36:
        c = minC;
        if (ctrl) r = minR;
        break;
    case 35:
        c = maxC;
        if (ctrl) r = maxR;
        break;
    case 33: r -= page; break;
    case 34: r += page; break;
    default: return;
    }
    r = std::clamp(r, minR, maxR);
    c = std::clamp(c, minC, maxC);
    if (extend)
        SetSelectionCorner(r, c);
    else
        MoveCurrent(r, c);
    // A page key turns the view by a page as well, so the current cell keeps its place on the
    // screen (at the ends of the grid it goes as far as there are rows).
    if (keyCode == 33 || keyCode == 34)
        ScrollTo(topRow + (keyCode == 34 ? page : -page), leftCol);
    EnsureVisible(r, c);
}

// ---- Qt event handlers ----

void GridSurface::paintEvent(QPaintEvent* event)
{
    // With redraw off the old pixels stay: nothing is drawn here, and WA_OpaquePaintEvent keeps Qt
    // from erasing the area first.
    if (!d_->redraw) return;
    QPainter p(this);
    d_->Paint(p, event->rect());
}

void GridSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    d_->UpdateScrollBars();
}

// MouseDown is sent for every button before the grid itself reacts; the rest is for the left
// button. A border starts a resize, a scrollable cell takes the current cell or the selection
// corner and starts a selecting drag, and a fixed cell can select its whole column, its whole row
// or everything.
void GridSurface::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    d_->TrackMouse(pos);
    const int r = d_->mouseRow;
    const int c = d_->mouseCol;
    const bool onCell = r >= 0;
    d_->doubleClicked = false;
    short button = ButtonCode(event->button());
    auto [shift, x, y] = d_->MouseArgsAt(pos, event->modifiers());
    emit MouseDown(button, shift, x, y);
    if (event->button() != Qt::LeftButton) return;
    // Set before the returns for a resize and for no cell: mouseReleaseEvent sends Click only
    // after a press noted here, and a press beside the cells counts as one.
    d_->leftPressed = true;

    GridSurfacePrivate::Drag kind = GridSurfacePrivate::Drag::None;
    int index = -1;
    if (d_->ResizeTarget(pos, kind, index)) {
        d_->drag = kind;
        d_->dragIndex = index;
        if (kind == GridSurfacePrivate::Drag::ResizeCol) {
            d_->dragOrigin = d_->LogicalX(pos.x());
            d_->dragStartSize = d_->cols.Width(index);
        } else {
            d_->dragOrigin = pos.y();
            d_->dragStartSize = d_->rows.Height(index);
        }
        return;
    }
    if (!onCell) return;
    const int fr = d_->fixedRows;
    const int fc = d_->fixedCols;
    const int lastRow = d_->store.Rows() - 1;
    const int lastCol = Cols() - 1;
    const UserMove byUser(*this);
    if (r >= fr && c >= fc) {
        if (shift & 1)
            d_->SetSelectionCorner(r, c);
        else
            d_->MoveCurrent(r, c);
        d_->drag = GridSurfacePrivate::Drag::Select;
        d_->EnsureVisible(r, c);
    } else if (d_->allowBigSelection && fr <= lastRow && fc <= lastCol) {
        // With one fixed row and ten rows, a press on the header of column 3 makes (1, 3) current
        // and (9, 3) the opposite corner. The drag stays None here, so moving the mouse afterwards
        // leaves this selection alone.
        if (r < fr && c >= fc) {  // column header: the whole column
            d_->MoveCurrent(fr, c);
            d_->SetSelectionCorner(lastRow, c);
        } else if (c < fc && r >= fr) {  // row header: the whole row
            d_->MoveCurrent(r, fc);
            d_->SetSelectionCorner(r, lastCol);
        } else {  // the corner: everything
            d_->MoveCurrent(fr, fc);
            d_->SetSelectionCorner(lastRow, lastCol);
        }
    }
}

void GridSurface::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    d_->TrackMouse(pos);
    short button = ButtonCode(event->buttons());
    auto [shift, x, y] = d_->MouseArgsAt(pos, event->modifiers());
    emit MouseMove(button, shift, x, y);

    switch (d_->drag) {
    case GridSurfacePrivate::Drag::ResizeCol: {
        if (d_->dragIndex >= Cols()) break;
        // Measured from the press and not from the last event, so rounding or clamping does not
        // add up: a width of 64 grabbed at 100 becomes 94 at 130, and 0, a hidden column, at 20.
        const int w = std::max(0, d_->dragStartSize + d_->LogicalX(pos.x()) - d_->dragOrigin);
        d_->cols.SetWidth(d_->dragIndex, w);
        d_->UpdateScrollBars();
        d_->RequestUpdate();
        break;
    }
    case GridSurfacePrivate::Drag::ResizeRow: {
        // Asks the store rather than Rows(), which would make a waiting feed deliver all its rows.
        if (d_->dragIndex >= d_->store.Rows()) break;
        const int h = std::max(0, d_->dragStartSize + pos.y() - d_->dragOrigin);
        d_->store.SetRowHeight(d_->dragIndex, h);
        d_->UpdateScrollBars();
        d_->RequestUpdate();
        break;
    }
    case GridSurfacePrivate::Drag::Select: {
        // Besides the button this makes sure that a scrollable cell exists, which the two clamps
        // at the end need for valid bounds.
        if (!(event->buttons() & Qt::LeftButton) || d_->store.Rows() <= d_->fixedRows || Cols() <= d_->fixedCols) break;
        // Outside the cells the selection follows the nearest cell, scrolling one step.
        const QRect client = d_->ClientRect();
        const QPoint inside(std::clamp(pos.x(), client.left(), client.right()),
                            std::clamp(pos.y(), client.top(), client.bottom()));
        int tr = d_->rowSel;
        int tc = d_->colSel;
        if (!d_->CellAt(inside, tr, tc)) {
            tr = std::min(tr, d_->store.Rows() - 1);
            tc = std::min(tc, Cols() - 1);
        }
        // Aims one row past the last visible one; EnsureVisible then brings it in, so each mouse
        // move below the grid scrolls on.
        if (pos.y() > client.bottom()) tr = d_->LastVisibleRow() + 1;
        if (pos.y() < client.top() + d_->FixedHeight()) tr = std::min(tr, d_->topRow - 1);
        const int lx = d_->LogicalX(pos.x());
        if (lx >= client.width()) tc = d_->LastVisibleCol() + 1;
        if (lx < d_->FixedWidth()) tc = std::min(tc, d_->leftCol - 1);
        tr = std::clamp(tr, d_->fixedRows, d_->store.Rows() - 1);
        tc = std::clamp(tc, d_->fixedCols, Cols() - 1);
        d_->SetSelectionCorner(tr, tc);
        d_->EnsureVisible(tr, tc);
        break;
    }
    case GridSurfacePrivate::Drag::None: break;
    }
    d_->ApplyCursor(pos);
}

void GridSurface::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    d_->TrackMouse(pos);
    short button = ButtonCode(event->button());
    auto [shift, x, y] = d_->MouseArgsAt(pos, event->modifiers());
    // Kept because the drag is cleared before MouseUp is sent: a mouse move handled while a
    // MouseUp handler runs must not continue it.
    const GridSurfacePrivate::Drag finished = d_->drag;
    if (event->button() == Qt::LeftButton) d_->drag = GridSurfacePrivate::Drag::None;
    emit MouseUp(button, shift, x, y);
    if (event->button() == Qt::LeftButton && d_->leftPressed) {
        d_->leftPressed = false;
        const bool resized = finished == GridSurfacePrivate::Drag::ResizeCol ||
                             finished == GridSurfacePrivate::Drag::ResizeRow;
        // A press gives one Click at most: the second release of a double click and the end of a
        // resize give none.
        if (!d_->doubleClicked && !resized) emit Click();
        d_->doubleClicked = false;
    }
    d_->ApplyCursor(pos);
}

// Sets the column to its widest text or picture, header rows included, over the rows now in the
// store. A widest entry of 50 with 1-pixel lines gives 50 + 4 + 1 + 2 = 57; an empty column ends
// at 7.
void GridSurfacePrivate::FitColumnToContents(int c)
{
    if (c < 0 || c >= store.Cols()) return;
    const QFontMetrics cellFont(q->font());
    const QFontMetrics fixedFont(fontFixed);
    int widest = 0;
    for (int r = 0; r < store.Rows(); ++r) {
        const CellFormat* f = store.Format(r, c);
        const bool hasPicture = f && f->Has(CellFormat::PictureField);
        const bool textShown = !(hasPicture && r >= fixedRows && colPictureHidesText[static_cast<std::size_t>(c)]);
        const QStringView text = textShown ? store.Text(r, c) : QStringView();
        if (!text.isEmpty()) {
            const QFontMetrics& metrics = r < fixedRows || c < fixedCols ? fixedFont : cellFont;
            // fromRawData wraps the store's characters without copying them, so the string must
            // not outlive this call.
            widest = std::max(widest, metrics.horizontalAdvance(
                                          QString::fromRawData(reinterpret_cast<const QChar*>(text.utf16()), text.size())));
        }
        if (hasPicture)
            widest = std::max(widest, f->picture.Pixmap().deviceIndependentSize().toSize().width());
    }
    // The text's margins on both sides and the grid line.
    cols.SetWidth(c, widest + 4 + std::max<int>(gridLineWidth, 1) + 2);
    UpdateScrollBars();
    RequestUpdate();
}

// Qt sends this event in place of the second press, so no MouseDown goes out for it, and the flags
// that the release reads are set here.
void GridSurface::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    d_->TrackMouse(pos);
    if (event->button() != Qt::LeftButton) return;
    GridSurfacePrivate::Drag kind = GridSurfacePrivate::Drag::None;
    int index = -1;
    if (d_->ResizeTarget(pos, kind, index) && kind == GridSurfacePrivate::Drag::ResizeCol) {
        // The border, not a cell, was double-clicked: no DblClick; the release that follows
        // ends nothing and clicks nothing.
        d_->drag = GridSurfacePrivate::Drag::ResizeCol;
        d_->dragIndex = index;
        d_->dragOrigin = d_->LogicalX(pos.x());
        d_->FitColumnToContents(index);
        // Read after the fit, so that moving on with the button held resizes from the new width.
        d_->dragStartSize = d_->cols.Width(index);
        return;
    }
    d_->leftPressed = true;
    d_->doubleClicked = true;
    emit DblClick();
}

void GridSurface::wheelEvent(QWheelEvent* event)
{
    // Angle deltas count eighths of a degree and 120 is one notch, so 240 gives 2 steps and asks
    // for a top row 6 higher. Less than a notch is left to the parent widget.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) {
        event->ignore();
        return;
    }
    if (event->modifiers() & Qt::ShiftModifier)
        d_->ScrollTo(d_->topRow, d_->leftCol - steps);
    else
        d_->ScrollTo(d_->topRow - 3 * steps, d_->leftCol);
    event->accept();
}

void GridSurface::keyPressEvent(QKeyEvent* event)
{
    short code = VirtualKey(event);
    short shift = d_->ShiftState(event->modifiers());
    if (code != 0) {
        emit KeyDown(code, shift);
        // Tested again after KeyDown, so the move takes place only if the code is still not 0. The
        // UserMove pair is also sent for keys that MoveByKey ignores, those outside 33 to 40.
        if (code != 0) {
            const UserMove byUser(*this);
            d_->MoveByKey(code, shift);
        }
    }
    const QString text = event->text();
    // Takes a single UTF-16 unit: arrow and function keys have no text, and a surrogate pair does
    // not fit one short. The A key without shift gives KeyDown 65 but KeyPress 97.
    if (text.size() == 1) {
        short ascii = static_cast<short>(text.at(0).unicode());
        emit KeyPress(ascii);
    }
    event->accept();
}

void GridSurface::keyReleaseEvent(QKeyEvent* event)
{
    // A held key repeats KeyDown but gives one KeyUp, at the real release.
    if (event->isAutoRepeat()) return;
    short code = VirtualKey(event);
    short shift = d_->ShiftState(event->modifiers());
    if (code != 0) emit KeyUp(code, shift);
    event->accept();
}

void GridSurface::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    d_->RequestUpdate();
    emit GotFocus();
}

void GridSurface::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    d_->RequestUpdate();
    emit LostFocus();
}

void GridSurface::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        d_->RefreshDefaultSizes();
        d_->UpdateScrollBars();
        d_->RequestUpdate();
    } else if (event->type() == QEvent::PaletteChange) {
        d_->RequestUpdate();
    }
}

bool GridSurface::focusNextPrevChild(bool next)
{
    // Tab leaves the grid (the scroll bars take no focus).
    return QWidget::focusNextPrevChild(next);
}

} // namespace tamsel::grid
