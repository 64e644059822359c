#pragma once
// The grid surface: a flex grid of text cells. It owns the cells (texts, per-cell formats and
// pictures), paints only what is in view and turns mouse and keyboard input into the
// notifications below, in the order a flex grid raises them.
//
// Numbering: rows and columns count from 0; the first FixedRows rows and FixedCols columns are
// fixed (they do not scroll and are painted in the "Fixed" colours and font).
//
// Units: every position and size of this API is in twips (1/1440 inch); twips per pixel =
// 1440 / the logical DPI of the screen (15 at 96 DPI). Geometry is kept in whole pixels, so a
// width set in twips reads back rounded to whole pixels.
//
// Colours: unsigned 0x00BBGGRR (red in the low byte). With the top bit set (0x800000nn) the
// value names a system colour by its index nn, painted with the matching QPalette role:
//   0 scroll bar -> Button, 1 desktop -> Window, 2 active caption -> Highlight,
//   3 inactive caption -> Mid, 4 menu -> Window, 5 window -> Base, 6 window frame -> Shadow,
//   7 menu text -> WindowText, 8 window text -> Text, 9 caption text -> HighlightedText,
//   10 active border -> Mid, 11 inactive border -> Midlight, 12 application workspace -> Dark,
//   13 highlight -> Highlight, 14 highlight text -> HighlightedText, 15 button face -> Button,
//   16 button shadow -> Dark, 17 grey text -> disabled Text, 18 button text -> ButtonText,
//   19 inactive caption text -> WindowText, 20 button highlight -> Light,
//   21 3D dark shadow -> Shadow, 22 3D light -> Midlight, 23 tooltip text -> ToolTipText,
//   24 tooltip background -> ToolTipBase.
// Other system indexes are refused.
//
// Errors: an index outside the grid or a value the surface refuses throws
// tamsel::PlatformError whose description names the member, the value and the valid range.
// A refused assignment changes nothing.
//
// Alignment codes (CellAlignment, ColAlignment, ColAlignmentFixed):
//   0 left top, 1 left centre, 2 left bottom, 3 centre top, 4 centre centre, 5 centre bottom,
//   6 right top, 7 right centre, 8 right bottom, 9 general (texts that read as numbers right,
//   other texts left; vertically centred). Under RightToLeft the grid is mirrored, left and
//   right included.
// Picture alignment codes (CellPictureAlignment): 0 to 8 as above, 9 stretch to the cell,
//   10 tile. New cells use 0.
//
// Formats (CellBackColor, CellForeColor, CellFontBold, CellAlignment, CellPicture,
// CellPictureAlignment, and Text): with FillStyle 0 an assignment sets the current cell (Row,
// Col); with FillStyle 1 it sets every cell of the selection. A format applied over whole
// rows costs per row, not per cell. Reading returns the current cell's effective value (for a
// cell without its own colour, the colour it is painted with: BackColor / ForeColor, or the
// Fixed colours in fixed cells).
//
// Current cell and selection: setting Row or Col makes the selection the single current cell;
// RowSel and ColSel then move the other corner. Row and Col may name fixed cells when set from
// code; the mouse and the keyboard only reach scrollable cells.
//
// Notification order when the current cell moves (by mouse, keyboard or Row/Col from code):
// LeaveCell (Row/Col still name the old cell), the move, EnterCell, RowColChange, then
// SelChange when the selection changed. A press of the left mouse button raises MouseDown
// first and then moves; the release raises MouseUp, then Click. The second press of a double
// click raises DblClick (no MouseDown), its release MouseUp (no Click). Other buttons raise
// MouseDown and MouseUp only and do not move the current cell. Changes of TopRow or LeftCol,
// by the scroll bars, the keyboard or code, raise Scroll. Setting Row/Col from code does not
// scroll the grid.
//
// Sort codes (SetSort): 0 none, 1 generic ascending, 2 generic descending, 3 numeric
// ascending, 4 numeric descending, 5 text ascending ignoring case, 6 text descending ignoring
// case, 7 text ascending, 8 text descending, 9 custom (the Compare notification decides).
// The rows Row..RowSel are reordered (when the selection covers one row only, every
// scrollable row is), by the columns Col..ColSel, left key first; the sort is stable. Generic
// order: empty texts first, then texts that read as numbers by value, then other texts
// compared ignoring case; descending is the exact reverse. Numeric: a text that does not read
// as a number counts as 0. Each row moves with its formats, pictures and height.
// Custom: Compare(Row1, Row2, Cmp) is raised with the rows' positions before the sort; the
// host sets Cmp to -1 (Row1 first), 0 (keep order) or 1 (Row2 first).
//
// Binding (SetDataSource): Cols becomes FieldCount + 1, Rows becomes RecordCount + 1 (at
// least FixedRows + 1), all cells are cleared, row 0 shows the field names, record r is row
// r + 1 with field f in column f + 1, null values empty. The source is read while binding and
// not kept: nothing is written back to it, and the caller decides how long it lives.
// A streamed binding binds the first records so, then appends the others in blocks
// (AppendRecords) while a RowFeed (RowFeed.h) stands for the rows still to come.

#include "platform/grid/CellFormat.h"
#include "platform/grid/Picture.h"
#include "platform/grid/RecordSource.h"
#include "platform/grid/RowFeed.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace tamsel::grid {

class GridSurfacePrivate;

class GridSurface : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Rows READ Rows WRITE SetRows)
    Q_PROPERTY(int Cols READ Cols WRITE SetCols)
    Q_PROPERTY(int FixedRows READ FixedRows WRITE SetFixedRows)
    Q_PROPERTY(int FixedCols READ FixedCols WRITE SetFixedCols)
    Q_PROPERTY(int Row READ Row WRITE SetRow)
    Q_PROPERTY(int Col READ Col WRITE SetCol)
    Q_PROPERTY(int RowSel READ RowSel WRITE SetRowSel)
    Q_PROPERTY(int ColSel READ ColSel WRITE SetColSel)
    Q_PROPERTY(int TopRow READ TopRow WRITE SetTopRow)
    Q_PROPERTY(int LeftCol READ LeftCol WRITE SetLeftCol)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(QString Clip READ Clip WRITE SetClip)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(bool Redraw READ Redraw WRITE SetRedraw)
    Q_PROPERTY(short FillStyle READ FillStyle WRITE SetFillStyle)
    Q_PROPERTY(unsigned int BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(unsigned int ForeColor READ ForeColor WRITE SetForeColor)
    Q_PROPERTY(unsigned int BackColorFixed READ BackColorFixed WRITE SetBackColorFixed)
    Q_PROPERTY(unsigned int ForeColorFixed READ ForeColorFixed WRITE SetForeColorFixed)
    Q_PROPERTY(unsigned int BackColorSel READ BackColorSel WRITE SetBackColorSel)
    Q_PROPERTY(unsigned int ForeColorSel READ ForeColorSel WRITE SetForeColorSel)
    Q_PROPERTY(unsigned int GridColor READ GridColor WRITE SetGridColor)
    Q_PROPERTY(unsigned int GridColorFixed READ GridColorFixed WRITE SetGridColorFixed)
    Q_PROPERTY(short GridLines READ GridLines WRITE SetGridLines)
    Q_PROPERTY(short GridLinesFixed READ GridLinesFixed WRITE SetGridLinesFixed)
    Q_PROPERTY(short GridLineWidth READ GridLineWidth WRITE SetGridLineWidth)
    Q_PROPERTY(short GridLineWidthFixed READ GridLineWidthFixed WRITE SetGridLineWidthFixed)
    Q_PROPERTY(short BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(short Appearance READ Appearance WRITE SetAppearance)
    Q_PROPERTY(short FocusRect READ FocusRect WRITE SetFocusRect)
    Q_PROPERTY(short AllowUserResizing READ AllowUserResizing WRITE SetAllowUserResizing)
    Q_PROPERTY(short MousePointer READ MousePointer WRITE SetMousePointer)
    Q_PROPERTY(bool AllowBigSelection READ AllowBigSelection WRITE SetAllowBigSelection)
    Q_PROPERTY(bool RightToLeft READ RightToLeft WRITE SetRightToLeft)
    Q_PROPERTY(short ScrollBars READ ScrollBars WRITE SetScrollBars)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont)
    Q_PROPERTY(QFont FontFixed READ FontFixed WRITE SetFontFixed)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)

public:
    // Named values of the short-coded settings (the setters take the numbers).
    enum FillStyleSettings { FillSingle = 0, FillRepeat = 1 };
    enum GridLineSettings { GridLineNone = 0, GridLineFlat = 1, GridLineInset = 2, GridLineRaised = 3 };
    enum ScrollBarsSettings { ScrollNone = 0, ScrollHorizontal = 1, ScrollVertical = 2, ScrollBoth = 3 };
    enum AllowResizeSettings { ResizeNone = 0, ResizeColumns = 1, ResizeRows = 2, ResizeBoth = 3 };
    enum FocusRectSettings { FocusNone = 0, FocusLight = 1, FocusHeavy = 2 };
    enum BorderStyleSettings { BorderNone = 0, BorderSingle = 1 };
    enum AppearanceSettings { AppearanceFlat = 0, Appearance3D = 1 };
    enum SortSettings {
        SortNone = 0, SortGenericAscending = 1, SortGenericDescending = 2,
        SortNumericAscending = 3, SortNumericDescending = 4,
        SortStringNoCaseAscending = 5, SortStringNoCaseDescending = 6,
        SortStringAscending = 7, SortStringDescending = 8, SortCustom = 9
    };
    // Mouse pointers: 0 default, 1 arrow, 2 cross, 3 I-beam, 4 icon, 5 size all, 6 size NE-SW,
    // 7 size N-S, 8 size NW-SE, 9 size W-E, 10 up arrow, 11 hourglass, 12 no drop,
    // 13 arrow and hourglass, 14 arrow and question mark, 15 size all.
    enum MousePointerSettings {
        PointerDefault = 0, PointerArrow = 1, PointerCross = 2, PointerIBeam = 3,
        PointerUpArrow = 10, PointerHourglass = 11
    };
    enum AlignmentSettings {
        AlignLeftTop = 0, AlignLeftCenter = 1, AlignLeftBottom = 2,
        AlignCenterTop = 3, AlignCenterCenter = 4, AlignCenterBottom = 5,
        AlignRightTop = 6, AlignRightCenter = 7, AlignRightBottom = 8, AlignGeneral = 9
    };
    Q_ENUM(FillStyleSettings)
    Q_ENUM(GridLineSettings)
    Q_ENUM(ScrollBarsSettings)
    Q_ENUM(AllowResizeSettings)
    Q_ENUM(FocusRectSettings)
    Q_ENUM(BorderStyleSettings)
    Q_ENUM(AppearanceSettings)
    Q_ENUM(SortSettings)
    Q_ENUM(MousePointerSettings)
    Q_ENUM(AlignmentSettings)

    explicit GridSurface(QWidget* parent = nullptr);
    ~GridSurface() override;

    // ---- Shape (new surface: 2 rows, 2 columns, 1 fixed row, 1 fixed column) ----
    static constexpr int kMaxRows = 50000000;
    static constexpr int kMaxCols = 100000;
    int Rows() const;
    // Rows and columns are added or dropped at the end (0..kMaxRows, 0..kMaxCols); FixedRows
    // and FixedCols shrink when fewer are left.
    void SetRows(int rows);
    int Cols() const;
    void SetCols(int cols);
    int FixedRows() const;
    void SetFixedRows(int fixedRows);    // 0..Rows
    int FixedCols() const;
    void SetFixedCols(int fixedCols);    // 0..Cols
    // Empties every cell's text, pictures and formatting; shape, sizes and settings stay.
    void Clear();
    // Removes row `row`; the rows below move up (FixedRows shrinks if fewer rows are left).
    void RemoveItem(int row);
    // Inserts a row at `index` (-1 = at the end) whose cells take the tab-separated texts of
    // `item`, starting at column 0.
    void AddItem(const QString& item, int index = -1);
    // Row `from`'s texts go to row `to` and the texts of the rows between move one row toward
    // `from`, as RemoveItem and AddItem move them, while every format, picture and height stays
    // at its row position (so a banded sheet keeps its colours). One step per row moved.
    void MoveRowTexts(int from, int to);
    // The pictures of column `col` follow such a move: row `from`'s picture goes to row `to`,
    // those of the rows between one row toward `from` (check boxes that go with their
    // records). The current cell stays and nothing is notified; a row whose picture is the
    // same as the one it takes is left as it is.
    void MoveColumnPictures(int col, int from, int to);
    int ColWidth(int col) const;         // twips
    void SetColWidth(int col, int twips);  // -1 = default width; 0 hides the column
    int RowHeight(int row) const;        // twips
    void SetRowHeight(int row, int twips);  // -1 = default height (from the font); 0 hides
    bool WordWrap() const;
    void SetWordWrap(bool wrap);
    bool Redraw() const;
    void SetRedraw(bool redraw);         // False: nothing is painted until it is True again
    void Refresh();                      // repaints now (unless Redraw is False)

    // ---- Text ----
    QString TextMatrix(int row, int col) const;
    void SetTextMatrix(int row, int col, const QString& text);
    // The rows firstRow..lastRow whose cell in column col holds a text, in row order. Reads
    // ahead of the scan, so a long column costs about its memory, not one wait per row.
    std::vector<int> RowsWithText(int col, int firstRow, int lastRow) const;
    QString Text() const;                // current cell
    void SetText(const QString& text);   // current cell, or the selection while FillStyle = 1
    QString TextArray(int index) const;  // cell (index / Cols, index % Cols)
    void SetTextArray(int index, const QString& text);
    // The selection's texts: tab between columns, carriage return between rows. Assigning it
    // fills the selection from its top-left cell (lines may also end in CR LF or LF); texts
    // beyond the selection are ignored, cells without a text keep theirs.
    QString Clip() const;
    void SetClip(const QString& clip);

    // ---- Position ----
    int Row() const;
    void SetRow(int row);
    int Col() const;
    void SetCol(int col);
    int RowSel() const;
    void SetRowSel(int row);
    int ColSel() const;
    void SetColSel(int col);
    int TopRow() const;                  // first scrollable row in view
    void SetTopRow(int row);             // clamped so that the last page stays full
    int LeftCol() const;                 // first scrollable column in view
    void SetLeftCol(int col);
    bool RowIsVisible(int row) const;    // wholly in view (a row taller than the view: its top)
    bool ColIsVisible(int col) const;
    int MouseRow() const;                // cell under the mouse at its last event; -1 = none
    int MouseCol() const;

    // ---- Formats of the current cell or, while FillStyle = 1, of the selection ----
    short FillStyle() const;
    void SetFillStyle(short style);      // 0 single, 1 repeat
    unsigned int CellBackColor() const;
    void SetCellBackColor(unsigned int color);
    unsigned int CellForeColor() const;
    void SetCellForeColor(unsigned int color);
    bool CellFontBold() const;
    void SetCellFontBold(bool bold);
    short CellAlignment() const;
    void SetCellAlignment(short alignment);  // 0..9
    Picture CellPicture() const;         // none when the cell has no picture
    void SetCellPicture(const Picture& picture);  // Picture() removes it
    short CellPictureAlignment() const;
    void SetCellPictureAlignment(short alignment);  // 0..10
    short ColAlignment(int col) const;   // scrollable rows of the column; new columns 9
    void SetColAlignment(int col, short alignment);
    short ColAlignmentFixed(int col) const;  // fixed rows of the column; new columns 9
    void SetColAlignmentFixed(int col, short alignment);
    // True: a cell of the column's scrollable rows that holds a picture is painted with the
    // picture alone (a check box in place of its value); its text is kept. New columns false.
    bool ColPictureHidesText(int col) const;
    void SetColPictureHidesText(int col, bool hides);

    // ---- Geometry of the current cell, twips, relative to the inside of the border (to the
    // right of a vertical scroll bar that RightToLeft puts on the left). Under RightToLeft the
    // x axis is mirrored: CellLeft is the cell's left edge as painted.
    int CellLeft() const;
    int CellTop() const;
    int CellWidth() const;
    int CellHeight() const;

    // ---- As a child window (twips, in the parent's coordinates) ----
    int Left() const;
    void SetLeft(int twips);
    int Top() const;
    void SetTop(int twips);
    int Width() const;
    void SetWidth(int twips);
    int Height() const;
    void SetHeight(int twips);
    bool Visible() const;                // the surface's own visibility setting
    void SetVisible(bool visible);
    void ZOrder(short position = 0);     // 0 in front of its siblings, 1 behind them
    void SetFocus();
    QFont Font() const;
    void SetFont(const QFont& font);
    QFont FontFixed() const;
    void SetFontFixed(const QFont& font);
    bool RightToLeft() const;
    void SetRightToLeft(bool rightToLeft);
    short ScrollBars() const;
    void SetScrollBars(short scrollBars);  // 0 none, 1 horizontal, 2 vertical, 3 both (shown when needed)

    // ---- Appearance ----
    unsigned int BackColor() const;      // new surface: system colour 5 (window)
    void SetBackColor(unsigned int color);
    unsigned int ForeColor() const;      // system colour 8 (window text)
    void SetForeColor(unsigned int color);
    unsigned int BackColorFixed() const;  // system colour 15 (button face)
    void SetBackColorFixed(unsigned int color);
    unsigned int ForeColorFixed() const;  // system colour 18 (button text)
    void SetForeColorFixed(unsigned int color);
    unsigned int BackColorSel() const;   // system colour 13 (highlight)
    void SetBackColorSel(unsigned int color);
    unsigned int ForeColorSel() const;   // system colour 14 (highlight text)
    void SetForeColorSel(unsigned int color);
    unsigned int GridColor() const;      // 0xC0C0C0
    void SetGridColor(unsigned int color);
    unsigned int GridColorFixed() const;  // 0x000000
    void SetGridColorFixed(unsigned int color);
    short GridLines() const;             // 0 none, 1 flat (new surface), 2 inset, 3 raised
    void SetGridLines(short lines);
    short GridLinesFixed() const;        // new surface: 2 inset
    void SetGridLinesFixed(short lines);
    short GridLineWidth() const;         // pixels, 1..10
    void SetGridLineWidth(short pixels);
    short GridLineWidthFixed() const;
    void SetGridLineWidthFixed(short pixels);
    short BorderStyle() const;           // 0 none, 1 single (new surface)
    void SetBorderStyle(short style);
    short Appearance() const;            // 0 flat, 1 3D (new surface)
    void SetAppearance(short appearance);
    short FocusRect() const;             // 0 none, 1 light (new surface), 2 heavy
    void SetFocusRect(short focusRect);
    short AllowUserResizing() const;     // 0 none (new surface), 1 columns, 2 rows, 3 both
    void SetAllowUserResizing(short resizing);
    short MousePointer() const;          // see MousePointerSettings; 0..15
    void SetMousePointer(short pointer);
    // True (new surface): a click on a fixed cell selects the whole column / row / grid.
    bool AllowBigSelection() const;
    void SetAllowBigSelection(bool allow);

    // ---- Sorting ----
    void SetSort(short sortCode);        // see "Sort codes" above
    // Puts rows first..first + order.size() - 1 in the given order, for a sort whose keys the
    // caller computed: new row first + i is the old row order[i], and each row moves with its
    // formats, pictures and height, as a sort moves them. order must name each of those rows
    // exactly once, and none of them may be fixed.
    void ReorderRows(int first, std::span<const int> order);

    // ---- Binding ----
    // Fills the grid from the source, read at once and not kept.
    void SetDataSource(const RecordSource& source);
    // Forgets the field names of the last binding (cells stay as they are) and its feed.
    void ClearDataSource();
    // Appends the source's records as rows at the end (record r at row Rows() + r, field f in
    // column f + 1); the current cell, the selection and the view stay where they are and no
    // notification is raised.
    void AppendRecords(const RecordSource& source);
    // The rows still to come of a streamed binding (nullptr: every row is there). The surface
    // does not own the feed; SetDataSource, ClearDataSource and asking it for its rows end it.
    void SetRowFeed(RowFeed* feed);
    RowFeed* CurrentRowFeed() const;
    // The rows the surface holds now, without asking a feed for the rest (Rows asks).
    int RowsPresent() const;
    // Applies a format change to the cells row1..row2 x col1..col2 as a FillStyle 1 assignment
    // over that selection would, without moving the current cell or raising a notification.
    void ChangeCellFormats(int row1, int row2, int col1, int col2, const FormatChange& change);
    // Gives the cells row1..row2 x col1..col2 the text, as SetText with FillStyle 1 over that
    // selection would, without moving the current cell or raising a notification.
    void SetCellTexts(int row1, int row2, int col1, int col2, const QString& text);
    // Row by row from firstRow (one entry of `choice` per row): a row whose entry is n > 0 gets
    // changes[n - 1] on its cells col1..col2, with clearTexts their texts emptied too; 0
    // leaves the row alone. As ChangeCellFormats and SetCellTexts run by run, in one pass
    // and one repaint request. An entry past the changes is refused before anything changes.
    void ChangeCellFormatsByRow(int firstRow, int col1, int col2, std::span<const std::uint8_t> choice,
                                std::span<const FormatChange> changes, bool clearTexts = false);
    // visit(row, i, text) for each row firstRow..lastRow and each column cols[i], a row at a
    // time; the text views last for the call only. Reads as TextMatrix does, without a copy.
    void VisitTexts(int firstRow, int lastRow, std::span<const int> cols,
                    const std::function<void(int row, std::size_t i, QStringView text)>& visit) const;
    // The field name shown in column `col` by the last binding ("" for an unbound column).
    // Only band 0 exists.
    QString ColHeaderCaption(int band, int col) const;

    // Twips per pixel of this surface's screen (15 at 96 DPI).
    double TwipsPerPixelX() const;
    double TwipsPerPixelY() const;

signals:
    void Click();
    void DblClick();
    void GotFocus();
    void LostFocus();
    // KeyCode: Windows virtual-key code (37 left, 38 up, 39 right, 40 down, 13 Enter, ...).
    // Shift: 1 Shift, 2 Ctrl, 4 Alt. Set KeyCode to 0 to stop the surface handling the key.
    void KeyDown(short& KeyCode, short& Shift);
    // KeyAscii: the character typed; set it to 0 to swallow it.
    void KeyPress(short& KeyAscii);
    void KeyUp(short& KeyCode, short& Shift);
    // Button: 1 left, 2 right, 4 middle (MouseMove: the buttons held). x, y in twips.
    void MouseDown(short& Button, short& Shift, float& x, float& y);
    void MouseMove(short& Button, short& Shift, float& x, float& y);
    void MouseUp(short& Button, short& Shift, float& x, float& y);
    void SelChange();
    void RowColChange();
    void EnterCell();
    void LeaveCell();
    void Scroll();
    void Compare(int Row1, int Row2, short& Cmp);
    // Around the moves of the current cell and the selection that the surface makes itself
    // for a mouse press or a key (after MouseDown or KeyDown has been raised): the cell
    // notifications in between come from the user's own move.
    void UserMoveBegins();
    void UserMoveEnds();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class GridSurfacePrivate;
    std::unique_ptr<GridSurfacePrivate> d_;
};

} // namespace tamsel::grid
