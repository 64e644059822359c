#include "platform/widgets/FileOpenDialog.h"

#include "platform/host/HostServices.h"

#include <QFileDialog>
#include <QFileInfo>

namespace tamsel {

FileOpenDialog::FileOpenDialog(QObject* parent) : QObject(parent)
{
    setObjectName("cmnDlg");
}

QStringList FileOpenDialog::NameFilters(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split('|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        const QString& description = parts[i];
        // A description that already names its patterns is shown as it is.
        result << (description.contains('(') ? description : description + " (" + patterns + ")");
    }
    return result;
}

bool FileOpenDialog::ShowOpen(host::HostServices& host, QWidget* parent)
{
    QFileDialog dialog(parent, dialogTitle_, initDir_);
    dialog.setObjectName("cmnDlg");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((flags_ & cdlOFNFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Qt's own dialog matches name filters without regard to letter case ("*.mdb" also lists
    // SALES.MDB on a case-sensitive file system); a desktop's native dialog may not.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    const QStringList filters = NameFilters(filter_);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!fileName_.isEmpty())
        dialog.selectFile(fileName_);
    if (host.ShowModal(dialog) != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    fileName_ = chosen.front();
    fileTitle_ = QFileInfo(fileName_).fileName();
    return true;
}

} // namespace tamsel
