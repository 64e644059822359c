#pragma once
// frmTables: the modal dialog that lists the tables and views of a database file and lets the
// user pick one. It reads the file from, and hands its pick over through, the process-wide
// chooser variables (core/ProcessWide.h).

#include <QDialog>
#include <QString>

class QLabel;
class QListWidget;
class QPushButton;

namespace tamsel {
struct ControlParts;
namespace host {
class HostServices;
}
}

namespace tamsel::binding {

class TableChooser : public QDialog {
    Q_OBJECT
public:
    // Creates and loads the dialog: centred on the host's screen, the file name shown, the
    // list filled and its first entry selected. Failures are reported through host.
    TableChooser(host::HostServices& host, QWidget* parent = nullptr);
    ~TableChooser() override;

    // The child controls under their own names, for hosts that script the dialog.
    QLabel* FileNameLabel() const { return lblFileName_; }
    QListWidget* TableList() const { return LstTables_; }
    QLabel* ChoiceLabel() const { return lblChoice_; }
    QPushButton* OkButton() const { return btnOK_; }
    QPushButton* CancelButton() const { return btnCancel_; }

    // The file name this instance lists (its own copy, taken at load).
    const QString& DataFile() const { return dataFile_; }

private:
    void layOut();
    void FillTableList();
    void showSelectedEntry();
    void applyPickRule();
    void onOkClicked();
    void onCancelClicked();
    void reportUntitled(const QString& description);

    int twipsToPixelsX(int twips) const;
    int twipsToPixelsY(int twips) const;

    host::HostServices& host_;
    QString dataFile_;
    QLabel* Label1_ = nullptr;
    QLabel* Label2_ = nullptr;
    QLabel* Label3_ = nullptr;
    QLabel* lblFileName_ = nullptr;
    QListWidget* LstTables_ = nullptr;
    QLabel* lblChoice_ = nullptr;
    QPushButton* btnOK_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
};

// GetNewTable: checks the file, shows a fresh frmTables modally through host and returns the
// picked table or view name, or empty. Sets QuietReload, so that the load that follows does
// not report a missing file a second time.
QString GetNewTable(ControlParts& parts, const QString& TheDataFile);

} // namespace tamsel::binding
