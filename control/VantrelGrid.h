#pragma once
// VantrelGrid: the editable data grid a host places on its window.
//
// The class is the control's public surface only: each member forwards to the subsystem that
// implements it (control/, binding/, editing/, sheet/, export/, dialogs/), all of which work on
// the control's ControlParts (state record, child controls, host services). Members are kept
// in marked sections, one per subsystem, so that each subsystem adds its own with small edits.
//
// Units: positions and sizes are twips. Errors: no member throws. A failure a member reports
// is shown in a warning box (through the host services); a failure a member passes to its
// caller is kept as LastError() and raised as ErrorPassed.

#include "control/GridEnums.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace tamsel {

struct ControlParts;

namespace host {
class HostServices;
}

class VantrelGrid : public QWidget {
    Q_OBJECT

    // ==== Properties: column model ==========================================================
    Q_PROPERTY(int Cols READ Cols WRITE SetCols)
    Q_PROPERTY(bool AllowUpdate READ AllowUpdate WRITE SetAllowUpdate)
    // ==== Properties: control core (further Q_PROPERTY lines here) ============================

public:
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

    // ==== Binding ============================================================================
    // Loads a whole table (editable), the result of an SQL statement (editable) or a read-only,
    // sortable query of a database file; failures are shown in warning boxes.
    void LoadGridFromTable(const QString& mdbDataFile, const QString& mdbTable);
    void LoadGridFromSQL(const QString& mdbDataFile, const QString& strSql);
    void LoadGridByQuery(const QString& mdbDataFile, const QString& strSql);
    // Reopens the last loaded data after a failure and refills the grid.
    void LoadGridAfterErr();
    // Asks the user for an Access database file; the full path, or empty when cancelled.
    QString OpenNewFile();
    // Asks the user for a table or view of the file (frmTables); its name, or empty.
    QString GetNewTable(const QString& TheDataFile);

    // ==== Editing ============================================================================

    // ==== Sheet operations, saving, dialogs ==================================================

    // ==== Internal ===========================================================================
    // The control's parts, for the library's own subsystems and for tests; not for hosts.
    ControlParts& Parts() const { return *parts_; }

signals:
    // A persisted setting changed (name = the property's name); the host saves its settings.
    void PropertyChanged(const QString& name);
    // A member passed an error to its caller (see LastError).
    void ErrorPassed(const QString& Description);
    // ==== Events raised to the host (further signals here) ===================================

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Create(std::shared_ptr<host::HostServices> hostServices);

    std::unique_ptr<ControlParts> parts_;
};

} // namespace tamsel
