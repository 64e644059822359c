#pragma once
// Copies of the shared Access fixtures for tests that run anything that could write to a file
// (a write command, a compaction, a provider connection opened for writing): the shared files
// stay as they are whatever the test, or a stale binary, does. A copy keeps the fixture's own
// permissions, so that whatever the fixture refuses, the copy refuses the same way.

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace tamsel::test {

inline std::filesystem::path sharedFixture(const std::string& name)
{
    return std::filesystem::path(TAMSEL_SHARED_FIXTURES) / name;
}

// A copy of the shared fixture of that name in folder; empty when the shared fixtures are not
// here (the caller skips).
inline std::string copyOfSharedFixture(const TempFolder& folder, const std::string& name)
{
    const std::filesystem::path fixture = sharedFixture(name);
    if (!std::filesystem::exists(fixture))
        return {};
    const std::filesystem::path copy = std::filesystem::path(folder.path()) / name;
    std::error_code error;
    std::filesystem::copy_file(fixture, copy, std::filesystem::copy_options::overwrite_existing, error);
    EXPECT_FALSE(error) << "cannot copy " << fixture << ": " << error.message();
    return copy.string();
}

// Copies of every shared .mdb fixture in folder, sorted by name; none when they are not here.
inline std::vector<std::filesystem::path> copiesOfSharedFixtures(const TempFolder& folder)
{
    std::vector<std::filesystem::path> copies;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(TAMSEL_SHARED_FIXTURES, error))
        if (entry.path().extension() == ".mdb")
            copies.emplace_back(copyOfSharedFixture(folder, entry.path().filename().string()));
    std::sort(copies.begin(), copies.end());
    return copies;
}

// The whole file, to show that a refused command left it byte for byte as it was.
inline std::string bytesOfFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace tamsel::test
