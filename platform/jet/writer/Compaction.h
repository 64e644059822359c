#pragma once
// Compaction: a fresh copy of a database, written by the writer. Every user table is made
// again with its columns and every live row copied in page order, so the copy has no deleted
// rows, no overflow rows and no unused long values. The source is only read.
//
// The copy is written under a temporary name in the target's folder, flushed to the disk, and
// only then given the target's name: a target is never seen half written.

#include <string>

namespace tamsel::jet::writer {

enum class TargetPolicy {
    MustNotExist,   // CompactDatabase: an existing target is an error
    Replace,        // compacting in place: the copy is renamed over the target; refused for a
                    // file holding what the copy does not keep (saved queries, links, indexes)
};

void compactDatabase(const std::string& source, const std::string& target, TargetPolicy policy);

} // namespace tamsel::jet::writer
