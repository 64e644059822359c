#pragma once
// Private part of GridSurface: not API. State, layout, the current-cell moves with their
// notifications, painting and input handling.

#include "platform/grid/CellStore.h"
#include "platform/grid/GridGeometry.h"
#include "platform/grid/GridSurface.h"

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;
class QScrollBar;

namespace tamsel::grid {

class GridSurfacePrivate {
public:
    explicit GridSurfacePrivate(GridSurface* owner);

    // ---- Errors ----
    [[noreturn]] static void Refuse(const QString& description);
    void CheckRow(int r, const char* member) const
    {
        if (r < 0 || r >= store.Rows()) [[unlikely]] {
            CompleteRows();  // the row may still be coming
            if (r < 0 || r >= store.Rows())
                RefuseRow(r, member);
        }
    }
    void CheckCol(int c, const char* member) const
    {
        if (c < 0 || c >= store.Cols()) [[unlikely]]
            RefuseCol(c, member);
    }
    [[noreturn]] void RefuseRow(int row, const char* member) const;
    [[noreturn]] void RefuseCol(int col, const char* member) const;
    void CheckCell(const char* member) const;  // the current cell exists
    static void CheckAlignment(int value, int max, const char* member);
    static void CheckColor(unsigned int color, const char* member);

    // ---- Units ----
    int ToTwipsX(std::int64_t px) const;
    int ToTwipsY(std::int64_t px) const;
    int FromTwipsX(int twips) const;
    int FromTwipsY(int twips) const;

    // ---- Layout (pixels) ----
    int BorderWidth() const;
    QRect InnerRect() const;   // inside the border
    QRect ClientRect() const;  // inside the border, without the scroll bars
    std::int64_t FixedHeight() const { return rows.Offset(fixedRows); }
    std::int64_t FixedWidth() const { return cols.Offset(fixedCols); }
    // Logical position of a row / column inside the client area (fixed ones do not scroll).
    std::int64_t RowY(int row) const;
    std::int64_t ColX(int col) const;
    // The cell's rectangle as painted, in widget coordinates (mirrored under RightToLeft).
    QRect VisualCellRect(int row, int col) const;
    int MaxTopRow() const;
    int MaxLeftCol() const;
    void UpdateScrollBars();
    void ClampScroll();  // after a change of shape or size; raises Scroll when it moved
    // Row / column under a widget position; false when no cell is there.
    bool CellAt(QPoint pos, int& row, int& col) const;
    int LogicalX(int widgetX) const;  // widget x -> x from the client's logical start
    int LastVisibleRow() const;       // last scrollable row wholly in view (TopRow at least)
    int LastVisibleCol() const;
    void RefreshDefaultSizes();

    // ---- Moves and notifications ----
    void MoveCurrent(int row, int col);  // LeaveCell, move, EnterCell, RowColChange, SelChange
    void SetSelectionCorner(int rowSel, int colSel);  // SelChange when it changed
    void ScrollTo(int topRow, int leftCol);  // Scroll when it changed
    void EnsureVisible(int row, int col);
    void SelectionBounds(int& r1, int& r2, int& c1, int& c2) const;

    // ---- Shape ----
    // Has the feed deliver every row still to come; logically const (the rows are the
    // grid's already, they are only not here yet).
    void CompleteRows() const;
    void ApplyRows(int n);
    void ApplyCols(int n);
    void ClampPosition();

    // ---- Formats ----
    void ChangeSelectionFormat(const FormatChange& change);  // current cell or selection
    const CellFormat* CurrentFormat() const;
    short EffectiveAlignment(int row, int col) const;

    // ---- Painting ----
    void RequestUpdate();
    void RequestUpdateOfRows(int first, int last);  // when one of them is in view
    void Paint(QPainter& p, const QRect& dirty);
    void PaintCell(QPainter& p, int row, int col, const QRect& rect, const QFont fonts[4]);

    // ---- Input ----
    enum class Drag { None, Select, ResizeCol, ResizeRow };
    bool ResizeTarget(QPoint pos, Drag& kind, int& index) const;
    void ApplyCursor(QPoint pos);
    void MoveByKey(int keyCode, short shift);
    // A double-click on a column's border in the header: the column as wide as its widest
    // text or picture (every row, in the font each row is drawn in).
    void FitColumnToContents(int c);
    short ShiftState(Qt::KeyboardModifiers m) const;
    // Notes the cell under the pointer (MouseRow/MouseCol; -1 off the cells).
    void TrackMouse(QPoint pos);
    // The shift state and position (in twips) the mouse notifications carry.
    struct MouseArgs {
        short shift;
        float x;
        float y;
    };
    MouseArgs MouseArgsAt(QPoint pos, Qt::KeyboardModifiers m) const;

    GridSurface* q;
    CellStore store;
    RowLayout rows{store};
    ColumnLayout cols;

    int fixedRows = 1;
    int fixedCols = 1;
    int row = 1;
    int col = 1;
    int rowSel = 1;
    int colSel = 1;
    int topRow = 1;
    int leftCol = 1;
    int mouseRow = -1;
    int mouseCol = -1;

    short fillStyle = 0;
    std::vector<std::int8_t> colAlignment;
    std::vector<std::int8_t> colAlignmentFixed;
    std::vector<bool> colPictureHidesText;

    unsigned int backColor;
    unsigned int foreColor;
    unsigned int backColorFixed;
    unsigned int foreColorFixed;
    unsigned int backColorSel;
    unsigned int foreColorSel;
    unsigned int gridColor = 0xC0C0C0u;
    unsigned int gridColorFixed = 0x000000u;
    unsigned int backColorBkg;
    short gridLines = 1;
    short gridLinesFixed = 2;
    short gridLineWidth = 1;
    short gridLineWidthFixed = 1;
    short borderStyle = 1;
    short appearance = 1;
    short focusRect = 1;
    short allowUserResizing = 0;
    short mousePointer = 0;
    short scrollBars = 3;
    bool allowBigSelection = true;
    bool wordWrap = false;
    bool redraw = true;
    bool rightToLeft = false;
    QFont fontFixed;
    QChar decimalPoint = u'.';  // of the widget's locale, taken at each paint

    QScrollBar* vbar = nullptr;
    QScrollBar* hbar = nullptr;
    bool vbarShown = false;
    bool hbarShown = false;
    bool syncingBars = false;

    std::vector<QString> captions;  // field name per column of the last binding
    RowFeed* feed = nullptr;        // rows of a streamed binding still to come

    Drag drag = Drag::None;
    int dragIndex = -1;
    int dragOrigin = 0;
    int dragStartSize = 0;
    bool leftPressed = false;
    bool doubleClicked = false;
};

} // namespace tamsel::grid
