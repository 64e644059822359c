#pragma once
// The shared Access fixture files, and copies of them patched to make the files the reader
// must refuse.

#include "platform/jet/Format.h"
#include "platform/jet/PageReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tamsel::jet::testing {

inline std::filesystem::path fixtureFolder() { return TAMSEL_SHARED_FIXTURES; }

inline bool haveFixtures() { return std::filesystem::is_directory(fixtureFolder()); }

#define TAMSEL_NEED_FIXTURES()                                                                                         \
    do {                                                                                                               \
        if (!::tamsel::jet::testing::haveFixtures())                                                                   \
            GTEST_SKIP() << "The shared Jet 4 fixtures are not there (" TAMSEL_SHARED_FIXTURES ")";                    \
    } while (false)

// Takes a page off the global map of free pages (page 1: an inline map from page 0, as Access
// writes it), as the writer does for each page it adds; globalPage is page 1's bytes.
inline void takeOffGlobalMap(std::uint8_t* globalPage, std::uint32_t number)
{
    namespace um = format::usagemap;
    const std::size_t row = std::size_t(globalPage[14]) | std::size_t(globalPage[15] & 0x1F) << 8;
    if (number < um::kInlineBitmapSize * 8 && row + um::kMapRowSize <= format::kPageSize)
        globalPage[row + um::kInlineBitmapOffset + number / 8] &= std::uint8_t(~(1u << (number % 8)));
}

inline std::vector<std::filesystem::path> fixtureFiles()
{
    std::vector<std::filesystem::path> files;
    if (!haveFixtures())
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(fixtureFolder()))
        if (entry.path().extension() == ".mdb")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

inline std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    // In one read: files of a hundred MiB and more are read here.
    std::ifstream in(path, std::ios::binary);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    std::vector<std::uint8_t> bytes(error ? 0 : std::size_t(size));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(std::size_t(in.gcount()));
    return bytes;
}

inline void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Changes the masked block of the definition page: unmask, edit, mask again.
template <typename Edit>
void editMaskedBlock(std::vector<std::uint8_t>& file, Edit edit)
{
    namespace def = format::definition;
    std::uint8_t* block = file.data() + def::kMaskedOffset;
    applyRc4(def::kHeaderMaskKey, sizeof def::kHeaderMaskKey, block, def::kMaskedSize);
    edit(block - def::kMaskedOffset); // offsets stay those of the page
    applyRc4(def::kHeaderMaskKey, sizeof def::kHeaderMaskKey, block, def::kMaskedSize);
}

// Gives a copy of a file the database password password (ASCII).
inline void setPassword(std::vector<std::uint8_t>& file, const std::string& password)
{
    namespace def = format::definition;
    editMaskedBlock(file, [&](std::uint8_t* page) {
        double date;
        std::memcpy(&date, page + def::kCreationDateOffset, 8);
        const std::uint32_t days = std::uint32_t(std::int32_t(date));
        for (std::size_t i = 0; i < def::kPasswordSize; ++i) {
            std::uint8_t byte = 0;
            if (i % 2 == 0 && i / 2 < password.size())
                byte = std::uint8_t(password[i / 2]);
            page[def::kPasswordOffset + i] = byte ^ std::uint8_t(days >> (8 * (i % 4)));
        }
    });
}

inline void setDatabaseKey(std::vector<std::uint8_t>& file, std::uint32_t key)
{
    editMaskedBlock(file, [&](std::uint8_t* page) {
        for (int i = 0; i < 4; ++i)
            page[format::definition::kDatabaseKeyOffset + std::size_t(i)] = std::uint8_t(key >> (8 * i));
    });
}

// A fresh folder for one test's files.
inline std::filesystem::path scratchFolder(const std::string& name)
{
    const auto folder = std::filesystem::path(TAMSEL_BINARY_DIR) / "test-scratch" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace tamsel::jet::testing
