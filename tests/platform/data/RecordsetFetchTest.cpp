// Reading a recordset's source in steps (adAsyncFetch): Open reads the first records only, and
// every member that needs more reads them first, so that a recordset read in steps answers
// exactly as one read whole, from a Jet table (read past SQL) and an SQLite one (a statement).
#include "DataTestSupport.h"

#include "platform/data/Catalog.h"

#include <gmock/gmock.h>

#include <functional>

namespace tamsel::data::test {
namespace {

using ::testing::HasSubstr;

// The SQL that fills the SQLite table repeats this number as a literal 250, so change both
// together.
constexpr int kRows = 250;
// Must stay well below kRows, or a stepped Open would read everything and the comparisons would
// prove nothing.
constexpr int kFirst = 40;

// The name becomes part of the test's name, and the extension of fileName decides which kind of
// file SetUp builds.
struct StorageCase {
    const char* name;
    const char* fileName;
};

// Runs each test against a table t of 250 rows, n from 1 to 250, once per storage.
class RecordsetFetchTest : public ::testing::TestWithParam<StorageCase> {
protected:
    void SetUp() override
    {
        file = folder.file(GetParam().fileName);
        if (file.ends_with(".mdb")) {
            Catalog catalog;
            auto made = catalog.Create("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";Jet OLEDB:Engine Type=5");
            made->Execute("CREATE TABLE t (n LONG, label TEXT(20))");
            // As 37 and 250 share no factor, the labels are r0 to r249, each once and out of
            // order: n = 1 gives r37, n = 7 gives r9. Find and Sort therefore cannot succeed by
            // following n.
            for (std::int64_t n = 1; n <= kRows; ++n)
                made->Execute("INSERT INTO [t] (n, label) VALUES (?, ?)", {n, "r" + std::to_string((n * 37) % kRows)});
        } else {
            runSql(file, "CREATE TABLE t (n INTEGER, label VARCHAR(20));"
                         "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 250)"
                         " INSERT INTO t SELECT n, 'r' || ((n * 37) % 250) FROM c;");
        }
        connection = openConnection(file, adUseClient);
    }

    // Opens the same table whole or in steps, differing only in the adAsyncFetch flag, so that the
    // two results can be compared.
    std::unique_ptr<Recordset> open(bool stepped)
    {
        auto rs = std::make_unique<Recordset>();
        // Set before Open, because Open does the first read.
        rs->SetInitialFetchSize(kFirst);
        rs->Open("t", connection, adOpenStatic, adLockOptimistic, adCmdTable | (stepped ? int(adAsyncFetch) : 0));
        return rs;
    }

    TempFolder folder;
    std::string file;
    std::shared_ptr<Connection> connection;
};

TEST_P(RecordsetFetchTest, OpenReadsTheFirstRecordsAndFetchMoreTheNextBlocks)
{
    auto rs = open(true);
    EXPECT_EQ(rs->FetchedCount(), kFirst);
    EXPECT_FALSE(rs->FetchComplete());
    EXPECT_EQ(rs->Fields().Item("n").Value(), "1");
    // The argument is how many more records to read, the result how many are read in total: 40 +
    // 100 = 140.
    EXPECT_EQ(rs->FetchMore(100), kFirst + 100);
    // Only 110 records are left, so asking for 1000 stops at 250. Further calls keep returning
    // 250.
    EXPECT_EQ(rs->FetchMore(1000), kRows);
    EXPECT_TRUE(rs->FetchComplete());
    EXPECT_EQ(rs->FetchMore(10), kRows);
    EXPECT_EQ(column(*rs, "n"), column(*open(false), "n"));
}

// Each member that needs records past those read gives what it gives after a whole read.
TEST_P(RecordsetFetchTest, MembersThatNeedMoreRecordsReadThemFirst)
{
    // readsAll tells whether the stepped recordset must be complete after run, which also catches
    // a member that reads more than it needs.
    struct Case {
        const char* what;
        bool readsAll;
        std::function<std::string(Recordset&)> run;
    };
    // Position 247 can be reached without reading to the end, so that case leaves the recordset
    // incomplete. The label r13 belongs to n = 149, far past the first 40 records.
    const Case cases[] = {
        {"RecordCount", true, [](Recordset& rs) { return std::to_string(rs.RecordCount()); }},
        {"MoveLast", true, [](Recordset& rs) { rs.MoveLast(); return rs.Fields().Item("n").Value(); }},
        {"walking with MoveNext", true, [](Recordset& rs) { return column(rs, "label"); }},
        {"AbsolutePosition past the records read", false,
         [](Recordset& rs) { rs.SetAbsolutePosition(kRows - 3); return rs.Fields().Item("label").Value(); }},
        {"the last record's bookmark", true,
         [](Recordset& rs) { rs.SetBookmark(kRows); return rs.Fields().Item("n").Value(); }},
        {"Find", true,
         [](Recordset& rs) { rs.Find("label = 'r13'"); return std::to_string(rs.AbsolutePosition()); }},
        {"Sort", true,
         [](Recordset& rs) { rs.SetSort("[label] Desc, [n]"); return column(rs, "n"); }},
        {"a new record", true,
         [](Recordset& rs) {
             // The addition must come after all 250 records, giving 251 of 251 even when only 40
             // were read before it.
             rs.AddNew();
             rs.Fields().Item("n").SetValue("999");
             rs.Update();
             return std::to_string(rs.AbsolutePosition()) + " of " + std::to_string(rs.RecordCount());
         }},
        {"disconnecting", true,
         [](Recordset& rs) { rs.SetActiveConnection(nullptr); return std::to_string(rs.RecordCount()); }},
    };
    for (const Case& c : cases) {
        // The new-record case leaves a row 999 in the file. It is removed before both the whole
        // and the stepped run, so each starts from the same 250 rows.
        connection->Execute("DELETE FROM [t] WHERE n = 999");
        auto whole = open(false);
        const std::string expected = c.run(*whole);
        whole.reset();
        connection->Execute("DELETE FROM [t] WHERE n = 999");
        auto stepped = open(true);
        // Without records still to read, the comparison below would say nothing about reading in
        // steps.
        ASSERT_FALSE(stepped->FetchComplete()) << c.what;
        EXPECT_EQ(c.run(*stepped), expected) << c.what;
        EXPECT_EQ(stepped->FetchComplete(), c.readsAll) << c.what;
    }
}

TEST_P(RecordsetFetchTest, CloseAndRequeryStopTheReadingAndLetTheFileGo)
{
    auto rs = open(true);
    rs->Close();
    // A closed recordset has no records and nothing left to read, hence complete, but asking it
    // for more is an error.
    EXPECT_EQ(rs->FetchedCount(), 0);
    EXPECT_TRUE(rs->FetchComplete());
    EXPECT_THAT(errorOf([&] { rs->FetchMore(10); }), HasSubstr("closed"));

    // Requery reads the first records again, and the rest in steps as before.
    rs = open(true);
    // Brings the total to 100, so the 40 after Requery shows that reading began afresh.
    rs->FetchMore(60);
    rs->Requery();
    EXPECT_EQ(rs->FetchedCount(), kFirst);
    EXPECT_EQ(rs->RecordCount(), kRows);

    // A recordset still reading keeps its file open after its connection closed.
    rs = open(true);
    // With 210 records unread, both the connection and the test's pointer to it go; RecordCount
    // must still reach 250.
    connection->Close();
    connection.reset();
    EXPECT_EQ(rs->RecordCount(), kRows);
}

TEST_P(RecordsetFetchTest, ASourceThatFitsTheFirstReadIsCompleteAtOnce)
{
    auto rs = std::make_unique<Recordset>();
    // The boundary case: the first read takes exactly all 250 records, and completeness must be
    // known without another fetch.
    rs->SetInitialFetchSize(kRows);
    rs->Open("t", connection, adOpenStatic, adLockOptimistic, adCmdTable | adAsyncFetch);
    EXPECT_TRUE(rs->FetchComplete());
    EXPECT_EQ(rs->FetchedCount(), kRows);
    EXPECT_THAT(errorOf([&] { rs->SetInitialFetchSize(0); }), HasSubstr("not a number of records"));
    // The flag goes with a statement too; without a command kind (-1) there is no flag to add.
    auto statement = std::make_unique<Recordset>();
    statement->SetInitialFetchSize(kFirst);
    statement->Open("SELECT n FROM [t] WHERE n > 10", connection, adOpenStatic, adLockOptimistic,
                    static_cast<int>(adCmdText) | adAsyncFetch);
    EXPECT_EQ(statement->FetchedCount(), kFirst);
    // Rows with n above 10 number 240, so counting has to read on from the first 40.
    EXPECT_EQ(statement->RecordCount(), kRows - 10);
    auto unflagged = std::make_unique<Recordset>();
    unflagged->SetInitialFetchSize(kFirst);
    unflagged->Open("SELECT n FROM [t]", connection, adOpenStatic, adLockOptimistic, adCmdUnspecified);
    // Without the flag the initial size of 40 has no effect and Open reads everything.
    EXPECT_TRUE(unflagged->FetchComplete());
}

// GoogleTest accepts only letters, digits and underscores in the names made here, so keep
// StorageCase names to those.
INSTANTIATE_TEST_SUITE_P(Storages, RecordsetFetchTest,
                         ::testing::Values(StorageCase{"Jet", "stepped.mdb"}, StorageCase{"Sqlite", "stepped.db"}),
                         [](const ::testing::TestParamInfo<StorageCase>& storage) { return std::string(storage.param.name); });

} // namespace
} // namespace tamsel::data::test
