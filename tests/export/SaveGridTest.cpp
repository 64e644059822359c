// SaveGrid to a new Access file, through the public members and the real save dialog: the
// column types the scan picks and every cell, read back by the provider, by mdb-export and by
// mdb-reader; which rows are saved; the refusals and failures with their exact texts, each
// leaving no target and no temporary file behind.
#include "SaveFixtures.h"
#include "support/FileRecords.h"

#include "export/SaveGrid.h"
#include "platform/data/Catalog.h"
#include "platform/data/Connection.h"
#include "platform/data/Recordset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProgressBar>

#include <sys/stat.h>
#include <unistd.h>

namespace tamsel {
namespace {

using testing::EntriesBelow;
using testing::FillSheet;
using testing::GridOnHost;
using testing::PrivateTempFolder;
using testing::Q;
using testing::SaveAs;
using testing::SetTicked;

using testing::ConnectionStringOf;

// Every record, fields joined by "|" (null as <null>), as the provider reads the file.
std::vector<std::string> RecordsOf(const QString& file, const std::string& table)
{
    return testing::RecordsInFile(file, "SELECT * FROM [" + table + "]");
}

struct SavedColumn {
    std::string name;
    int type;
    long long size;
};

std::vector<SavedColumn> ColumnsOf(const QString& file, const std::string& table)
{
    data::Recordset rs;
    rs.Open("SELECT * FROM [" + table + "]", ConnectionStringOf(file), data::adOpenStatic, data::adLockReadOnly);
    std::vector<SavedColumn> columns;
    for (int i = 0; i < rs.Fields().Count(); ++i) {
        const data::Field& field = rs.Fields().Item(i);
        columns.push_back({field.Name(), field.Type(), static_cast<long long>(field.DefinedSize())});
    }
    return columns;
}

struct SaveTest : ::testing::Test {
    test::TempFolder out;    // where the user saves
    PrivateTempFolder temp;  // the system's temporary folder, seen whole
    GridOnHost fixture;
    QString Out() const { return Q(out.path()); }
    QString Target(const QString& name) const { return Out() + "/" + name; }
};

// A 121-character text, with markup characters and non-Latin letters in it.
const QString kLongText = QString("Zürich <&> ") + QString(110, QChar(u'ж'));

TEST_F(SaveTest, ColumnTypesAndEveryCellReadBackByTheProviderMdbExportAndMdbReader)
{
    ASSERT_EQ(kLongText.size(), 121);
    FillSheet(*fixture.grid, {"Whole", "", "Mixed", "Real", "Note", "Paid", "Born"},
              {{"1", "7", "1", "1", "<b>&</b> \"x\"", "", "2010-03-24"},
               {"2", "", "abc", "2.5", kLongText, "", "2024-01-15"},
               {"", "-3", "x", "", "", "", ""}});
    fixture.grid->SetColumnType(6, colCheckBox);
    fixture.grid->SetColumnType(7, colDateControl);
    SetTicked(fixture, 1, 6, true);
    SetTicked(fixture, 3, 6, true);

    fixture.host->QueueDialog(SaveAs(Out(), "report.2010.mdb", "Sales"));
    fixture.grid->SaveGrid();
    fixture.ExpectWarnings({});

    const QString file = Target("report.mdb");
    ASSERT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(EntriesBelow(Out()), QStringList{"report.mdb"});
    EXPECT_EQ(EntriesBelow(temp.Path()), QStringList{}) << "no temporary file is left";
    EXPECT_FALSE(fixture.parts().pb->isVisible());
    EXPECT_EQ(fixture.host->CurrentScreenPointer(), host::ScreenPointer::Default);

    // The types: 3 Long, 202 Text(120), 5 Double, 203 Memo (a cell is longer than 120),
    // 11 Yes/No, 7 Date/Time; the empty header became "Field 2".
    const std::vector<SavedColumn> columns = ColumnsOf(file, "Sales");
    ASSERT_EQ(columns.size(), 7u);
    const std::vector<std::pair<std::string, int>> expected = {
        {"Whole", 3}, {"Field 2", 3}, {"Mixed", 202}, {"Real", 5}, {"Note", 203}, {"Paid", 11}, {"Born", 7}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(columns[i].name, expected[i].first);
        EXPECT_EQ(columns[i].type, expected[i].second) << columns[i].name;
    }
    EXPECT_EQ(columns[2].size, 120);

    const std::string longText = kLongText.toStdString();
    EXPECT_EQ(RecordsOf(file, "Sales"),
              (std::vector<std::string>{"1|7|1|1|<b>&</b> \"x\"|True|3/24/2010",
                                        "2|<null>|abc|2.5|" + longText + "|False|1/15/2024",
                                        "<null>|-3|x|<null>|<null>|True|<null>"}));

    // mdbtools.
    EXPECT_EQ(test::mdbTables(file.toStdString()), std::vector<std::string>{"Sales"});
    const auto exported = test::mdbExport(file.toStdString(), "Sales");
    ASSERT_EQ(exported.size(), 4u);
    EXPECT_EQ(exported[0], (std::vector<std::string>{"Whole", "Field 2", "Mixed", "Real", "Note", "Paid", "Born"}));
    EXPECT_EQ(exported[1], (std::vector<std::string>{"1", "7", "1", "1", "<b>&</b> \"x\"", "1", "2010-03-24 00:00:00"}));
    EXPECT_EQ(exported[2], (std::vector<std::string>{"2", "", "abc", "2.5", longText, "0", "2024-01-15 00:00:00"}));
    EXPECT_EQ(exported[3], (std::vector<std::string>{"", "-3", "x", "", "", "1", ""}));

    // mdb-reader.
    const test::Json dump = test::mdbReaderDump(file.toStdString(), "Sales");
    const std::vector<std::string> readerTypes = {"long", "long", "text", "double", "memo", "boolean", "datetime"};
    ASSERT_EQ(dump["columns"].array().size(), readerTypes.size());
    for (std::size_t i = 0; i < readerTypes.size(); ++i)
        EXPECT_EQ(dump["columns"][i]["type"].text(), readerTypes[i]) << i;
    EXPECT_EQ(dump["rowCount"].number(), 3);
    const test::Json& rows = dump["rows"];
    EXPECT_EQ(rows[0][0].number(), 1);
    EXPECT_EQ(rows[0][4].text(), "<b>&</b> \"x\"");
    EXPECT_TRUE(rows[0][5].boolean());
    EXPECT_EQ(rows[0][6].text(), "2010-03-24 00:00:00.000");
    EXPECT_TRUE(rows[1][1].isNull());
    EXPECT_EQ(rows[1][3].number(), 2.5);
    EXPECT_EQ(rows[1][4].text(), longText);
    EXPECT_FALSE(rows[1][5].boolean());
    EXPECT_EQ(rows[2][1].number(), -3);
    EXPECT_TRUE(rows[2][6].isNull());
}

// Which rows are saved: the empty entry row is not; a last row with any content is.
TEST_F(SaveTest, TheEmptyEntryRowIsLeftOutAndALastRowWithContentIsSaved)
{
    struct Case {
        const char* name;
        bool entryRow;        // the sheet ends with an empty row
        bool tickLastRow;     // the last row's box is ticked
        std::size_t records;
    };
    const Case cases[] = {
        {"entry row left out", true, false, 2},
        {"last row with text", false, false, 2},
        {"last row with only a ticked box", true, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridOnHost sheet;
        FillSheet(*sheet.grid, {"Name", "Done"}, {{"a"}, {"b"}}, c.entryRow);
        sheet.grid->SetColumnType(2, colCheckBox);
        if (c.tickLastRow)
            SetTicked(sheet, sheet.grid->Rows() - 1, 2, true);
        const QString name = QString("rows%1").arg(&c - cases);
        sheet.host->QueueDialog(SaveAs(Out(), name, "T"));
        sheet.grid->SaveGrid();
        sheet.ExpectWarnings({});
        EXPECT_EQ(RecordsOf(Target(name + ".mdb"), "T").size(), c.records);
    }
}

// Whole numbers a Long cannot hold make a Double column, so that the save does not fail half-way.
TEST_F(SaveTest, WholeNumbersBeyondALongMakeADoubleColumn)
{
    FillSheet(*fixture.grid, {"Small", "Big", "Huge"},
              {{"2147483647", "2147483648", "-12345678901234567890"}, {"-2147483648", "-5", "1"}});
    fixture.host->QueueDialog(SaveAs(Out(), "big", "T"));
    fixture.grid->SaveGrid();
    fixture.ExpectWarnings({});
    const QString file = Target("big.mdb");
    const auto columns = ColumnsOf(file, "T");
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0].type, 3);
    EXPECT_EQ(columns[1].type, 5);
    EXPECT_EQ(columns[2].type, 5);
    const auto exported = test::mdbExport(file.toStdString(), "T");
    ASSERT_EQ(exported.size(), 3u);
    EXPECT_EQ(exported[1], (std::vector<std::string>{"2147483647", "2147483648", "-1.234567890123457e+19"}));
    EXPECT_EQ(exported[2], (std::vector<std::string>{"-2147483648", "-5", "1"}));
}

// A folder and a file name a connection string has to quote: the file lands where it was asked.
TEST_F(SaveTest, AFolderAndNameHoldingSemicolonsAndQuotesGetTheFile)
{
    const QString folder = Out() + "/semi;colon \"double\" 'single' =";
    ASSERT_TRUE(QDir().mkpath(folder));
    FillSheet(*fixture.grid, {"Name", "Qty"}, {{"a", "1"}, {"b", "2"}});
    fixture.host->QueueDialog(SaveAs(folder, "it's;Mode=Read", "T"));
    fixture.grid->SaveGrid();
    fixture.ExpectWarnings({});
    EXPECT_EQ(EntriesBelow(folder), QStringList{"it's;Mode=Read.mdb"});
    EXPECT_EQ(RecordsOf(folder + "/it's;Mode=Read.mdb", "T"), (std::vector<std::string>{"a|1", "b|2"}));
}

TEST_F(SaveTest, ABoundGridIsNotSavedAndCancelWritesNothing)
{
    // Bound: the three-line message, no dialog.
    const QString bound = Target("bound.mdb");
    {
        data::Catalog catalog;
        catalog.Create(ConnectionStringOf(bound) + "Jet OLEDB:Engine Type=5");
        catalog.ActiveConnection()->Execute("CREATE TABLE [T] ([A] TEXT(10), [B] TEXT(10))");
        catalog.ActiveConnection()->Execute("INSERT INTO [T] ([A], [B]) VALUES ('x', 'y')");
    }
    fixture.grid->LoadGridFromTable(bound, "T");
    ASSERT_TRUE(fixture.grid->IsBoundGrid());
    fixture.AnswerOk();
    fixture.grid->SaveGrid();
    fixture.ExpectWarnings({"The Grid is binding with database file.\nUse [SaveGrid] method when you edit empty "
                            "Grid,\nand you want to save data to a new database file."});
    EXPECT_TRUE(fixture.host->DialogsShown().isEmpty());

    // Cancel in the dialog.
    GridOnHost sheet;
    FillSheet(*sheet.grid, {"A", "B"}, {{"1", "2"}});
    sheet.host->QueueDialog([&](QDialog& dialog) {
        auto& save = dynamic_cast<SaveFileDialog&>(dialog);
        save.SetFolderPath(Out());
        QTest::keyClicks(save.txtFileName(), "never");
        QTest::keyClicks(save.txtTableName(), "T");
        QTest::mouseClick(save.cmdCancel(), Qt::LeftButton);
    });
    sheet.grid->SaveGrid();
    sheet.ExpectWarnings({});
    EXPECT_FALSE(ProcessSaveVariables().SaveConfirmed);
    EXPECT_EQ(EntriesBelow(Out()), QStringList{"bound.mdb"});
    EXPECT_EQ(EntriesBelow(temp.Path()), QStringList{});
}

// A sheet shown after ClearGrid of a bound grid is plain text: the Yes/No and date columns of the
// table loaded before are not taken for check boxes or dates, so their texts are saved as typed.
TEST_F(SaveTest, ASheetAfterClearGridOfABoundTableKeepsItsTexts)
{
    const QString bound = Target("bound.mdb");
    {
        data::Catalog catalog;
        auto connection = catalog.Create(ConnectionStringOf(bound) + "Jet OLEDB:Engine Type=5");
        data::Table table;
        table.SetName("Orders");
        table.Columns().Append("Name", static_cast<int>(data::AdoType::VarWChar), 20);
        table.Columns().Append("Paid", static_cast<int>(data::AdoType::Boolean), 0);
        table.Columns().Append("Due", static_cast<int>(data::AdoType::Date), 8);
        catalog.Tables().Append(table);
        connection->Execute("INSERT INTO [Orders] VALUES ('tea', 1, '2024-01-15 00:00:00')");
    }
    fixture.grid->LoadGridFromTable(bound, "Orders");
    ASSERT_TRUE(fixture.grid->IsBoundGrid());
    fixture.ExpectWarnings({});

    fixture.grid->ClearGrid();
    FillSheet(*fixture.grid, {"Name", "Paid", "Due"}, {{"tea", "maybe", "soon"}, {"rice", "", "later"}});
    fixture.host->QueueDialog(SaveAs(Out(), "sheet", "T"));
    fixture.grid->SaveGrid();
    fixture.ExpectWarnings({});

    const QString file = Target("sheet.mdb");
    const auto columns = ColumnsOf(file, "T");
    ASSERT_EQ(columns.size(), 3u);
    for (const SavedColumn& column : columns)
        EXPECT_EQ(column.type, 202) << column.name;
    EXPECT_EQ(RecordsOf(file, "T"), (std::vector<std::string>{"tea|maybe|soon", "rice|<null>|later"}));
}

// A folder this process cannot write to: a fresh read-only folder, or, for the superuser, who
// writes to any such folder, the kernel's /sys.
QString UnwritableFolder(const QString& candidate)
{
    QDir().mkpath(candidate);
    ::chmod(QFile::encodeName(candidate).constData(), 0555);
    return ::access(QFile::encodeName(candidate).constData(), W_OK) == 0 ? QStringLiteral("/sys") : candidate;
}

TEST_F(SaveTest, AFailureHalfWayShowsWhyAndLeavesNoTargetNorTemporaryFile)
{
    // A cell of a date column that is no date, in the middle of the rows.
    FillSheet(*fixture.grid, {"Name", "Born"}, {{"a", "2010-03-24"}, {"b", "soon"}, {"c", "2011-01-01"}});
    fixture.grid->SetColumnType(2, colDateControl);
    fixture.host->QueueDialog(SaveAs(Out(), "dates", "T"));
    fixture.AnswerOk();
    fixture.grid->SaveGrid();
    ASSERT_EQ(fixture.host->Messages().size(), 1u);
    EXPECT_EQ(fixture.host->Messages()[0].text, "The cell in row 2, column 2 (\"soon\") is not a date.");
    EXPECT_EQ(fixture.host->Messages()[0].title, "Vantrel_Grid");
    fixture.host->ClearMessages();
    EXPECT_FALSE(fixture.parts().pb->isVisible());
    EXPECT_EQ(fixture.host->CurrentScreenPointer(), host::ScreenPointer::Default);

    // A folder that cannot be written: the rows are all written, the last step fails.
    const QString readOnly = UnwritableFolder(Out() + "/locked");
    fixture.grid->SetTextMatrix(2, 2, "2010-03-25");
    fixture.host->QueueDialog(SaveAs(readOnly, "dates", "T"));
    fixture.AnswerOk();
    fixture.grid->SaveGrid();
    ASSERT_EQ(fixture.host->Messages().size(), 1u);
    EXPECT_TRUE(fixture.host->Messages()[0].text.contains(readOnly)) << fixture.host->Messages()[0].text.toStdString();
    EXPECT_EQ(fixture.host->Messages()[0].title, "Vantrel_Grid");
    fixture.host->ClearMessages();
    EXPECT_FALSE(QFileInfo::exists(readOnly + "/dates.mdb"));

    ::chmod(QFile::encodeName(Out() + "/locked").constData(), 0755);
    EXPECT_EQ(EntriesBelow(Out()), QStringList{"locked"});
    EXPECT_EQ(EntriesBelow(temp.Path()), QStringList{});
}

TEST_F(SaveTest, ATableTheFileCannotTakeShowsTheTableMessage)
{
    const struct {
        const char* name;
        QStringList headers;
        QString table;
    } cases[] = {
        {"bracket in the table name", {"A", "B"}, "Sa]les"},
        {"two columns of one name", {"A", "A"}, "T"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GridOnHost sheet;
        FillSheet(*sheet.grid, c.headers, {{"1", "2"}});
        sheet.host->QueueDialog(SaveAs(Out(), "bad", c.table));
        sheet.AnswerOk();
        sheet.grid->SaveGrid();
        sheet.ExpectWarnings({"Can't Save " + Target("bad.mdb") +
                              " to MDB file with given table.\nData is invalid or not compatible as database "
                              "file,\nor invalid field name."});
        EXPECT_FALSE(sheet.parts().pb->isVisible());
        EXPECT_EQ(EntriesBelow(Out()), QStringList{});
        EXPECT_EQ(EntriesBelow(temp.Path()), QStringList{});
    }
}

// A host whose numbers are written the German way: "2,5" and "1.000" (a thousand).
class GermanNumbersHost : public host::ScriptedHost {
public:
    std::optional<double> TextToNumber(const QString& text) override
    {
        bool ok = false;
        const double value = QLocale(QLocale::German, QLocale::Germany).toDouble(text.trimmed(), &ok);
        return ok ? std::optional<double>(value) : std::nullopt;
    }
};

TEST_F(SaveTest, TheNumericTestIsTheHostsLocales)
{
    auto german = std::make_shared<GermanNumbersHost>();
    german->SetFailureHandler([](const QString& description) { ADD_FAILURE() << description.toStdString(); });
    fixture.grid->SetHostServices(german);
    // "1.5" is no number there (a group of one figure), whatever it means elsewhere.
    FillSheet(*fixture.grid, {"Price", "Count", "Code", "Dots"},
              {{"2,5", "1.000", "1.000,5", "1.5"}, {"10", "7", "abc", "2"}, {"-0,125", "12.345", "", ""}});
    german->QueueDialog(SaveAs(Out(), "de", "T"));
    fixture.grid->SaveGrid();
    EXPECT_TRUE(german->Messages().empty());
    const QString file = Target("de.mdb");
    const auto columns = ColumnsOf(file, "T");
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[0].type, 5);
    EXPECT_EQ(columns[1].type, 3);
    EXPECT_EQ(columns[2].type, 202);
    EXPECT_EQ(columns[3].type, 202);
    const auto exported = test::mdbExport(file.toStdString(), "T");
    ASSERT_EQ(exported.size(), 4u);
    EXPECT_EQ(exported[1], (std::vector<std::string>{"2.5", "1000", "1.000,5", "1.5"}));
    EXPECT_EQ(exported[2], (std::vector<std::string>{"10", "7", "abc", "2"}));
    EXPECT_EQ(exported[3], (std::vector<std::string>{"-0.125", "12345", "", ""}));
}

TEST(TempFolderPathTest, TheSystemsFolderWithASeparatorWhateverItsLength)
{
    test::TempFolder base;
    const QString deep = Q(base.path()) + "/" + QString(120, 'd');
    ASSERT_TRUE(QDir().mkpath(deep));
    const QByteArray old = qgetenv("TMPDIR");
    auto host = testing::StrictHost();
    qputenv("TMPDIR", QFile::encodeName(deep));
    EXPECT_EQ(saving::TempFolderPath(*host), deep + "/");
    qputenv("TMPDIR", QFile::encodeName(deep + "/missing"));
    EXPECT_EQ(saving::TempFolderPath(*host), "/tmp/");
    qputenv("TMPDIR", old);
}

TEST(MakeTimeStampTest, JulianDayNumberPlusTheTimeOfDay)
{
    const struct {
        QDateTime now;
        const char* stamp;
    } cases[] = {
        {QDateTime(QDate(2010, 3, 24), QTime(14, 30, 5)), "2598285"},
        {QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)), "2451545"},
        {QDateTime(QDate(2010, 2, 28), QTime(23, 59, 59)), "2691215"},  // February counts with the year before
        {QDateTime(QDate(1582, 10, 4), QTime(0, 0, 0)), "2299160"},     // before the Gregorian correction
    };
    for (const auto& c : cases)
        EXPECT_EQ(saving::MakeTimeStamp(c.now), c.stamp) << c.now.toString(Qt::ISODate).toStdString();

    auto host = testing::StrictHost();
    host->SetNow(QDateTime(QDate(2010, 3, 24), QTime(14, 30, 5)));
    EXPECT_EQ(saving::MakeTimeStamp(*host), "2598285");
}

} // namespace
} // namespace tamsel
