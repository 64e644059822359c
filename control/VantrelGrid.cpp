/*
 * Builds the grid control, joins its subsystems and offers their work to the host as public
 * members. The state lives in one ControlParts object: the constructor fills it, callbacks stored
 * in it let the subsystems reach each other, and most public members pass it to a free function or
 * a short-lived ColumnModel inside an error boundary. Events travel the other way, from the
 * subsystems through HostEvents to the control's Qt signals. Creation order matters: child
 * controls, settings, notifications, sheet callbacks, and in-place editing last.
 */
#include "control/VantrelGrid.h"

#include "binding/FileChooser.h"
#include "binding/GridFill.h"
#include "binding/Loader.h"
#include "binding/RecordEditing.h"
#include "binding/TableChooser.h"
#include "dialogs/AboutDialog.h"
#include "editing/ComboLists.h"
#include "editing/DateEditor.h"
#include "editing/EditCommit.h"
#include "editing/GridEvents.h"
#include "editing/InPlaceEditing.h"
#include "export/SaveGrid.h"
#include "core/Boundary.h"
#include "core/ColumnModel.h"
#include "core/ControlParts.h"
#include "core/HostEvents.h"
#include "core/Lifecycle.h"
#include "core/Persistence.h"
#include "platform/grid/GridSurface.h"
#include "platform/host/QtHostServices.h"
#include "sheet/ColumnAutoSize.h"
#include "sheet/HeaderSort.h"
#include "sheet/RowOperations.h"

namespace tamsel {

namespace {

// The control's side of the core's host events: each one is the control's signal of the same
// name, emitted with the raiser's own arguments (references stay references).
class HostEventSignals final : public HostEvents {
public:
    // Runs from the initialiser list of VantrelGrid, while the control is still being built. It
    // may store the reference but must not use the control yet.
    explicit HostEventSignals(VantrelGrid& control) : control_(control) {}

    void PropertyChanged(const QString& name) override { emit control_.PropertyChanged(name); }
    void ErrorPassed(const QString& Description) override { emit control_.ErrorPassed(Description); }
    void Click() override { emit control_.Click(); }
    // The answer comes back through Cmp: a directly connected slot writes it, and the raiser reads
    // it once emit returns. With no slot connected Cmp keeps the raiser's own value, so the raiser
    // has to set it beforehand.
    void Compare(int Row1, int Row2, short& Cmp) override { emit control_.Compare(Row1, Row2, Cmp); }
    void DblClick() override { emit control_.DblClick(); }
    void EnterCell() override { emit control_.EnterCell(); }
    // A directly connected slot can change the key for the raiser by writing to the reference.
    // Several such slots run in the order they were connected, each seeing what the one before it
    // wrote.
    void KeyDown(short& KeyCode, short& Shift) override { emit control_.KeyDown(KeyCode, Shift); }
    void KeyPress(short& KeyAscii) override { emit control_.KeyPress(KeyAscii); }
    void KeyUp(short& KeyCode, short& Shift) override { emit control_.KeyUp(KeyCode, Shift); }
    void LeaveCell() override { emit control_.LeaveCell(); }
    void MouseDown(short& Button, short& Shift, float& X, float& y) override
    {
        emit control_.MouseDown(Button, Shift, X, y);
    }
    void MouseMove(short& Button, short& Shift, float& X, float& y) override
    {
        emit control_.MouseMove(Button, Shift, X, y);
    }
    void MouseUp(short& Button, short& Shift, float& X, float& y) override
    {
        emit control_.MouseUp(Button, Shift, X, y);
    }
    void RowColChange() override { emit control_.RowColChange(); }
    void Scroll() override { emit control_.Scroll(); }
    void SelChange() override { emit control_.SelChange(); }

private:
    // The control owns this object through events_, so the reference does not outlive the control.
    VantrelGrid& control_;
};

} // namespace

// ==== Creation and destruction ==============================================================

VantrelGrid::VantrelGrid(QWidget* parent) : VantrelGrid(nullptr, parent) {}

// The ControlParts constructor is given *events_, so events_ has to exist first. Members are
// initialised in the order the class declares them, whatever this list says, so events_ must stay
// declared ahead of parts_.
VantrelGrid::VantrelGrid(std::shared_ptr<host::HostServices> hostServices, QWidget* parent)
    : QWidget(parent), events_(std::make_unique<HostEventSignals>(*this)),
      parts_(std::make_unique<ControlParts>(*this, *events_))
{
    Create(std::move(hostServices));
}

void VantrelGrid::Create(std::shared_ptr<host::HostServices> hostServices)
{
    // The host services are set before any child control is created, so the steps below find them
    // in place. A null pointer, which is what the one-argument constructor passes, selects
    // QtHostServices.
    parts_->hostServices = hostServices ? std::move(hostServices) : std::make_shared<host::QtHostServices>();
    AtBoundaryVoid(*parts_, [&] {
        // Has to come first, as the later steps work on the windows made here. A step that throws
        // skips the rest of this block.
        CreateChildControls(*parts_);
        InitializeControl(*parts_);
        // A new control starts as a newly placed one; a host with saved settings then calls
        // ReadProperties, which overrides these.
        InitialiseSettings(*parts_);
        // Connected after the settings are applied, so notifications caused by the initial values
        // do not reach these handlers.
        ConnectSurfaceNotifications();
    });
    WireSheet();
    // Last, so that the editors' handlers of a notification run after the other subsystems'
    // (a right-button press raises MouseDown after the sort menu).
    AtBoundaryVoid(*parts_, [&] { editing_ = std::make_unique<editing::InPlaceEditing>(*parts_); });
}

// ---- Sheet: the row operations record editing reuses, the loader's refill, the sort menu ----
void VantrelGrid::WireSheet()
{
    // The lambdas capture this reference, which stands for the ControlParts object itself, so they
    // stay valid after the method returns. They are stored in that same object.
    ControlParts& parts = *parts_;
    // The callbacks name the subsystem functions and not the public members, so they open no
    // boundary of their own. An error that leaves one goes to whoever invoked it.
    parts.addNewRow = [&parts] { sheet::AddNewRow(parts); };
    parts.deleteOneRow = [&parts] { sheet::DeleteOneRow(parts); };
    parts.refillGrid = [&parts] { binding::RefillGrid(parts); };
    // The sort menu attaches to the surface, so it is skipped when there is none. The callbacks
    // above are set in either case.
    if (parts.flxGrid)
        sheet::ConnectHeaderSortMenu(parts);
}

// TerminateControl has to run in the body, while parts_ and the child windows still exist. The
// members go after the body, and the QWidget base deletes the children after that. findChildren
// searches the whole tree, so nested children are silenced too.
VantrelGrid::~VantrelGrid()
{
    AtBoundaryVoid(*parts_, [&] { TerminateControl(*parts_); });
    // The child controls are destroyed after the parts their handlers work on: from here on
    // they notify nobody.
    for (QObject* child : findChildren<QObject*>())
        child->blockSignals(true);
}

// Draws nothing itself: it applies the layout rule, as resizeEvent does. The rule runs on every
// paint of the control, so it has to stay cheap and must not keep causing new paints.
void VantrelGrid::paintEvent(QPaintEvent*)
{
    AtBoundaryVoid(*parts_, [&] { ApplyLayoutRule(*parts_); });
}

void VantrelGrid::resizeEvent(QResizeEvent*)
{
    AtBoundaryVoid(*parts_, [&] { ApplyLayoutRule(*parts_); });
}

// ==== Editing: the surface's notifications and the events raised to the host (editing/) ======

void VantrelGrid::ConnectSurfaceNotifications()
{
    ControlParts& parts = *parts_;
    editing::ConnectGridEvents(parts);
    editing::ConnectComboList(parts, [&parts] { editing::ComboListSelected(parts); });
    editing::ConnectDateEditor(parts, [&parts] { editing::CommitDateEdit(parts); });
    // What the editors hand over and what the others ask of them.
    parts.closeEditors = [&parts] { editing::CloseEditors(parts); };
    // The editors reach the record code through these callbacks. They end in the same binding
    // functions as the public CommitPendingEdit and SaveRecord, so a change there affects both
    // routes.
    parts.commitPendingEdit = [&parts] { binding::CommitPendingEdit(parts); };
    parts.saveRecord = [&parts] { binding::SaveRecord(parts); };
}

// ---- Combo lists ----

void VantrelGrid::BindDataCombo(int ComboCol, const QString& SourceTable, const QString& SourceField,
                                const QString& DistenationField)
{
    AtBoundaryVoid(*parts_, [&] { editing::BindDataCombo(*parts_, ComboCol, SourceTable, SourceField, DistenationField); });
}

// Takes the list by non-const reference and hands the caller's own string on, so whatever the
// editing code writes to it is seen by the caller.
void VantrelGrid::ComboItemsList(int ComboCol, QString& ComboList)
{
    AtBoundaryVoid(*parts_, [&] { editing::ComboItemsList(*parts_, ComboCol, ComboList); });
}

void VantrelGrid::ComboItemsList(int ComboCol, const QString& ComboList)
{
    // The copy also picks the overload: a non-const string selects the one above. Passing
    // ComboList itself would call this same method again without end. Changes made to the copy are
    // dropped.
    QString list = ComboList;
    ComboItemsList(ComboCol, list);
}

void VantrelGrid::ClearComboBox(int NewCol)
{
    AtBoundaryVoid(*parts_, [&] { editing::ClearComboBox(*parts_, NewCol); });
}

short VantrelGrid::ComboListCount(int NewCol)
{
    return AtBoundary(*parts_, [&] { return editing::ComboListCount(*parts_, NewCol); }, short{0});
}

// ==== Host services =========================================================================

void VantrelGrid::SetHostServices(std::shared_ptr<host::HostServices> hostServices)
{
    // Same null rule as in Create. The control gives up its share of the previous object here,
    // which may destroy it, so a reference to it kept elsewhere must not be used afterwards.
    parts_->hostServices = hostServices ? std::move(hostServices) : std::make_shared<host::QtHostServices>();
}

host::HostServices& VantrelGrid::HostServices() const
{
    return parts_->Host();
}

// ==== Errors passed to the caller ===========================================================

QString VantrelGrid::LastError() const
{
    return parts_->lastError;
}

// ==== Lifecycle =============================================================================

void VantrelGrid::ClearGrid()
{
    // The qualifier is needed: inside the class the bare name finds this member, which takes no
    // arguments.
    AtBoundaryVoid(*parts_, [&] { tamsel::ClearGrid(*parts_); });
}

// ==== Column model ==========================================================================

int VantrelGrid::Cols() const
{
    return AtBoundary(*parts_, [&] { return parts_->flxGrid->Cols(); });
}

void VantrelGrid::SetCols(int value)
{
    // Cols reads the surface directly, but an assignment goes through ColumnModel. The model is
    // built for this one call and then discarded, so whatever has to last must be kept in
    // ControlParts.
    AtBoundaryVoid(*parts_, [&] { ColumnModel(*parts_).AssignCols(value); });
}

grdColumnType VantrelGrid::ColumnType(int New_Col)
{
    // The model's result is cast to the public enum without a check, and colTextBox is the
    // fallback type.
    return AtBoundary(*parts_, [&] { return static_cast<grdColumnType>(ColumnModel(*parts_).ColumnType(New_Col)); },
                      colTextBox);
}

void VantrelGrid::SetColumnType(int New_Col, grdColumnType value)
{
    AtBoundaryVoid(*parts_, [&] { ColumnModel(*parts_).AssignColumnType(New_Col, value); });
}

bool VantrelGrid::ColumnLocked(int ColNumber)
{
    return AtBoundary(*parts_, [&] { return ColumnModel(*parts_).ColumnLocked(ColNumber); }, false);
}

void VantrelGrid::SetColumnLocked(int ColNumber, bool value)
{
    AtBoundaryVoid(*parts_, [&] { ColumnModel(*parts_).AssignColumnLocked(ColNumber, value); });
}

bool VantrelGrid::ColumnHidden(int ColNumber)
{
    return AtBoundary(*parts_, [&] { return ColumnModel(*parts_).ColumnHidden(ColNumber); }, false);
}

void VantrelGrid::SetColumnHidden(int ColNumber, bool value)
{
    AtBoundaryVoid(*parts_, [&] { ColumnModel(*parts_).AssignColumnHidden(ColNumber, value); });
}

int VantrelGrid::ColWidth(int New_Col)
{
    return AtBoundary(*parts_, [&] { return ColumnModel(*parts_).ColWidth(New_Col); }, 0);
}

void VantrelGrid::SetColWidth(int New_Col, int value)
{
    AtBoundaryVoid(*parts_, [&] { ColumnModel(*parts_).AssignColWidth(New_Col, value); });
}

QString VantrelGrid::ColHeaderText(int New_Col)
{
    return AtBoundary(*parts_, [&] { return ColumnModel(*parts_).ColHeaderText(New_Col); });
}

void VantrelGrid::SetColHeaderText(int New_Col, const QString& value)
{
    AtBoundaryVoid(*parts_, [&] { ColumnModel(*parts_).AssignColHeaderText(New_Col, value); });
}

bool VantrelGrid::AllowUpdate() const
{
    return parts_->state.AllowUpdate;
}

void VantrelGrid::SetAllowUpdate(bool value)
{
    AtBoundaryVoid(*parts_, [&] { ColumnModel(*parts_).AssignAllowUpdate(value); });
}

// ==== Binding: loading, choosing the file and the table (binding/) ===========================

void VantrelGrid::LoadGridFromTable(const QString& mdbDataFile, const QString& mdbTable)
{
    AtBoundaryVoid(*parts_, [&] { binding::LoadGridFromTable(*parts_, mdbDataFile, mdbTable); });
}

void VantrelGrid::LoadGridFromSQL(const QString& mdbDataFile, const QString& strSql)
{
    AtBoundaryVoid(*parts_, [&] { binding::LoadGridFromSQL(*parts_, mdbDataFile, strSql); });
}

void VantrelGrid::LoadGridByQuery(const QString& mdbDataFile, const QString& strSql)
{
    AtBoundaryVoid(*parts_, [&] { binding::LoadGridByQuery(*parts_, mdbDataFile, strSql); });
}

void VantrelGrid::LoadGridAfterErr()
{
    AtBoundaryVoid(*parts_, [&] { binding::LoadGridAfterErr(*parts_); });
}

// ---- What the last load did -----------------------------------------------------------------

bool VantrelGrid::LoadOk() const
{
    return parts_->state.LoadOk;
}

// ---- Rows of a streamed load ----
int VantrelGrid::RowsPresent() const
{
    // Gives 0 without a surface. While RowsComplete is false, a host should take this count as
    // provisional.
    return parts_->flxGrid ? parts_->flxGrid->RowsPresent() : 0;
}

bool VantrelGrid::RowsComplete() const
{
    // A row feed still attached to the surface means the load is in progress. No surface counts as
    // complete, so a host waiting for true does not wait forever.
    return !parts_->flxGrid || parts_->flxGrid->CurrentRowFeed() == nullptr;
}

QString VantrelGrid::OpenNewFile()
{
    return AtBoundary(*parts_, [&] { return binding::OpenNewFile(*parts_); });
}

QString VantrelGrid::GetNewTable(const QString& TheDataFile)
{
    return AtBoundary(*parts_, [&] { return binding::GetNewTable(*parts_, TheDataFile); });
}

// ---- Record editing and navigation (binding/) ----

void VantrelGrid::AddNewRecord()
{
    AtBoundaryVoid(*parts_, [&] { binding::AddNewRecord(*parts_); });
}

void VantrelGrid::SaveRecord()
{
    AtBoundaryVoid(*parts_, [&] { binding::SaveRecord(*parts_); });
}

void VantrelGrid::CancelSaveRecord()
{
    AtBoundaryVoid(*parts_, [&] { binding::CancelSaveRecord(*parts_); });
}

void VantrelGrid::DeleteRecord()
{
    AtBoundaryVoid(*parts_, [&] { binding::DeleteRecord(*parts_); });
}

void VantrelGrid::CommitPendingEdit()
{
    AtBoundaryVoid(*parts_, [&] { binding::CommitPendingEdit(*parts_); });
}

void VantrelGrid::FirstRecord()
{
    AtBoundaryVoid(*parts_, [&] { binding::FirstRecord(*parts_); });
}

void VantrelGrid::PreviousRecord()
{
    AtBoundaryVoid(*parts_, [&] { binding::PreviousRecord(*parts_); });
}

void VantrelGrid::NextRecord()
{
    AtBoundaryVoid(*parts_, [&] { binding::NextRecord(*parts_); });
}

void VantrelGrid::LastRecord()
{
    AtBoundaryVoid(*parts_, [&] { binding::LastRecord(*parts_); });
}

// ==== Sheet operations, saving, dialogs (sheet/, export/, dialogs/) ==========================

void VantrelGrid::ResizeGridColumns()
{
    AtBoundaryVoid(*parts_, [&] { sheet::ResizeGridColumns(*parts_); });
}

// ---- Row operations (sheet/) ----

void VantrelGrid::AddNewRow()
{
    // AddNewRow and DeleteOneRow run the same sheet functions as the callbacks set in WireSheet,
    // here with an error boundary around them. InsertRow and DeleteRow have no such callback.
    AtBoundaryVoid(*parts_, [&] { sheet::AddNewRow(*parts_); });
}

void VantrelGrid::InsertRow()
{
    AtBoundaryVoid(*parts_, [&] { sheet::InsertRow(*parts_); });
}

void VantrelGrid::DeleteRow()
{
    AtBoundaryVoid(*parts_, [&] { sheet::DeleteRow(*parts_); });
}

void VantrelGrid::DeleteOneRow()
{
    AtBoundaryVoid(*parts_, [&] { sheet::DeleteOneRow(*parts_); });
}

void VantrelGrid::AboutBox()
{
    AtBoundaryVoid(*parts_, [&] { ShowAboutBox(parts_->Host(), this); });
}

// ==== Saving the sheet (export/) ===========================================================

void VantrelGrid::SaveGrid()
{
    // The functions of export/ sit in namespace saving, since export is a reserved word in C++ and
    // cannot name a namespace.
    AtBoundaryVoid(*parts_, [&] { saving::SaveGrid(*parts_); });
}

} // namespace tamsel
