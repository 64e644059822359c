#pragma once
// VantrelGrid: the editable data grid a host places on its window.
//
// The class is the control's public surface only (its face): each member forwards to the core
// (core/) or to the subsystem that implements it (binding/, editing/, sheet/, export/,
// dialogs/), all of which work on the control's ControlParts (state record, child controls,
// host services, the control's widget) and raise the control's events through the core's
// HostEvents, which this class turns into its signals. Members are kept in marked sections, one
// per subsystem, so that each subsystem adds its own with small edits.
//
// Units: positions and sizes are twips. Errors: no member throws. A failure a member reports
// is shown in a warning box (through the host services); a failure a member passes to its
// caller is kept as LastError() and raised as ErrorPassed.

#include "core/GridEnums.h"

#include <QDate>
#include <QFont>
#include <QString>
#include <QWidget>

#include <memory>

namespace tamsel {

struct ControlParts;
class HostEvents;
class PropertyBag;

namespace host {
class HostServices;
}
namespace editing {
class InPlaceEditing;
}

class VantrelGrid : public QWidget {
    Q_OBJECT

    // ==== Properties: column model ==========================================================
    Q_PROPERTY(int Cols READ Cols WRITE SetCols)
    Q_PROPERTY(bool AllowUpdate READ AllowUpdate WRITE SetAllowUpdate)
    // ==== Properties: control core (further Q_PROPERTY lines here) ============================
    // Grid settings (persisted; an assignment reports the change).
    Q_PROPERTY(tamsel::BorderStyleConst BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(tamsel::AppearanceStyleConst Appearance READ Appearance WRITE SetAppearance)
    Q_PROPERTY(tamsel::ScrollBarsConst ScrollBars READ ScrollBars WRITE SetScrollBars)
    Q_PROPERTY(tamsel::AllowResizeConst AllowUserResizing READ AllowUserResizing WRITE SetAllowUserResizing)
    Q_PROPERTY(tamsel::FocusRectConst FocusRect READ FocusRect WRITE SetFocusRect)
    Q_PROPERTY(tamsel::GridLineConst GridLines READ GridLines WRITE SetGridLines)
    Q_PROPERTY(tamsel::GridLineConst GridLinesFixed READ GridLinesFixed WRITE SetGridLinesFixed)
    Q_PROPERTY(short GridLineWidth READ GridLineWidth WRITE SetGridLineWidth)
    Q_PROPERTY(short GridLineWidthFixed READ GridLineWidthFixed WRITE SetGridLineWidthFixed)
    Q_PROPERTY(unsigned int GridColor READ GridColor WRITE SetGridColor)
    Q_PROPERTY(unsigned int GridColorFixed READ GridColorFixed WRITE SetGridColorFixed)
    Q_PROPERTY(unsigned int BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(unsigned int BackColorFixed READ BackColorFixed WRITE SetBackColorFixed)
    Q_PROPERTY(unsigned int BackColorSel READ BackColorSel WRITE SetBackColorSel)
    Q_PROPERTY(unsigned int ForeColor READ ForeColor WRITE SetForeColor)
    Q_PROPERTY(unsigned int ForeColorFixed READ ForeColorFixed WRITE SetForeColorFixed)
    Q_PROPERTY(unsigned int ForeColorSel READ ForeColorSel WRITE SetForeColorSel)
    Q_PROPERTY(bool Redraw READ Redraw WRITE SetRedraw)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont)
    Q_PROPERTY(QFont FontFixed READ FontFixed WRITE SetFontFixed)
    // Position and cell formats (run time only: kept out of the designer).
    Q_PROPERTY(int Row READ Row WRITE SetRow DESIGNABLE false)
    Q_PROPERTY(int Col READ Col WRITE SetCol DESIGNABLE false)
    Q_PROPERTY(int Rowsel READ Rowsel WRITE SetRowsel DESIGNABLE false)
    Q_PROPERTY(int Colsel READ Colsel WRITE SetColsel DESIGNABLE false)
    Q_PROPERTY(unsigned int CellBackColor READ CellBackColor WRITE SetCellBackColor DESIGNABLE false)
    Q_PROPERTY(unsigned int CellForeColor READ CellForeColor WRITE SetCellForeColor DESIGNABLE false)
    Q_PROPERTY(short CellAlignment READ CellAlignment WRITE SetCellAlignment DESIGNABLE false)
    Q_PROPERTY(int CellHeight READ CellHeight)
    Q_PROPERTY(int CellLeft READ CellLeft)
    Q_PROPERTY(int CellTop READ CellTop)
    Q_PROPERTY(int CellWidth READ CellWidth)
    Q_PROPERTY(int MouseRow READ MouseRow)
    Q_PROPERTY(int MouseCol READ MouseCol)
    Q_PROPERTY(short LeftCol READ LeftCol WRITE SetLeftCol DESIGNABLE false)
    Q_PROPERTY(int TopRow READ TopRow WRITE SetTopRow DESIGNABLE false)
    Q_PROPERTY(QString Clip READ Clip WRITE SetClip DESIGNABLE false)
    // The date picker's calendar (the five colours persisted; the limits reported, not saved).
    Q_PROPERTY(unsigned int CalendarBackColor READ CalendarBackColor WRITE SetCalendarBackColor)
    Q_PROPERTY(unsigned int CalendarForeColor READ CalendarForeColor WRITE SetCalendarForeColor)
    Q_PROPERTY(unsigned int CalendarTitleBackColor READ CalendarTitleBackColor WRITE SetCalendarTitleBackColor)
    Q_PROPERTY(unsigned int CalendarTitleForeColor READ CalendarTitleForeColor WRITE SetCalendarTitleForeColor)
    Q_PROPERTY(unsigned int CalendarTrailingForeColor READ CalendarTrailingForeColor WRITE SetCalendarTrailingForeColor)
    Q_PROPERTY(QDate CalendarMaxDate READ CalendarMaxDate WRITE SetCalendarMaxDate)
    Q_PROPERTY(QDate CalendarMinDate READ CalendarMinDate WRITE SetCalendarMinDate)
    // Members with their own behaviour.
    Q_PROPERTY(tamsel::MousePointerConst MousePointer READ MousePointer WRITE SetMousePointer)
    Q_PROPERTY(bool RightToLeft READ RightToLeft WRITE SetRightToLeft)
    Q_PROPERTY(int Rows READ Rows WRITE SetRows)
    Q_PROPERTY(QString Text READ Text WRITE SetText DESIGNABLE false)
    Q_PROPERTY(bool AllowAddNew READ AllowAddNew WRITE SetAllowAddNew)
    Q_PROPERTY(bool AllowDelete READ AllowDelete WRITE SetAllowDelete)
    Q_PROPERTY(bool AllowSort READ AllowSort WRITE SetAllowSort)
    Q_PROPERTY(QString Tag READ Tag WRITE SetTag)
    Q_PROPERTY(tamsel::RowColorOption GridRowColor READ GridRowColor WRITE SetGridRowColor)
    Q_PROPERTY(short RowColor READ RowColor WRITE SetRowColor DESIGNABLE false)
    Q_PROPERTY(bool IsBoundGrid READ IsBoundGrid)
    Q_PROPERTY(bool IsRecordSave READ IsRecordSave)

public:
    // Creation runs the creation steps and then the initialisation of a newly placed control
    // (InitProperties); a host that restores saved settings calls ReadProperties afterwards.
    // Uses the desktop's host services (QtHostServices).
    explicit VantrelGrid(QWidget* parent = nullptr);
    // Uses the given host services from creation on (a ScriptedHost, say).
    explicit VantrelGrid(std::shared_ptr<host::HostServices> hostServices, QWidget* parent = nullptr);
    ~VantrelGrid() override;

    // ==== Host services ======================================================================
    // Installs the services this control uses from now on (message boxes, dialogs, pointer,
    // locale, files, clock, text measuring); nullptr goes back to the desktop's.
    void SetHostServices(std::shared_ptr<host::HostServices> hostServices);
    host::HostServices& HostServices() const;

    // ==== Errors passed to the caller ========================================================
    // The description of the last error a member passed to its caller; each member call that
    // can pass one clears it first.
    QString LastError() const;

    // ==== Lifecycle ==========================================================================
    void ClearGrid();

    // ==== Column model =======================================================================
    int Cols() const;
    void SetCols(int value);
    grdColumnType ColumnType(int New_Col);
    void SetColumnType(int New_Col, grdColumnType value);
    bool ColumnLocked(int ColNumber);
    void SetColumnLocked(int ColNumber, bool value);
    bool ColumnHidden(int ColNumber);
    void SetColumnHidden(int ColNumber, bool value);
    int ColWidth(int New_Col);
    void SetColWidth(int New_Col, int value);
    QString ColHeaderText(int New_Col);
    void SetColHeaderText(int New_Col, const QString& value);
    bool AllowUpdate() const;
    void SetAllowUpdate(bool value);

    // ==== Control core: public properties, persistence, row colours ==========================
    // Grid settings, handed to the grid surface; an assignment reports the change under the
    // property's name. An error of the surface passes to the caller (no report then).
    BorderStyleConst BorderStyle() const;
    void SetBorderStyle(BorderStyleConst value);
    AppearanceStyleConst Appearance() const;
    void SetAppearance(AppearanceStyleConst value);
    ScrollBarsConst ScrollBars() const;
    void SetScrollBars(ScrollBarsConst value);
    AllowResizeConst AllowUserResizing() const;
    void SetAllowUserResizing(AllowResizeConst value);
    FocusRectConst FocusRect() const;
    void SetFocusRect(FocusRectConst value);
    GridLineConst GridLines() const;
    void SetGridLines(GridLineConst value);
    GridLineConst GridLinesFixed() const;
    void SetGridLinesFixed(GridLineConst value);
    short GridLineWidth() const;  // pixels
    void SetGridLineWidth(short value);
    short GridLineWidthFixed() const;
    void SetGridLineWidthFixed(short value);
    // Colours: 0x00BBGGRR, or a system colour (top bit set, index in the low byte).
    unsigned int GridColor() const;
    void SetGridColor(unsigned int value);
    unsigned int GridColorFixed() const;
    void SetGridColorFixed(unsigned int value);
    unsigned int BackColor() const;
    void SetBackColor(unsigned int value);
    unsigned int BackColorFixed() const;
    void SetBackColorFixed(unsigned int value);
    unsigned int BackColorSel() const;
    void SetBackColorSel(unsigned int value);
    unsigned int ForeColor() const;
    void SetForeColor(unsigned int value);
    unsigned int ForeColorFixed() const;
    void SetForeColorFixed(unsigned int value);
    unsigned int ForeColorSel() const;
    void SetForeColorSel(unsigned int value);
    bool Redraw() const;
    void SetRedraw(bool value);
    bool WordWrap() const;
    void SetWordWrap(bool value);
    QFont Font() const;  // the grid's font
    void SetFont(const QFont& value);
    QFont FontFixed() const;
    void SetFontFixed(const QFont& value);

    // Pass-throughs to the grid surface without a report; an error passes to the caller
    // (reads then give 0 or an empty text).
    int Row() const;
    void SetRow(int value);
    int Col() const;
    void SetCol(int value);
    int Rowsel() const;
    void SetRowsel(int value);
    int Colsel() const;
    void SetColsel(int value);
    unsigned int CellBackColor() const;
    void SetCellBackColor(unsigned int value);
    unsigned int CellForeColor() const;
    void SetCellForeColor(unsigned int value);
    // Alignments take GridAlignment values, turned into the surface's alignment codes
    // (GridAlignLeft -> 1 left centre, GridAlignRight -> 7 right centre, GridAlignCenter -> 4
    // centre centre); any other number is handed to the surface as it is. Reads return the
    // surface's code.
    short CellAlignment() const;
    void SetCellAlignment(short value);
    Q_INVOKABLE short ColAlignment(int Index) const;
    Q_INVOKABLE void SetColAlignment(int Index, short value);
    Q_INVOKABLE short ColAlignmentFixed(int Index) const;
    Q_INVOKABLE void SetColAlignmentFixed(int Index, short value);
    Q_INVOKABLE QString TextMatrix(int New_Row, int New_Col) const;
    Q_INVOKABLE void SetTextMatrix(int New_Row, int New_Col, const QString& value);
    Q_INVOKABLE int RowHeight(int Index) const;  // twips
    Q_INVOKABLE void SetRowHeight(int Index, int value);
    Q_INVOKABLE bool RowIsVisible(int Index) const;
    Q_INVOKABLE bool ColIsVisible(int Index) const;
    int CellHeight() const;  // twips, of the current cell
    int CellLeft() const;
    int CellTop() const;
    int CellWidth() const;

    // Pass-throughs inside a handler: an error is shown in a warning box; a failed read gives
    // 0 or an empty text. LeftCol above 32767 reads 0 after an overflow message.
    int MouseRow() const;
    int MouseCol() const;
    Q_INVOKABLE QString TextArray(int Index) const;
    Q_INVOKABLE void SetTextArray(int Index, const QString& value);
    short LeftCol() const;
    void SetLeftCol(short value);
    int TopRow() const;
    void SetTopRow(int value);
    QString Clip() const;
    void SetClip(const QString& value);

    // The date picker's calendar colours (an assignment reports the change) and its limits
    // (a limit the picker refuses is shown in a warning box and the old one stays; an
    // accepted one reports the change).
    unsigned int CalendarBackColor() const;
    void SetCalendarBackColor(unsigned int value);
    unsigned int CalendarForeColor() const;
    void SetCalendarForeColor(unsigned int value);
    unsigned int CalendarTitleBackColor() const;
    void SetCalendarTitleBackColor(unsigned int value);
    unsigned int CalendarTitleForeColor() const;
    void SetCalendarTitleForeColor(unsigned int value);
    unsigned int CalendarTrailingForeColor() const;
    void SetCalendarTrailingForeColor(unsigned int value);
    QDate CalendarMaxDate() const;
    void SetCalendarMaxDate(const QDate& value);
    QDate CalendarMinDate() const;
    void SetCalendarMinDate(const QDate& value);

    // Set on the grid, the combo list (16-bit) and the date picker, in this order; reported.
    MousePointerConst MousePointer() const;
    void SetMousePointer(MousePointerConst value);
    // Set on the grid, the combo list and the text boxes of the three editors, not on the date
    // picker; reported.
    bool RightToLeft() const;
    void SetRightToLeft(bool value);
    // Sets the grid's Rows, then one fixed row and one fixed column; reported. Nothing is
    // repainted: new rows get their colours at the next painting.
    int Rows() const;
    void SetRows(int value);
    // The current cell's text; an assignment reports "Text" (which is not persisted).
    QString Text() const;
    void SetText(const QString& value);
    // Stored flags and text, reported on assignment; each flag is tested by its operation.
    bool AllowAddNew() const;
    void SetAllowAddNew(bool value);
    bool AllowDelete() const;
    void SetAllowDelete(bool value);
    bool AllowSort() const;
    void SetAllowSort(bool value);
    QString Tag() const;
    void SetTag(const QString& value);
    // Row colour scheme: both assignments store the value in both, repaint and report.
    RowColorOption GridRowColor() const;
    void SetGridRowColor(RowColorOption value);
    short RowColor() const;
    void SetRowColor(short value);
    bool IsBoundGrid() const;
    bool IsRecordSave() const;
    // Closes an open editor (its text goes into its cell), then repaints the grid.
    Q_INVOKABLE void Refresh();

    // Saving the settings with the host's window. InitProperties gives a newly placed control
    // its stored defaults (creation has run it already); ReadProperties applies saved settings straight to the grid and the
    // date picker (nothing reported or repainted) and returns false, with the error passed to
    // the caller, when a value is refused, leaving the later settings unapplied;
    // WriteProperties stores every setting that differs from its default.
    void InitProperties();
    bool ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    // ==== Binding ============================================================================
    // Loads a whole table (editable), the result of an SQL statement (editable) or a read-only,
    // sortable query of a database file; failures are shown in warning boxes. A database
    // server's connection string ("Provider=PostgreSQL;..." or "postgresql://...") may stand
    // in place of the file.
    void LoadGridFromTable(const QString& mdbDataFile, const QString& mdbTable);
    void LoadGridFromSQL(const QString& mdbDataFile, const QString& strSql);
    void LoadGridByQuery(const QString& mdbDataFile, const QString& strSql);
    // Reopens the last loaded data after a failure and refills the grid.
    void LoadGridAfterErr();
    // Asks the user for an Access database file; the full path, or empty when cancelled.
    QString OpenNewFile();
    // Asks the user for a table or view of the file (frmTables); its name, or empty.
    QString GetNewTable(const QString& TheDataFile);

    // ---- What the last load did (host's view of failures) ----
    // True after a load method that opened its data (a failure of the fill alone is reported
    // in its box but keeps it true); false before the first load and after one that stopped.
    // Every box a load shows also reaches LastError and ErrorPassed; when the provider
    // refused, its own reason follows the box's text on a line of its own.
    bool LoadOk() const;

    // ---- Rows of a streamed load, without waiting for them ----
    // RowsPresent: the rows the grid holds now, the header row included (Rows waits for a
    // streamed load's rest first). RowsComplete: false while a load is still reading records
    // into the grid, true otherwise.
    int RowsPresent() const;
    bool RowsComplete() const;

    // ---- Record editing and navigation (bound grid) ----
    // AddNewRecord opens a new row and a pending record; SaveRecord writes it to the file,
    // CancelSaveRecord drops it; DeleteRecord deletes the current record after asking.
    // CommitPendingEdit writes the edited cell (PendingRow, PendingCol) of an existing record.
    // The moves save a pending new record first and stay on it when that save fails.
    void AddNewRecord();
    void SaveRecord();
    void CancelSaveRecord();
    void DeleteRecord();
    void CommitPendingEdit();
    void FirstRecord();
    void PreviousRecord();
    void NextRecord();
    void LastRecord();

    // ==== Editing ============================================================================

    // ---- Combo lists ----
    // The distinct values of SourceField in SourceTable (a table of the loaded file) become
    // the items of column ComboCol, which becomes a combo column. When DistenationField is the
    // field of another grid column, a pick is a lookup: the matching DistenationField value is
    // written into that column and into the record at once, and that column is edited only
    // through the list. With ComboCol's own field the column is a plain list.
    void BindDataCombo(int ComboCol, const QString& SourceTable, const QString& SourceField,
                       const QString& DistenationField);
    // A fixed list of items separated by "/" for column ComboCol; a trailing "/" is removed,
    // from the caller's ComboList too. A list without "/" is asked about.
    void ComboItemsList(int ComboCol, QString& ComboList);
    void ComboItemsList(int ComboCol, const QString& ComboList);
    // Empties the combo editor's list until it opens again (the column keeps its items).
    void ClearComboBox(int NewCol);
    // Items in the combo editor's list now; NewCol is not used.
    short ComboListCount(int NewCol);

    // ==== Sheet operations, saving, dialogs ==================================================
    // Fits every data column to its widest text, header included (progress in the bar);
    // failures are shown in a warning box.
    void ResizeGridColumns();
    // ---- Row operations (sheet/) ----
    // AddNewRow appends an empty row and makes it current (both modes); InsertRow opens an
    // empty row at the current row of an unbound sheet, DeleteRow removes it (both refused on a
    // bound grid with a message); DeleteOneRow removes the current row in either mode. An
    // unbound sheet keeps its empty entry row at the end. InsertRow passes a failure to the
    // caller; the others show it in a warning box.
    void AddNewRow();
    void InsertRow();
    void DeleteRow();
    void DeleteOneRow();
    // Shows the About dialog (frmAbout) modally; returns when it is closed.
    Q_INVOKABLE void AboutBox();

    // ==== Saving the sheet (export/) ==========================================================
    // Asks where and how through the save dialog (frmSaveFile), then writes the unbound sheet as
    // a table of a new Access file or as an HTML file; failures are shown in warning boxes.
    Q_INVOKABLE void SaveGrid();

    // ==== Internal ===========================================================================
    // The control's parts, for the library's own subsystems and for tests; not for hosts.
    ControlParts& Parts() const { return *parts_; }

signals:
    // A persisted setting changed (name = the property's name); the host saves its settings.
    void PropertyChanged(const QString& name);
    // A member passed an error to its caller (see LastError).
    void ErrorPassed(const QString& Description);
    // ==== Events raised to the host ==========================================================
    // In the order of the control's event interface. In/out parameters are references: a value
    // the host's handler sets (KeyAscii = 0, Cmp) goes back to the grid, so connect handlers
    // directly (the default for a host on the user-interface thread). Positions are twips.
    void Click();
    void Compare(int Row1, int Row2, short& Cmp);
    void DblClick();
    void EnterCell();
    void KeyDown(short& KeyCode, short& Shift);
    void KeyPress(short& KeyAscii);
    void KeyUp(short& KeyCode, short& Shift);
    void LeaveCell();
    // Button: 1 left, 2 right, 4 middle; Shift: 1 Shift, 2 Ctrl, 4 Alt.
    void MouseDown(short& Button, short& Shift, float& X, float& y);
    void MouseMove(short& Button, short& Shift, float& X, float& y);
    void MouseUp(short& Button, short& Shift, float& X, float& y);
    void RowColChange();
    void Scroll();
    void SelChange();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Create(std::shared_ptr<host::HostServices> hostServices);
    // ---- Editing: connects the relayed events, the combo list and the date editor.
    void ConnectSurfaceNotifications();
    // The sheet's seams and signal connections (row operations, refill, header sort menu).
    void WireSheet();

    std::unique_ptr<HostEvents> events_;  // declared first: the parts raise events through it
    std::unique_ptr<ControlParts> parts_;
    // Ends before the parts it works on (members go in reverse order).
    std::unique_ptr<editing::InPlaceEditing> editing_;
};

} // namespace tamsel
