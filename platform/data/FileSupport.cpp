/*
 * Flushes a finished file to disk and gives it its final name, refusing a name found taken. Naming
 * tries an exclusive rename, then a hard link, then a look at the target followed by a plain
 * rename, and goes on to the next way only when the file system does not offer the one before.
 */
#include "platform/data/FileSupport.h"

#include "platform/common/PlatformError.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tamsel::data {

void syncFile(const std::string& path, const std::string& shownName)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // close may change errno, so the reason is kept before the descriptor is given back.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw PlatformError("Cannot write the file '" + shownName + "': " + std::strerror(error) + ".");
    }
    ::close(fd);
}

void publishNewFile(const std::string& temporary, const std::string& target, const std::string& what)
{
    auto refuse = [&](int error) -> void {
        if (error == EEXIST)
            throw PlatformError("Cannot write " + what + " '" + target + "': a file of that name already exists.");
        throw PlatformError("Cannot write " + what + " '" + target + "': " + std::strerror(error) + ".");
    };
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return;
    // These codes mean that the exclusive rename is not supported here. With another code, such as
    // EEXIST, the attempt ends, because refuse always throws.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        refuse(errno);
    // A file system without an exclusive rename: a hard link fails as well when the name is taken.
    if (::link(temporary.c_str(), target.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        refuse(errno);
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0)
        refuse(EEXIST);
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        refuse(errno);
}

} // namespace tamsel::data
