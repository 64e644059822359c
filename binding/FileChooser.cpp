#include "binding/FileChooser.h"

#include "core/ControlParts.h"
#include "core/ProcessWide.h"
#include "platform/common/PlatformError.h"
#include "platform/widgets/FileOpenDialog.h"

#include <QFileInfo>

namespace tamsel::binding {

namespace {

const QChar kSeparator = QLatin1Char('/');

} // namespace

QString OpenNewFile(ControlParts& parts)
{
    QString result;
    try {
        if (!parts.cmnDlg)
            throw PlatformError("The control has no file-open dialog.");
        FileOpenDialog& cmnDlg = *parts.cmnDlg;
        cmnDlg.SetFileName(QString());
        cmnDlg.SetFilter(kAccessFilter);
        cmnDlg.SetDialogTitle(kOpenTitle);
        cmnDlg.SetFlags(kOpenFlags);
        // The last folder without its final separator; empty leaves the dialog's default.
        QString folder = ProcessChooserVariables().LastOpenFolder;
        if (folder.endsWith(kSeparator))
            folder.chop(1);
        cmnDlg.SetInitDir(folder);

        cmnDlg.ShowOpen(parts.Host(), &parts.owner);

        result = cmnDlg.FileName();
        parts.state.OpenedFileName = cmnDlg.FileTitle();
        // The folder of the chosen file. Only the file's own name is cut off the end, so a
        // folder that happens to carry the same name as the file stays in the path.
        QString lastFolder = result.isEmpty() ? QString() : QFileInfo(result).absolutePath();
        if (!lastFolder.endsWith(kSeparator))
            lastFolder += kSeparator;
        ProcessChooserVariables().LastOpenFolder = lastFolder;
    } catch (const std::exception& error) {
        parts.Warn(QString::fromStdString(error.what()));
    }
    return result;
}

} // namespace tamsel::binding
