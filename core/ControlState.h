#pragma once
// The state record of one grid control: every field with its value at creation. Every
// subsystem (binding/, editing/, sheet/, export/ and the control core) reads and writes these
// fields; none of them holds control state of its own.
//
// Conventions: Booleans false, numbers 0, texts empty, tables empty unless noted. Values that
// the creation steps set are marked "set at creation" and hold here the value creation gives
// them. 16-bit fields are short, 32-bit fields int.

#include "core/GridEnums.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace tamsel::data {
class Connection;
class Recordset;
}

namespace tamsel {

struct ControlState {
    // ---- Data source and records --------------------------------------------------------
    // The only holders of the provider objects a load leaves open; CloseDataSource closes and
    // releases both, which closes the file.
    std::shared_ptr<data::Connection> Connection;  // opened by the last load, or none
    std::shared_ptr<data::Recordset> Recordset;    // the records a bound grid shows, or none
    QString ConnectionString;  // connection string of the loaded file (a query load: the
                               // provider's, which leaves out a password)
    QString ReopenConnectionString;  // the text the last load opened, its password included,
                                     // to reopen it: held in memory only, never saved or shown
    QString SourceSql;         // statement of the loaded data, reused to reopen
    bool IsBound = false;      // the grid shows a recordset (public IsBoundGrid)
    int ProviderReadOnly = 0;  // 1 while the data came from a read-only query load
    bool LoadOk = false;       // true from the start of a load until it reports a failure
    bool QuietReload = false;  // set at creation; the next load returns silently once
    bool RecordDirty = false;  // set at creation; a record added by AddNewRecord is pending
    bool SaveFailed = false;   // the last SaveRecord failed
    bool RecordSaved = false;  // public IsRecordSave
    QVariant SavedBookmark;    // bookmark taken by AddNewRecord
    bool RecordDeleted = false;
    int AddedRowIndex = 0;     // row last appended by AddNewRow

    // ---- Environment --------------------------------------------------------------------
    // Set at creation: the system default locale's short-date pattern, as the locale gives it
    // (the date picker's custom format). Dates written into records or files use
    // host::WithFourDigitYear(DateFormat), so that no century is lost.
    QString DateFormat;
    int ScrollBarWidth = 0;    // set at creation: vertical scroll bar width in twips
    QString OpenedFileName;    // file name (no folder) of the last file OpenNewFile picked

    // ---- Column model -------------------------------------------------------------------
    int DataColCount = 0;      // set at creation; data columns 1..DataColCount
    // The seven per-column tables, indexes 0..DataColCount of the last Cols assignment
    // (index 0 unused); absent (empty) until the first one.
    std::vector<int> ColTypes;               // grdColumnType values (any number may be stored)
    std::vector<bool> ColLocked;
    std::vector<QString> ComboItems;
    std::vector<QString> ComboDestFields;
    std::vector<QString> ComboSourceFields;
    std::vector<QString> ComboSourceTables;
    std::vector<bool> ComboLookupFlags;
    // Field-class lists of a bound grid: column numbers joined by ";" and the same split.
    QString BoolFieldList;
    QStringList BoolFields;
    QString DateFieldList;
    QStringList DateFields;
    QString UpdatableFieldList;
    QStringList UpdatableFields;
    // The seven per-column tables always have one size: they are sized together, only by the
    // column model, and written element by element elsewhere.
    bool ColumnTablesAgree() const
    {
        const std::size_t size = ColTypes.size();
        return ColLocked.size() == size && ComboItems.size() == size && ComboDestFields.size() == size &&
               ComboSourceFields.size() == size && ComboSourceTables.size() == size &&
               ComboLookupFlags.size() == size;
    }
    bool RestoreWidthPending = true;  // set at creation; until the first ColumnHidden capture
    short RestoreWidth = 0;           // twips a shown column gets back

    // ---- Stored properties and row colours ----------------------------------------------
    // Creation leaves these at the record's defaults; the property initialisation of a newly
    // placed control (or the read of saved settings) then sets them.
    RowColorOption GridRowColor = WhiteWhite;
    short RowColor = 0;
    bool AllowAddNew = false;
    bool AllowDelete = false;
    bool AllowSort = false;
    bool AllowUpdate = false;
    QString Tag;

    // ---- In-place editing ---------------------------------------------------------------
    bool CellClickEditing = true;  // set at creation; a click may start an edit
    int EditRow = 0;               // the cell an edit started on
    int EditCol = 0;
    int PendingRow = 0;            // the cell whose edit awaits write-back
    int PendingCol = 0;
    QString OldCellValue;          // cell text before and after the edit
    QString NewCellValue;
    bool OldCellValueTaken = false; // OldCellValue is the current cell's stored text, taken by
                                    // an earlier edit of the same visit (kept until it moves)
    int MarkedRow = 0;             // the row ShowRowMarker marked last (kNoMarkedRow: its row went), and the row
    int MarkedRowsPresent = 0;     // count then (0: unknown, the next marking looks at every row)
    bool SavingLeftRecord = false; // a pending new record is being saved as its row is left
    bool CellMoveByUser = false;   // the current cell is moving by the user's mouse or keys
    QString ClickedCellText;       // cell text when the edit started
    int NewRowIndex = 0;           // row just appended
    bool TextEditorShown = false;
    bool ComboEditorShown = false;
    bool DateEditorShown = false;
    bool EditorEscPressed = false; // set at creation
    bool EditorKeyActive = false;  // set at creation
    int SavedScrollBars = 0;       // the surface's ScrollBars while a panel is placed
    bool ComboPickCommits = false; // a pick in the combo list commits at once
    int LookupCol = 0;             // the last lookup binding: the column it fills...
    QString LookupFieldName;       // ...and its source field

    // ---- Sorting and saving -------------------------------------------------------------
    QString SortField;
    QString SortCriteria;
    QString SortDirection;
    short SortMenuCol = 0;         // column under the mouse when the sort menu opened
    bool SaveOk = false;           // outcome of the last save to a database file
};

// Sets CellMoveByUser for the life of a scope (the user's move, or a load's own moves made
// while a user's move is under way) and gives the earlier value back at its end.
class CellMoveScope {
public:
    CellMoveScope(ControlState& state, bool byUser) : state_(state), before_(state.CellMoveByUser)
    {
        state_.CellMoveByUser = byUser;
    }
    ~CellMoveScope() { state_.CellMoveByUser = before_; }
    CellMoveScope(const CellMoveScope&) = delete;
    CellMoveScope& operator=(const CellMoveScope&) = delete;

private:
    ControlState& state_;
    bool before_;
};

} // namespace tamsel
