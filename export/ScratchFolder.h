#pragma once
// A folder of the save's own, made with a unique name by the system (mkdtemp) inside a
// temporary folder. The files named through File() (and the journals the engine keeps beside
// them) are removed with it; nothing else is ever deleted, so a folder that still holds
// another file is left in place.

#include <QString>
#include <QStringList>

namespace tamsel::saving {

class ScratchFolder {
public:
    // Throws PlatformError naming the folder when it cannot be made.
    explicit ScratchFolder(const QString& parentFolder);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const QString& Path() const { return path_; }
    // The path of a file of this folder, removed with it.
    QString File(const QString& name);

private:
    QString path_;
    QStringList files_;
};

} // namespace tamsel::saving
