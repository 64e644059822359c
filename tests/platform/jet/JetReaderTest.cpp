// The reader over small images built byte by byte: every column type in rows, null masks,
// deleted and moved rows, long values of each kind, the definition page's checks, and damaged
// bytes, which must give an error naming the page and never a crash.
#include "EveryTypeImage.h"
#include "JetFixtures.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/Database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <sys/stat.h>

namespace tamsel::jet {
namespace {

using namespace tamsel::jet::testing;

// Reads a table to its end in scan order. When addresses is given, the two lists grow together, so
// entry i of one belongs to entry i of the other. Errors from damaged pages pass through to the
// caller.
std::vector<std::vector<Value>> readAll(const Database& database, const std::string& table,
                                        std::vector<RowAddress>* addresses = nullptr)
{
    TableScan scan(database, database.table(table));
    std::vector<std::vector<Value>> rows;
    while (scan.next()) {
        rows.push_back(scan.values());
        if (addresses)
            addresses->push_back(scan.address());
    }
    return rows;
}

TEST(JetReader, ReadsRowsOfEveryColumnType)
{
    auto database = Database::openImage(everyTypeImage(), "every.mdb");
    ASSERT_EQ(database->catalog().size(), 1u);
    EXPECT_EQ(database->catalog()[0].name, "T");
    const auto definition = database->table("t"); // names match without regard to case
    ASSERT_EQ(definition->columns.size(), 14u);
    // Column positions are fixed by the image and used as plain numbers from here on: 3 is the
    // autonumber, 9 the decimal, 10 the short text and 11 the long text.
    EXPECT_TRUE(definition->columns[3].isAutoNumber());
    EXPECT_EQ(definition->columns[9].precision, 10);

    std::vector<RowAddress> addresses;
    const auto rows = readAll(*database, "T", &addresses);
    ASSERT_EQ(rows.size(), 5u); // the deleted row is left out, the moved one is met on its page

    // Bytes 0 to 15 all differ, so any swapped pair within the GUID would show.
    Guid guid;
    for (int i = 0; i < 16; ++i)
        guid.bytes[std::size_t(i)] = std::uint8_t(i);
    const std::vector<Value>& full = rows[0];
    EXPECT_EQ(full[0], Value(true));
    EXPECT_EQ(full[1], Value(std::int64_t(200)));
    EXPECT_EQ(full[2], Value(std::int64_t(-7)));
    EXPECT_EQ(full[3], Value(std::int64_t(123456)));
    // Currency is compared as its stored integer, in ten-thousandths: 12345678 is 1234.5678.
    EXPECT_EQ(full[4], Value(Currency{12345678}));
    EXPECT_EQ(full[5], Value(0.25));
    EXPECT_EQ(full[6], Value(3.125));
    // Days are counted from 30 December 1899 with the time as the fraction, so this is noon on 1
    // January 2000.
    EXPECT_EQ(full[7], Value(DateTime{36526.5}));
    EXPECT_EQ(full[8], Value(guid));
    // The text form brings sign, digits and scale into one comparison: a lost sign or a shifted
    // point would both change it.
    EXPECT_EQ(std::get<Decimal>(full[9]).toString(), "-19.99");
    EXPECT_EQ(full[10], Value(std::string("Ann")));
    EXPECT_EQ(full[11], Value(std::string("hi")));
    EXPECT_EQ(full[12], Value(Bytes{9, 8, 7}));
    EXPECT_EQ(full[13], Value(Bytes{1, 2, 3}));

    const std::vector<Value>& empty = rows[1];
    // A Yes/No column has no null state, so it reads as false where all the others read as null.
    // This is why the loop below starts at 1.
    EXPECT_EQ(empty[0], Value(false));
    for (std::size_t i = 1; i < empty.size(); ++i)
        EXPECT_TRUE(isNull(empty[i])) << i;

    // The row written with fewer columns: the missing ones are null.
    EXPECT_EQ(rows[2][10], Value(std::string("Old")));
    // The same holds for a row that ends before later columns: the Yes/No value is false, while
    // the absent text and binary columns are null.
    EXPECT_EQ(rows[2][0], Value(false));
    EXPECT_TRUE(isNull(rows[2][11]));
    EXPECT_TRUE(isNull(rows[2][13]));

    // 2500 characters in two runs of different letters, so a lost piece or pieces joined in the
    // wrong order would give another string.
    EXPECT_EQ(rows[3][11], Value(std::string(1500, 'a') + std::string(1000, 'b')));
    // Empty text is a value of its own and must not come back as null.
    EXPECT_EQ(rows[3][10], Value(std::string()));

    // The moved row comes where its bytes are (after the data page), with its pointer's address.
    EXPECT_EQ(rows[4][10], Value(std::string("Moved")));
    EXPECT_EQ(addresses[4], (RowAddress{kDataPage, 3}));

    // Seeking by address finds each row again, the moved one included; the deleted one is gone.
    TableScan scan(*database, definition);
    // The address names the slot on the data page that holds the pointer, and the seek has to
    // follow it to the row's bytes on the overflow page.
    ASSERT_TRUE(scan.seek(RowAddress{kDataPage, 3}));
    EXPECT_EQ(scan.value(10), Value(std::string("Moved")));
    // All four of these give false and not an exception: a deleted row, a row number past the
    // page's row table, a page that holds long values, and a page number far beyond the ten pages
    // of the image. An address that no longer leads to a row is an ordinary outcome of a seek.
    EXPECT_FALSE(scan.seek(RowAddress{kDataPage, 2}));
    EXPECT_FALSE(scan.seek(RowAddress{kDataPage, 99}));
    EXPECT_FALSE(scan.seek(RowAddress{kLongValuePage, 0}));
    EXPECT_FALSE(scan.seek(RowAddress{5000, 0}));
}

TEST(JetReader, AMovedRowWithoutTheDeletedFlagIsMetOnce)
{
    Bytes bytes = everyTypeImage();
    // The first entry of the row table on the overflow page, which is the moved row's own entry.
    const std::size_t entry = kOverflowPage * format::kPageSize + format::data::kRowTableOffset;
    // The mask keeps the offset and drops the flag bits, so the row now looks like an ordinary one
    // on its page. A scan that trusted the flag alone would return it twice, once there and once
    // through the pointer.
    put16(bytes, entry, readU16(&bytes[entry]) & format::data::kRowOffsetMask);
    auto database = Database::openImage(bytes, "moved.mdb");
    std::vector<RowAddress> addresses;
    const auto rows = readAll(*database, "T", &addresses);
    // Still five rows, and the last keeps the address of its pointer, so the copy that was dropped
    // is the one met directly on the overflow page.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[4][10], Value(std::string("Moved")));
    EXPECT_EQ(addresses[4], (RowAddress{kDataPage, 3}));
}

TEST(JetReader, FollowsReferenceUsageMaps)
{
    // The table's map becomes a reference map: its first slot names usage-map page 10, whose
    // bitmap marks the data and overflow pages.
    Bytes bytes = everyTypeImage();
    const std::size_t mapsPage = kMapsPage * format::kPageSize;
    // The second entry of the row table, two bytes in, belongs to the table's own map. Masking
    // with 0x1FFF removes the flag bits and leaves the row's offset within the page.
    const std::size_t tableMapRow = mapsPage + (readU16(&bytes[mapsPage + format::data::kRowTableOffset + 2]) & 0x1FFF);
    // The old map's 69 bytes are cleared first, so none of its bitmap can be read as further page
    // numbers. Slots left at zero name no page.
    std::fill(bytes.begin() + std::ptrdiff_t(tableMapRow), bytes.begin() + std::ptrdiff_t(tableMapRow + 69), 0);
    bytes[tableMapRow] = format::usagemap::kReference;
    put32(bytes, tableMapRow + 1, 10);
    // The image has ten pages, numbered 0 to 9, so the page appended below becomes page 10, the
    // number just written into the slot.
    Bytes mapPage(format::kPageSize, 0);
    mapPage[0] = std::uint8_t(format::PageType::UsageMap);
    mapPage[1] = 1;
    for (std::uint32_t page : {kDataPage, kOverflowPage})
        mapPage[format::usagemap::kMapPageBitmapOffset + page / 8] |= std::uint8_t(1u << (page % 8));
    bytes.insert(bytes.end(), mapPage.begin(), mapPage.end());

    auto database = Database::openImage(bytes, "reference.mdb");
    EXPECT_EQ(readAll(*database, "T").size(), 5u);

    // A slot naming a page of another kind is damage.
    bytes[10 * format::kPageSize] = std::uint8_t(format::PageType::Data);
    EXPECT_THROW(readAll(*Database::openImage(bytes, "reference.mdb"), "T"), PlatformError);
}

// Gives the message of a failed open, or an empty string when the image opens. Only PlatformError
// is caught, so an exception of another type ends the test.
std::string openError(const Bytes& bytes, const std::string& password = {})
{
    try {
        OpenOptions options;
        options.password = password;
        Database::openImage(bytes, "x.mdb", options);
    } catch (const PlatformError& error) {
        return error.what();
    }
    return {};
}

TEST(JetReader, RefusesFilesItCannotReadAndSaysWhy)
{
    const Bytes good = everyTypeImage();
    // Replaces the first page with one built from the given spec and leaves the other pages alone,
    // so what differs between the cases is the header.
    auto with = [&](HeaderSpec newTable) {
        Bytes bytes = good;
        const Bytes header = definitionPage(newTable);
        std::copy(header.begin(), header.end(), bytes.begin());
        return bytes;
    };
    // Each spec changes just the fields its case is about and keeps the defaults for the rest, so
    // a refusal can be traced to those fields.
    HeaderSpec jet3;
    jet3.version = format::definition::kVersionJet3;
    HeaderSpec ace;
    ace.engine = format::definition::kAceEngineName;
    ace.version = 2;
    HeaderSpec aceVersion;
    // The engine name stays at its default here, so the file has to be recognised by the version
    // alone.
    aceVersion.version = 3;
    HeaderSpec encoded;
    encoded.databaseKey = 0x12345678;
    HeaderSpec protectedFile;
    // The accented letter shows that the password given as a narrow string is converted before it
    // is compared with the stored 16-bit one. It also makes "sesame" a near miss.
    protectedFile.password = u"s\u00E9same";
    // Removing 100 bytes leaves the last page, number 9, incomplete, which is the page the message
    // must name.
    Bytes truncated(good.begin(), good.begin() + std::ptrdiff_t(good.size() - 100));
    Bytes notAccess = good;
    // Overwrites exactly 15 bytes without a terminating zero. The file keeps its size and
    // everything else, so the text at this place decides the refusal.
    std::memcpy(&notAccess[4], "Something else!", 15);

    struct Case {
        const char* what;
        Bytes bytes;
        std::string password;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"Jet 3", with(jet3), "", "Jet 3 format of Access 97"},
        {"ACE by name", with(ace), "", "ACE format of Access 2007"},
        {"ACE by version", with(aceVersion), "", "ACE format of Access 2007"},
        {"encoded", with(encoded), "", "encoded (encrypted)"},
        {"password missing", with(protectedFile), "", "is protected by a password"},
        {"password wrong", with(protectedFile), "sesame", "password given for the database file 'x.mdb' is not correct"},
        {"truncated", truncated, "", "ends in the middle of page 9"},
        {"empty", Bytes{}, "", "is not an Access database file (it is empty)"},
        {"other file", notAccess, "", "is not an Access database file"},
        {"too short", Bytes(100, 0), "", "too short"},
    };
    // An image that opens gives an empty message, which contains none of the expected texts, so a
    // case that is not refused fails here as well.
    for (const Case& c : cases)
        EXPECT_NE(openError(c.bytes, c.password).find(c.expected), std::string::npos)
            << c.what << ": " << openError(c.bytes, c.password);

    // The right password opens the file.
    EXPECT_EQ(openError(with(protectedFile), "s\u00E9same"), "");
    auto database = Database::openImage(with(protectedFile), "x.mdb", OpenOptions{"s\u00E9same"});
    // The header gives the password back decoded, a stricter check than the open succeeding.
    EXPECT_EQ(database->header().password, u"s\u00E9same");
    EXPECT_EQ(database->header().codePage, 1252);
}

// Goes further than openError: it reads every row of each table in the catalog, since much of the
// damage shows up only when pages are visited. The first error ends the reading and is returned.
std::string readError(const Bytes& bytes)
{
    try {
        auto database = Database::openImage(bytes, "x.mdb");
        for (const CatalogEntry* entry : database->tableEntries())
            readAll(*database, entry->name);
    } catch (const PlatformError& error) {
        return error.what();
    }
    return {};
}

TEST(JetReader, DamagedBytesGiveAnErrorNamingThePage)
{
    const Bytes good = everyTypeImage();
    // Works on a fresh copy each time, so damage does not build up from case to case. The offset
    // counts from the start of the given page, and the bytes overwrite and never insert, so
    // nothing else moves.
    auto patched = [&](std::size_t page, std::size_t offset, std::vector<std::uint8_t> bytes) {
        Bytes copy = good;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + std::ptrdiff_t(page * format::kPageSize + offset));
        return copy;
    };
    const std::size_t rowTable = format::data::kRowTableOffset;
    struct Case {
        const char* what;
        Bytes bytes;
        const char* expected;
    };
    // Numbers are stored low byte first: 00 10 00 00 is page 4096, and FF 0F is 4095 rows. In the
    // owned-pages field the first byte is a row number and the page follows, so 00 77 00 00 is row
    // 0 of page 119. In a row entry the top bits are flags: 0x9F00 is a deleted row at offset
    // 7936, and 0x4800 is an overflow pointer at offset 2048.
    const std::vector<Case> cases = {
        {"catalog definition is not a TDEF", patched(2, 0, {1}), "page 2: it should hold a table definition"},
        {"catalog claims too many columns", patched(2, format::tdef::kColumnCountOffset, {0xFF, 0xFF}), "page 2"},
        {"definition continues on a missing page", patched(kTablePage, format::tdef::kNextPageOffset, {0x00, 0x10, 0, 0}),
         "page 4096 is referred to, but the file has only 10 pages"},
        // Pages are numbered from 0: the page count itself is one past the last page.
        {"definition continues just past the last page", patched(kTablePage, format::tdef::kNextPageOffset, {10, 0, 0, 0}),
         "page 10 is referred to, but the file has only 10 pages"},
        {"definition continues on itself", patched(kTablePage, format::tdef::kNextPageOffset, {kTablePage, 0, 0, 0}),
         "page 5: its chain of definition pages loops"},
        {"usage map on a missing page", patched(kTablePage, format::tdef::kOwnedPagesOffset, {0, 0x77, 0, 0}),
         "page 119 is referred to"},
        {"usage map of unknown kind", patched(kMapsPage, format::kPageSize - 69 * 2, {7}), "usage map is of unknown kind"},
        {"row count beyond the page", patched(kDataPage, format::data::kRowCountOffset, {0xFF, 0x0F}), "page 6: it claims 4095 rows"},
        {"row starting inside the row table", patched(kDataPage, rowTable, {2, 0}), "page 6: row 0 has impossible bounds"},
        // Offsets may reach 8191, past the 4096-byte page: a deleted row 0 there gives row 1
        // an end beyond the page.
        {"row ending past the page", patched(kDataPage, rowTable, {0x00, 0x9F}), "page 6: row 1 has impossible bounds"},
        {"overflow pointer to the definition page", patched(kDataPage, rowTable + 6, {0x00, 0x48}), "page 0: it should hold rows"},
        {"long value pointer to a non-data page", patched(kLongValuePage, 0, {2}), "page 8: it should hold long values"},
        {"long value chain ends early", patched(kChainPage, format::data::kRowCountOffset, {0, 0}),
         "page 9: a long value refers to row 0, which is not there"},
        // The usage map gives the page to T; its rows must not vanish unnoticed.
        {"listed page owned by another table", patched(kDataPage, format::data::kOwnerOffset, {2, 0, 0, 0}),
         "page 6: the usage map of table 'T' lists it among the table's pages, but it holds rows of the table "
         "defined on page 2"},
        {"listed page of another kind", patched(kDataPage, 0, {std::uint8_t(format::PageType::IndexLeaf)}),
         "page 6: the usage map of table 'T' lists it among the table's pages, but it is not a data page"},
    };
    for (const Case& c : cases) {
        const std::string error = readError(c.bytes);
        // The two checks are separate so that a refusal of another kind, such as an unsupported
        // format, does not count as a report of damage. When nothing is noticed the message is
        // empty and both fail.
        EXPECT_NE(error.find("is damaged"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    }
}

TEST(JetReader, AFileCutShortWhileReadIsAnErrorNamingIt)
{
    const auto fixture = std::filesystem::path(TAMSEL_SHARED_FIXTURES) / "testV2000.mdb";
    if (!std::filesystem::exists(fixture))
        GTEST_SKIP() << "The shared Jet 4 fixtures are not there (" TAMSEL_SHARED_FIXTURES ")";
    const auto file = scratchFolder("jet_reader_cut_short") / "shrinking.mdb";
    std::filesystem::copy_file(fixture, file);
    // The copy takes over the fixture's permissions. If that file is read-only the copy is too,
    // and shortening it would be refused without this.
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    auto database = Database::open(file.string());
    // The cut must come after the open, so that the length seen then no longer holds. Sixteen
    // pages of 4096 bytes leave 65536 bytes.
    std::filesystem::resize_file(file, 16 * format::kPageSize);
    std::string errors;
    // Each table has its own try block, as one whose pages all lie before the cut can still be
    // read. The messages are collected and one of them has to report the shortened file.
    for (const CatalogEntry* entry : database->tableEntries()) {
        try {
            readAll(*database, entry->name);
        } catch (const PlatformError& error) {
            errors += std::string(error.what()) + "\n";
        }
    }
    EXPECT_NE(errors.find("Cannot read the database file '" + file.string() + "': it became shorter while it was read"),
              std::string::npos)
        << errors;
}

TEST(JetReader, RefusesWhatIsNotARegularFileWithoutWaitingOnIt)
{
    const auto folder = scratchFolder("jet_reader_not_regular");
    const auto fifo = folder / "pipe.mdb";
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here. A reader that opened first and checked afterwards would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& path : {fifo, folder}) {
        try {
            Database::open(path.string());
            ADD_FAILURE() << path << " was opened";
        } catch (const PlatformError& error) {
            // The full text is compared, because the pipe and the folder must give the same
            // message apart from the path.
            EXPECT_EQ(std::string(error.what()),
                      "Cannot open the database file '" + path.string() + "': it is not a regular file.");
        }
    }
}

TEST(JetReader, RandomDamageNeverCrashes)
{
    const Bytes good = everyTypeImage();
    // The fixed seed makes each run with the same library damage the same bytes, so a failing
    // round can be repeated.
    std::mt19937 random(20261222);
    // Starts at the second page, leaving the header intact, so that most rounds get past the open
    // and reach the reading code. Both ends are inclusive, hence the size less one.
    std::uniform_int_distribution<std::size_t> position(format::kPageSize, good.size() - 1);
    // An int is drawn and narrowed because the standard distribution does not accept byte-sized
    // types.
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> count(1, 16);
    int failures = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes copy = good;
        // The count is drawn once, when the loop starts. A position may be hit twice or be given
        // the value it already had, so a round can change fewer bytes than drawn, or none.
        for (int n = count(random); n > 0; --n)
            copy[position(random)] = std::uint8_t(byte(random));
        // A round without an error is acceptable, since damage to unused space or to a stored
        // value cannot be noticed. An exception other than PlatformError would escape readError
        // and fail the test.
        if (!readError(copy).empty())
            ++failures;
    }
    // Most damage is noticed; none of it crashes (the sanitizers watch the rest).
    EXPECT_GT(failures, 0);
}

} // namespace
} // namespace tamsel::jet
