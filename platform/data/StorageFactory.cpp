#include "platform/data/StorageFactory.h"

#include "platform/common/PlatformError.h"
#include "platform/data/JetStorage.h"
#include "platform/data/SqliteStorage.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>

namespace tamsel::data {

FileKind detectFileKind(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return FileKind::Missing;
    if (!S_ISREG(info.st_mode))
        return FileKind::Unknown;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return FileKind::Unreadable;
    char header[20] = {};
    file.read(header, sizeof header);
    const auto got = static_cast<std::size_t>(file.gcount());
    if (got >= 16 && std::memcmp(header, "SQLite format 3\0", 16) == 0)
        return FileKind::Sqlite;
    if (got >= 19 && (std::memcmp(header + 4, "Standard Jet DB", 15) == 0 ||
                      std::memcmp(header + 4, "Standard ACE DB", 15) == 0))
        return FileKind::Jet;
    return FileKind::Unknown;
}

std::unique_ptr<Storage> openStorage(const std::string& path, const OpenOptions& options)
{
    switch (detectFileKind(path)) {
    case FileKind::Missing:
        throw PlatformError("Cannot open the database file '" + path + "': the file does not exist.");
    case FileKind::Unreadable:
        throw PlatformError("Cannot open the database file '" + path + "': the file cannot be read (no permission).");
    case FileKind::Unknown:
        throw PlatformError("Cannot open '" + path +
                            "': the file is not a database file (neither an Access database nor an SQLite database).");
    case FileKind::Sqlite:
        return openSqliteStorage(path, options);
    case FileKind::Jet:
        return openJetStorage(path, options);
    }
    throw PlatformError("Cannot open the database file '" + path + "'.");
}

} // namespace tamsel::data
