#pragma once
// Putting a finished file in place: the provider writes new files under a temporary name
// beside their target, flushes them, and then gives them their name in one step that never
// replaces a file already there.

#include <string>

namespace tamsel::data {

// Flushes the file's contents to the disk.
void syncFile(const std::string& path, const std::string& shownName);

// Renames temporary to target unless target exists (then a PlatformError saying so, and
// temporary is left for the caller to remove). shownName names the file in messages.
void publishNewFile(const std::string& temporary, const std::string& target, const std::string& what);

} // namespace tamsel::data
