#pragma once
// frmSaveFile: where and how SaveGrid writes the sheet (drive, folder, file name, table name,
// database or HTML file). It checks the two names, moves an existing file of the chosen name
// aside under a backup name, and hands its choices over in the process's SaveVariables
// (core/ProcessWide.h). It writes nothing else.
//
// Drives: on Linux the drive list offers the file-system root and the other mounted volumes the
// user can write to; with only the root it hides itself. The folder list is a folder tree of
// the chosen volume, starting at the process's current folder.

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace tamsel {

namespace host {
class HostServices;
}

class SaveFileDialog : public QDialog {
    Q_OBJECT
public:
    // volumes: the drive list's entries, each a folder path ("/" first); by default the
    // writable volumes of this machine (WritableVolumeRoots).
    explicit SaveFileDialog(host::HostServices& host, QWidget* parent = nullptr,
                            const QStringList& volumes = WritableVolumeRoots());
    ~SaveFileDialog() override;

    // The folder list's current folder, and moving it (as a click in the tree does).
    QString FolderPath() const { return folderPath_; }
    void SetFolderPath(const QString& path);

    // The controls, by their names.
    QLabel* Label1() const { return label1_; }
    QLabel* Label2() const { return label2_; }
    QComboBox* Drive1() const { return drive1_; }
    QTreeView* Dir1() const { return dir1_; }
    QLabel* lblFolder() const { return lblFolder_; }
    QLineEdit* txtFileName() const { return txtFileName_; }
    QLineEdit* txtTableName() const { return txtTableName_; }
    QGroupBox* Frame1() const { return frame1_; }
    QRadioButton* Option1() const { return option1_; }
    QRadioButton* Option2() const { return option2_; }
    QPushButton* cmdOk() const { return cmdOk_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }

    // Client area, in twips.
    static constexpr int kWidthTwips = 5790;
    static constexpr int kHeightTwips = 4800;

    // "/" and every other mounted volume whose root this user can write to, in mount order.
    static QStringList WritableVolumeRoots();
    // The entry of volumes that holds path (the longest root it lies under).
    static QString VolumeOf(const QString& path, const QStringList& volumes);
    // The path as lblFolder shows it when the whole path is too wide: its root, ".../" and its
    // last folder name ("/home/me/reports/2010" -> "/.../2010").
    static QString ShortenedFolderPath(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowFolderPath();
    void DriveChanged(int index);
    void FolderChanged(const QString& path);
    void OkPressed();
    void CancelPressed();
    void Tell(const QString& text);

    host::HostServices& host_;
    QStringList volumes_;
    QString folderPath_;
    bool syncing_ = false;
    bool followCurrent_ = true;  // keep the current folder in view while the tree fills
    QFileSystemModel* folders_ = nullptr;

    QLabel* label1_ = nullptr;
    QLabel* label2_ = nullptr;
    QLabel* label5_ = nullptr;
    QComboBox* drive1_ = nullptr;
    QTreeView* dir1_ = nullptr;
    QLabel* lblFolder_ = nullptr;
    QLineEdit* txtFileName_ = nullptr;
    QLineEdit* txtTableName_ = nullptr;
    QGroupBox* frame1_ = nullptr;
    QRadioButton* option1_ = nullptr;
    QRadioButton* option2_ = nullptr;
    QPushButton* cmdOk_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};

// The dialog's messages (all with the exclamation icon and the title "Orbane Grid").
inline const QString kNoFileNameMessage = QStringLiteral("You must edit File Name.");
inline const QString kNoTableNameMessage = QStringLiteral("You must edit Table Name.");
inline const QString kAnotherFileNameMessage = QStringLiteral("You can enter another File Name.");
inline const QString kSlashInFileNameMessage =
    QStringLiteral("A file name cannot contain \"/\": choose the folder in the folder list.");

// The replace question for an existing target.
QString ReplaceQuestion(const QString& target);

} // namespace tamsel
