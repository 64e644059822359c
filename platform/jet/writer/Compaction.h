#pragma once
// Compaction: a fresh copy of a database, written by the writer. Every user table is made
// again with its columns and every live row copied in page order, so the copy has no deleted
// rows, no overflow rows and no unused long values. The source is only read, under the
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
    Replace,        // compacting in place: the copy is renamed over the target; refused for a
                    // file holding what the copy does not keep (saved queries, links, indexes,
                    // relationships, Access's objects, access rights, properties), named
};

void compactDatabase(const std::string& source, const std::string& target, TargetPolicy policy);

} // namespace tamsel::jet::writer
