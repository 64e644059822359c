#pragma once
// The ".ldb" lock file Access and the other Jet programs keep beside a database they have open.
// It holds one 64-byte entry per program using the file (32 bytes of computer name, 32 of user
// name, both zero-padded); each program holds a write lock on its own entry's bytes while it has
// the file open.
//
// While the engine writes a file it does the same: it takes the first free entry (or appends
// one), writes this computer's name and "Admin" there and locks those bytes (fcntl); at the end
// it clears its entry and removes the lock file when no entry is left. A lock file any other
// process holds a lock on means another program has the database open: the write is refused.
//
// What this coordinates: programs on this machine that lock the lock file's bytes through
// POSIX record locks (other processes of this engine, Jet programs run under Wine), on top of
// the flock every writer of this engine holds on the database itself. What it does not: Access
// on another machine reaching the file over a network share (its byte-range locks on the
// database and the lock file live on the file server and are not seen here), and readers that
// use no locks at all (mdbtools); a stale lock file, left by a program that crashed and holding
// no lock, is taken over.

#include <string>

namespace tamsel::jet::writer {

class LockFile {
public:
    // Takes an entry in the lock file of database; PlatformError, with nothing changed, when
    // another program holds the lock file or it cannot be made.
    explicit LockFile(const std::string& database);
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    long long entry_ = 0;   // offset of this program's entry
};

// The lock file of a database: "name.mdb" has "name.ldb" beside it.
std::string lockFilePathOf(const std::string& database);

} // namespace tamsel::jet::writer
