/*
 * Makes a uniquely named folder, hands out paths in it and, on destruction, unlinks those paths
 * before removing the folder.
 */
#include "export/ScratchFolder.h"

#include "platform/common/PlatformError.h"

#include <QFile>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace tamsel::saving {

ScratchFolder::ScratchFolder(const QString& parentFolder)
{
    const QString parent = parentFolder.endsWith(QLatin1Char('/')) ? parentFolder : parentFolder + QLatin1Char('/');
    // mkdtemp replaces the X's in this buffer, so path_ is taken from it afterwards.
    QByteArray pattern = QFile::encodeName(parent + QStringLiteral("tamsel-save-XXXXXX"));
    if (::mkdtemp(pattern.data()) == nullptr)
        throw PlatformError("Cannot make a temporary folder in '" + parent.toStdString() + "': " + std::strerror(errno) +
                            ".");
    path_ = QFile::decodeName(pattern);
}

ScratchFolder::~ScratchFolder()
{
    // Results are ignored, since a path may never have been written. The folder goes last because
    // rmdir needs it empty.
    for (const QString& file : files_) {
        const QByteArray name = QFile::encodeName(file);
        ::unlink(name.constData());
        ::unlink((name + "-journal").constData());
    }
    ::rmdir(QFile::encodeName(path_).constData());
}

QString ScratchFolder::File(const QString& name)
{
    const QString file = path_ + QLatin1Char('/') + name;
    files_.append(file);
    return file;
}

} // namespace tamsel::saving
