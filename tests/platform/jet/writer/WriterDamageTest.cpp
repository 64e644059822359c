// Files damaged by someone else: the writer reads their pages through the reader's checks, so
// a row table or a definition that does not fit its page is an error naming the page, and the
// file stays as it was.
#include "platform/jet/writer/WriterFixtures.h"

#include "platform/jet/writer/Encoding.h"

#include <gtest/gtest.h>

#include <functional>

namespace tamsel::jet::writer {
namespace {

using namespace tamsel::jet::testing;
using test::TempFolder;

// Where the interesting parts of the sample file ended up, as the writer reported them, so that
// the damage can be aimed without parsing the file.
struct Sample {
    std::string file;
    std::uint32_t dataPage = 0;   // the page of the table's rows
    std::uint32_t tdefPage = 0;
    RowAddress firstRow;
};

// A table of three rows, a text and a memo each.
Sample makeSample(const std::string& file)
{
    DatabaseWriter::createDatabase(file);
    auto writer = DatabaseWriter::open(file);
    writer->createTable(rowsTable(0));
    Sample sample{file, 0, 0, {}};
    for (std::int64_t i = 0; i < 3; ++i) {
        const RowAddress at = writer->insertRow("Rows", {i, "row " + std::to_string(i), std::string(400, 'm')});
        if (i == 0)
            sample.firstRow = at;
    }
    // The damage to the row table hits its first entry, so the page that counts is the one holding
    // the first row.
    sample.dataPage = sample.firstRow.page;
    sample.tdefPage = writer->table("Rows").tdefPage;
    return sample;
}

std::vector<Value> changed() { return {std::int64_t(7), std::string("changed"), std::string("memo")}; }

TEST(WriterDamage, DamagedPagesOfAnotherWriterAreErrorsNamingThePageAndLeaveTheFileAsItWas)
{
    TempFolder folder;
    const Sample sample = makeSample(folder.file("pristine.mdb"));
    const std::vector<std::uint8_t> pristine = readFile(sample.file);
    // Page n starts at byte n * kPageSize. The widening to size_t comes before the multiplication,
    // so the product is not cut to 32 bits.
    const auto patchU16 = [](std::vector<std::uint8_t>& bytes, std::uint32_t page, std::size_t offset, std::uint16_t value) {
        putU16(bytes.data() + std::size_t(page) * format::kPageSize + offset, value);
    };
    const std::size_t firstEntry = format::data::kRowTableOffset;
    struct Damage {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> apply;
        std::uint32_t page;
    };
    // Each entry pairs one overwritten field with the page the error must name: the data page for
    // the first three, the definition page for the last two. A row count of 0xFFFF, for instance,
    // would need 131070 bytes of two-byte entries.
    const Damage damages[] = {
        {"a row count no page can hold",
         [&](auto& b) { patchU16(b, sample.dataPage, format::data::kRowCountOffset, 0xFFFF); }, sample.dataPage},
        {"a row offset past the end of the page",
         [&](auto& b) { patchU16(b, sample.dataPage, firstEntry, 0x1FFF); }, sample.dataPage},
        {"a row offset inside the row table",
         [&](auto& b) { patchU16(b, sample.dataPage, firstEntry, 4); }, sample.dataPage},
        {"a column outside the row's null mask",
         [&](auto& b) {
             // The table has no indexes, so its first column definition starts where index
             // statistics would otherwise be. Column number 200 is far beyond the three columns
             // the rows were written with.
             patchU16(b, sample.tdefPage, format::tdef::kRealIndexStatsOffset + format::column::kNumberOffset, 200);
         },
         sample.tdefPage},
        {"a definition longer than its pages",
         [&](auto& b) { putU32(b.data() + std::size_t(sample.tdefPage) * format::kPageSize + 8, 0xFFFFFF); },
         sample.tdefPage},
    };
    struct Change {
        const char* what;
        std::function<void(DatabaseWriter&)> run;
    };
    // Update and delete aim at the first row, the one whose entry is damaged; insert needs no
    // address.
    const Change changes[] = {
        {"insert", [](DatabaseWriter& w) { w.insertRow("Rows", changed()); }},
        {"update", [&](DatabaseWriter& w) { w.updateRow("Rows", sample.firstRow, changed()); }},
        {"delete", [&](DatabaseWriter& w) { w.deleteRow("Rows", sample.firstRow); }},
    };
    // All fifteen pairs start from a fresh copy of the pristine bytes, so no damage carries over
    // to the next pair.
    for (const Damage& damage : damages)
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(damage.what) + ", " + change.what);
            const std::string file = folder.file("damaged.mdb");
            std::vector<std::uint8_t> bytes = pristine;
            damage.apply(bytes);
            writeFile(file, bytes);
            // Opening is part of the attempt, so the refusal may come from there or from the
            // change itself.
            const std::string error = refusalOf([&] {
                auto writer = DatabaseWriter::open(file);
                change.run(*writer);
            });
            // The colon ends the number, so an error about page 12 cannot pass for page 1.
            EXPECT_NE(error.find("is damaged: page " + std::to_string(damage.page) + ":"), std::string::npos) << error;
            // The comparison is with the damaged bytes, not the pristine ones: a refused change
            // must not repair anything either.
            EXPECT_EQ(readFile(file), bytes);
        }
}

} // namespace
} // namespace tamsel::jet::writer
