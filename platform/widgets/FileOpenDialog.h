#pragma once
// cmnDlg: the control's file-open dialog component. It keeps the settings a caller gives it
// (file name, filter, title, flags, initial folder) and, on ShowOpen, builds a QFileDialog
// from them and shows it modally through the host services (so a scripted host can drive it).
// After the dialog closes, FileName is the chosen file's full path and FileTitle its name
// without the folder; a cancelled dialog leaves both as they were.

#include <QObject>
#include <QString>

class QWidget;

namespace tamsel {

namespace host {
class HostServices;
}

class FileOpenDialog : public QObject {
    Q_OBJECT
public:
    // Flags of the classic open dialog that this one honours.
    enum Flag : int {
        cdlOFNHideReadOnly = 0x4,
        cdlOFNFileMustExist = 0x1000,
        cdlOFNExplorer = 0x80000,
    };

    explicit FileOpenDialog(QObject* parent = nullptr);

    QString FileName() const { return fileName_; }
    void SetFileName(const QString& fileName) { fileName_ = fileName; }
    QString FileTitle() const { return fileTitle_; }
    // "Description|pattern|Description|pattern..." (patterns separated by ";").
    QString Filter() const { return filter_; }
    void SetFilter(const QString& filter) { filter_ = filter; }
    QString DialogTitle() const { return dialogTitle_; }
    void SetDialogTitle(const QString& title) { dialogTitle_ = title; }
    int Flags() const { return flags_; }
    void SetFlags(int flags) { flags_ = flags; }
    QString InitDir() const { return initDir_; }
    void SetInitDir(const QString& folder) { initDir_ = folder; }

    // Shows the dialog over parent; true when a file was chosen.
    bool ShowOpen(host::HostServices& host, QWidget* parent);

    // The filter in the form QFileDialog takes: "Description (pattern)" entries.
    static QStringList NameFilters(const QString& filter);

private:
    QString fileName_;
    QString fileTitle_;
    QString filter_;
    QString dialogTitle_;
    int flags_ = 0;
    QString initDir_;
};

} // namespace tamsel
