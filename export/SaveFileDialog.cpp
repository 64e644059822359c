/*
 * Asks the user for a folder, a file name, a table name and a file type, and leaves the answers in
 * the process-wide save variables. The folder has one source, folderPath_, set by FolderChanged; a
 * pick in the tree goes there directly, a pick in the drive list goes through SetFolderPath, which
 * moves the tree first. While one list is being set from code, syncing_ mutes its handler.
 * OkPressed checks the entries, renames an existing target out of the way and sets SaveConfirmed
 * last, so the other save variables count only when that flag is true.
 */
#include "export/SaveFileDialog.h"

#include "core/CenterForm.h"
#include "core/ControlParts.h"
#include "core/ProcessWide.h"
#include "export/SaveGrid.h"
#include "platform/host/HostServices.h"
#include "platform/host/Twips.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStorageInfo>
#include <QTimer>
#include <QTreeView>

#include <unistd.h>

#include <exception>

namespace tamsel {

namespace {

// Root first, then the longest-named volume that holds the path.
bool LiesUnder(const QString& path, const QString& root)
{
    // The general test below would look for "//" here and match no ordinary path.
    if (root == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The added slash keeps "/mnt/database" from counting as a folder under "/mnt/data".
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

QString CleanFolder(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString ReplaceQuestion(const QString& target)
{
    return target + QStringLiteral(" already exists.") + QLatin1Char('\n') + QStringLiteral("Do you want to replace it?");
}

// "/" is listed first without being tested. Other volumes must be ready, not mounted read-only,
// and open to this process for writing and entering; a root mounted more than once is listed once.
QStringList SaveFileDialog::WritableVolumeRoots()
{
    QStringList roots{QStringLiteral("/")};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = QDir::cleanPath(volume.rootPath());
        if (root == QLatin1String("/") || !volume.isValid() || !volume.isReady() || volume.isReadOnly())
            continue;
        if (::access(QFile::encodeName(root).constData(), W_OK | X_OK) != 0 || roots.contains(root))
            continue;
        roots.append(root);
    }
    return roots;
}

// The longest matching root wins, whatever the order of the list: for "/mnt/data/x" with "/",
// "/mnt" and "/mnt/data" the result is "/mnt/data". A path under none of them gives "/".
QString SaveFileDialog::VolumeOf(const QString& path, const QStringList& volumes)
{
    QString best = QStringLiteral("/");
    for (const QString& root : volumes)
        if (LiesUnder(path, root) && root.size() > best.size())
            best = root;
    return best;
}

// Keeps only the last folder: "/home/work/reports" becomes "/.../reports". The path must not end
// in a slash, or the last part is empty; CleanFolder sees to that for folderPath_.
QString SaveFileDialog::ShortenedFolderPath(const QString& path)
{
    const QString last = path.section(QLatin1Char('/'), -1);
    return QStringLiteral("/.../") + last;
}

SaveFileDialog::SaveFileDialog(host::HostServices& host, QWidget* parent, const QStringList& volumes)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      host_(host), volumes_(volumes)
{
    // VolumeOf can answer "/" for any path, so the list must hold it for FolderChanged to find an
    // index.
    if (volumes_.isEmpty() || volumes_.front() != QLatin1String("/"))
        volumes_.prepend(QStringLiteral("/"));
    setObjectName("frmSaveFile");
    setWindowTitle("Save MDB file...");
    QFont dialogFont = font();
    dialogFont.setPointSizeF(8);
    setFont(dialogFont);
    setFixedSize(host::TwipsToPixelsX(host_, kWidthTwips), host::TwipsToPixelsY(host_, kHeightTwips));
    const auto place = [&](QWidget* widget, const char* name, int left, int top, int width, int height) {
        widget->setObjectName(name);
        host::SetTwipsGeometry(host_, *widget, left, top, width, height);
    };
    const auto label = [&](const char* name, const QString& text, int left, int top, int width, int height) {
        auto* created = new QLabel(text, this);
        place(created, name, left, top, width, height);
        return created;
    };

    // The title over its grey shadow, 82 twips right and 60 down.
    label1_ = label("Label1", QString(), 1530, 180, 2880, 255);
    label1_->setAutoFillBackground(true);
    label1_->setStyleSheet(QStringLiteral("background-color: #808080;"));
    label2_ = label("Label2", QStringLiteral("Save data as (*.MDB) or (*.HTM)"), 1448, 120, 2895, 255);
    label2_->setAlignment(Qt::AlignCenter);
    label2_->setAutoFillBackground(true);
    label2_->setStyleSheet(QStringLiteral("background-color: #ffffff; color: #000080;"));

    label5_ = label("Label5", QStringLiteral("Drive:"), 360, 600, 615, 285);
    drive1_ = new QComboBox(this);
    place(drive1_, "Drive1", 960, 600, 2535, 315);
    // Filling the empty list selects its first entry; the signal is connected further down, so
    // DriveChanged does not run on a half-built dialog.
    drive1_->addItems(volumes_);
    // With a single root there is nothing to choose.
    label5_->setVisible(volumes_.size() > 1);
    drive1_->setVisible(volumes_.size() > 1);

    label("Label6", QStringLiteral("Folder:"), 360, 960, 615, 285);
    folders_ = new QFileSystemModel(this);
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    folders_->setReadOnly(true);
    folders_->setRootPath(QStringLiteral("/"));
    dir1_ = new QTreeView(this);
    place(dir1_, "Dir1", 960, 960, 4575, 1665);
    dir1_->setModel(folders_);
    for (int column = 1; column < folders_->columnCount(); ++column)
        dir1_->hideColumn(column);
    dir1_->header()->hide();
    dir1_->setUniformRowHeights(true);

    label("Label7", QStringLiteral("File Path:"), 480, 2760, 855, 285);
    lblFolder_ = label("lblFolder", QString(), 1440, 2760, 855, 285);
    lblFolder_->setFrameStyle(QFrame::Box | QFrame::Plain);

    label("Label4", QStringLiteral("File name:"), 360, 3240, 855, 285);
    txtFileName_ = new QLineEdit(this);
    place(txtFileName_, "txtFileName", 1440, 3240, 2175, 285);
    label("Label3", QStringLiteral("Table name:"), 240, 3720, 1095, 285);
    txtTableName_ = new QLineEdit(this);
    place(txtTableName_, "txtTableName", 1440, 3720, 2175, 285);

    frame1_ = new QGroupBox(QStringLiteral("File Type"), this);
    place(frame1_, "Frame1", 3720, 3000, 1815, 1110);
    // Both buttons share frame1_ as parent, which makes them exclude each other; OkPressed
    // therefore needs to look at option2_ only.
    option1_ = new QRadioButton(QStringLiteral("Save As MDB"), frame1_);
    place(option1_, "Option1", 120, 345, 1575, 255);
    option2_ = new QRadioButton(QStringLiteral("Save As HTML"), frame1_);
    place(option2_, "Option2", 120, 705, 1575, 255);

    cmdOk_ = new QPushButton(QStringLiteral("OK"), this);
    place(cmdOk_, "cmdOk", 3480, 4260, 975, 315);
    cmdOk_->setDefault(true);
    cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    place(cmdCancel_, "cmdCancel", 4560, 4260, 975, 315);

    connect(drive1_, &QComboBox::currentIndexChanged, this, &SaveFileDialog::DriveChanged);
    connect(dir1_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // Only the user's own pick gets past this test. A change made by SetFolderPath
                // would otherwise switch followCurrent_ off and stop the tree from keeping that
                // folder in view.
                if (current.isValid() && !syncing_) {
                    followCurrent_ = false;
                    FolderChanged(folders_->filePath(current));
                }
            });
    // The tree reads folders in the background: the current folder stays in view as they
    // arrive, until the user picks another one.
    // (after the view has laid the new rows out, which it does later).
    auto* follow = new QTimer(this);
    follow->setSingleShot(true);
    follow->setInterval(30);
    connect(follow, &QTimer::timeout, this, [this] {
        if (followCurrent_ && dir1_->currentIndex().isValid())
            dir1_->scrollTo(dir1_->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
    // Each start begins the 30 ms anew, so a burst of arriving rows ends in one scroll after the
    // last of them.
    const auto keepInView = [follow] { follow->start(); };
    connect(folders_, &QFileSystemModel::directoryLoaded, this, keepInView);
    connect(folders_, &QAbstractItemModel::rowsInserted, this, keepInView);
    connect(cmdOk_, &QPushButton::clicked, this, &SaveFileDialog::OkPressed);
    connect(cmdCancel_, &QPushButton::clicked, this, &SaveFileDialog::CancelPressed);

    // Loading: the folder list at the process's current folder, its path shown, centred, not
    // confirmed, a database file.
    SetFolderPath(QDir::currentPath());
    CenterForm(*this, host_);
    // Cleared on opening, so that a confirmation left by an earlier save does not count if this
    // dialog is closed without OK.
    ProcessSaveVariables().SaveConfirmed = false;
    option1_->setChecked(true);
}

SaveFileDialog::~SaveFileDialog() = default;

// The scroll made during construction came before the view had its shown size, so it is repeated
// here.
void SaveFileDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (dir1_->currentIndex().isValid())
        dir1_->scrollTo(dir1_->currentIndex(), QAbstractItemView::PositionAtCenter);
}

// Moves tree, path label and drive list to a folder chosen by code or by the drive list.
// FolderChanged is called directly at the end because the tree's own signal is muted meanwhile.
void SaveFileDialog::SetFolderPath(const QString& path)
{
    const QString folder = CleanFolder(path);
    const QString volume = VolumeOf(folder, volumes_);
    followCurrent_ = true;
    syncing_ = true;
    dir1_->setRootIndex(folders_->index(volume));
    if (folder == volume) {
        // The tree's root index is not one of its rows, so a volume's top folder cannot be shown
        // as the current one.
        dir1_->selectionModel()->clearCurrentIndex();
    } else {
        const QModelIndex index = folders_->index(folder);
        dir1_->setCurrentIndex(index);
        dir1_->scrollTo(index);
    }
    syncing_ = false;
    FolderChanged(folder);
}

void SaveFileDialog::FolderChanged(const QString& path)
{
    folderPath_ = CleanFolder(path);
    ShowFolderPath();
    // The drive list follows the folder.
    const int volume = static_cast<int>(volumes_.indexOf(VolumeOf(folderPath_, volumes_)));
    // Only the drive list moves here; with syncing_ set, DriveChanged returns at once and the tree
    // keeps its root. With "/" and "/mnt/usb" listed, picking "/mnt/usb/a" in a tree rooted at "/"
    // selects the second drive without jumping to that drive's top folder.
    if (volume >= 0 && volume != drive1_->currentIndex()) {
        syncing_ = true;
        drive1_->setCurrentIndex(volume);
        syncing_ = false;
    }
}

void SaveFileDialog::DriveChanged(int index)
{
    if (syncing_ || index < 0 || index >= volumes_.size())
        return;
    SetFolderPath(volumes_[index]);
}

void SaveFileDialog::ShowFolderPath()
{
    lblFolder_->setText(folderPath_);
    lblFolder_->adjustSize();
    // The label has just taken the width of the full path, so this compares the text with the
    // width of the folder tree. Only the display is shortened; folderPath_ stays whole.
    if (lblFolder_->width() > dir1_->width()) {
        lblFolder_->setText(ShortenedFolderPath(folderPath_));
        lblFolder_->adjustSize();
    }
}

void SaveFileDialog::Tell(const QString& text)
{
    host_.ShowMessage({text, kOrbaneTitle, host::MessageIcon::Exclamation, host::MessageButtons::Ok}, this);
}

// Each refusal returns with the dialog still open and SaveConfirmed untouched, though some save
// variables may already hold the new entries.
void SaveFileDialog::OkPressed()
{
    SaveVariables& save = ProcessSaveVariables();
    const QString fileName = txtFileName_->text();
    if (fileName.isEmpty()) {
        Tell(kNoFileNameMessage);
        return;
    }
    save.SaveTableName = txtTableName_->text();
    if (save.SaveTableName.isEmpty()) {
        Tell(kNoTableNameMessage);
        return;
    }
    // The name names a file of the folder shown; a folder in it would write elsewhere.
    if (fileName.contains(QLatin1Char('/'))) {
        Tell(kSlashInFileNameMessage);
        return;
    }
    // Everything from the first dot on is dropped, so "report.old.mdb" gives "report" and the
    // chosen file type alone decides the extension. A name such as ".mdb" leaves nothing and is
    // refused like an empty one.
    const QString baseName = fileName.section(QLatin1Char('.'), 0, 0);
    if (baseName.isEmpty()) {
        Tell(kNoFileNameMessage);
        return;
    }
    save.SaveBaseName = baseName;
    save.SaveFolder = folderPath_;
    const QString extension = option2_->isChecked() ? QStringLiteral(".htm") : QStringLiteral(".mdb");
    save.SaveFileType = option2_->isChecked() ? 1 : 0;
    // The root folder already ends in a slash; adding another would give "//report.mdb".
    const QString folderPrefix = save.SaveFolder.endsWith(QLatin1Char('/')) ? save.SaveFolder : save.SaveFolder + QLatin1Char('/');
    const QString target = folderPrefix + save.SaveBaseName + extension;
    save.SaveFilePath = target;

    if (host_.FileExists(target)) {
        // The second button, No, is the default, so pressing Enter does not replace the file. No
        // and Cancel are treated alike: both ask for another name.
        const host::MessageAnswer answer =
            host_.ShowMessage({ReplaceQuestion(target), kOrbaneTitle, host::MessageIcon::Exclamation,
                               host::MessageButtons::YesNoCancel, host::DefaultButton::Second},
                              this);
        if (answer != host::MessageAnswer::Yes) {
            Tell(kAnotherFileNameMessage);
            return;
        }
        // The old file stays beside the new one under a backup name with its own extension.
        const QString backup = folderPrefix + save.SaveBaseName + QStringLiteral("TEMP") + saving::MakeTimeStamp(host_) + extension;
        // Renaming comes before the confirmation: if it fails, the error is shown, the dialog
        // stays open and nothing is confirmed.
        try {
            host_.RenameFile(target, backup);
        } catch (const std::exception& error) {
            Tell(QString::fromStdString(error.what()));
            return;
        }
    }
    // Set only after every check and the rename have passed.
    save.SaveConfirmed = true;
    accept();
}

void SaveFileDialog::CancelPressed()
{
    ProcessSaveVariables().SaveConfirmed = false;
    reject();
}

} // namespace tamsel
