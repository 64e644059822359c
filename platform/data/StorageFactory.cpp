/*
 * Looks at the first bytes of a path to decide which engine can open it, then hands the path to
 * that engine or throws an error naming the file. Detection only reports a kind; the opening
 * function turns the refused kinds into messages. The file is closed again before an engine opens
 * it by its path. A separate test tells a server's connection string from a file name.
 */
#include "platform/data/StorageFactory.h"

#include "platform/common/PlatformError.h"
#include "platform/data/JetStorage.h"
#include "platform/data/PostgresStorage.h"
#include "platform/data/SqliteStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tamsel::data {

FileKind detectFileKind(const std::string& path)
{
    // Opened without waiting (a FIFO would block a plain open) and looked at before reading.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A path that stat cannot look at counts as missing, one it can look at as unreadable.
    if (fd < 0) {
        struct stat info {};
        return ::stat(path.c_str(), &info) != 0 ? FileKind::Missing : FileKind::Unreadable;
    }
    // A folder also opens read-only, so the mode has to be checked before reading.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return FileKind::NotRegular;
    }
    unsigned char header[20] = {};
    std::size_t got = 0;
    // pread may return fewer bytes than asked for; got counts what really arrived and guards the
    // comparisons below. An empty file leaves it at 0 and ends as Unknown.
    while (got < sizeof header) {
        const ssize_t n = ::pread(fd, header + got, sizeof header - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    ::close(fd);
    if (got >= 16 && std::memcmp(header, "SQLite format 3\0", 16) == 0)
        return FileKind::Sqlite;
    // Four bytes are skipped and 15 compared, hence at least 19.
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
    case FileKind::NotRegular:
        throw PlatformError("Cannot open '" + path + "': it is not a regular file (a folder, device or pipe), so it "
                            "cannot be a database file.");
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

bool namesDatabaseServer(const std::string& fileOrConnection)
{
    // The text is tested first, so the file system is asked only about names that read like a
    // connection string.
    struct stat info {};
    return isServerConnectionString(fileOrConnection) && ::stat(fileOrConnection.c_str(), &info) != 0;
}

} // namespace tamsel::data
