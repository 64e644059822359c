#pragma once
// Compaction: a fresh copy of a database, written by the writer. Every table (Access's own
// system tables too) is made again with its column layout and every live row copied in page
// order, then its indexes are built anew over the copied rows, so the copy has no deleted rows,
// no overflow rows, no unused long values and no half-empty index pages. The catalog's rows
// (saved queries, linked tables, the properties of the database, its tables and columns,
// Access's own objects), the access rights and the relationships are copied as they are; only
// the ids of tables (their definition pages) change, and every reference to them with them. The source is only read, under the
// writers' lock: compaction is refused while a writer is at work, and writers are refused
// while it runs.
//
// The copy is written under a temporary name in the target's folder (readable by this user
// alone), flushed to the disk, given the source's permissions (and, in place, its owner where
// that is permitted), and only then given the target's name: a target is never seen half
// written. In place, a symbolic link is followed and the file it names replaced; a read-only
// file, or one with several hard links, is refused.

#include <string>

namespace tamsel::jet::writer {

enum class TargetPolicy {
    MustNotExist,   // CompactDatabase: an existing target is an error
    Replace,        // compacting in place: the copy is renamed over the target
};

void compactDatabase(const std::string& source, const std::string& target, TargetPolicy policy);

} // namespace tamsel::jet::writer
