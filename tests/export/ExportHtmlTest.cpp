// Saving the sheet as HTML: the page holds every row under the column names or their aliases,
// with the text escaped, and is well-formed (checked by Python's HTML parser); no temporary
// database is left anywhere; the column list keeps the table's order and leaves out what a page
// cannot show; a failed export says so and still removes the temporary database.
#include "SaveFixtures.h"

#include "export/ExportHtml.h"
#include "export/SaveGrid.h"
#include "platform/data/Catalog.h"
#include "platform/data/Connection.h"

#include <QFile>
#include <QFileInfo>

namespace tamsel {
namespace {

using testing::EntriesBelow;
using testing::FillSheet;
using testing::GridOnHost;
using testing::PrivateTempFolder;
using testing::Q;
using testing::SaveAs;

// Parses the page with Python's html.parser, checks that every element is closed in order (void
// elements aside) and prints the headings and cells as JSON: {"th": [...], "rows": [[...], ...]}.
const char* const kPageReader = R"PY(
import json, sys
from html.parser import HTMLParser
VOID = {"meta", "br", "hr", "img", "input", "link"}
class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open, self.th, self.rows, self.cell, self.doctype = [], [], [], None, False
    def handle_decl(self, decl):
        self.doctype = decl.lower() == "doctype html"
    def handle_starttag(self, tag, attrs):
        if tag not in VOID:
            self.open.append(tag)
        if tag == "tr":
            self.rows.append([])
        if tag in ("td", "th"):
            self.cell = ""
    def handle_endtag(self, tag):
        if not self.open or self.open.pop() != tag:
            sys.exit("misnested </%s>" % tag)
        if tag == "th":
            self.th.append(self.cell)
        if tag == "td":
            self.rows[-1].append(self.cell)
        if tag in ("td", "th"):
            self.cell = None
    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data
page = Page()
page.feed(open(sys.argv[1], encoding="utf-8").read())
page.close()
if page.open or not page.doctype:
    sys.exit("unclosed %s or no doctype" % page.open)
print(json.dumps({"th": page.th, "rows": [r for r in page.rows if r]}))
)PY";

// Writes the reader script to a temporary folder, runs it with python3 on the page and parses what
// it prints. A page with misnested or unclosed elements, or without a doctype, ends the script
// with a non-zero status.
test::Json ReadPage(const QString& file)
{
    test::TempFolder scripts;
    {
        // The inner block destroys the QFile, which flushes and closes it, before python3 opens
        // the script.
        QFile script(Q(scripts.file("page.py")));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(kPageReader);
    }
    int status = 0;
    const std::string out =
        test::runCommand("python3 " + test::shellQuoted(scripts.file("page.py")) + " " + test::shellQuoted(file.toStdString()), &status);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and so cannot be used in a
    // function that returns one. The command's output is added to the failure text.
    EXPECT_EQ(status, 0) << out;
    return test::parseJson(out);
}

std::vector<std::string> Texts(const test::Json& array)
{
    std::vector<std::string> texts;
    for (const test::Json& item : array.array())
        texts.push_back(item.text());
    return texts;
}

// out receives the saved pages and temp is where temporary databases are looked for, so what a
// save leaves behind can be listed in either place.
struct HtmlTest : ::testing::Test {
    test::TempFolder out;
    PrivateTempFolder temp;
    QString Out() const { return Q(out.path()); }
};

TEST_F(HtmlTest, TheSheetSavedAsHtmlHoldsEveryRowUnderItsAliasesWithTheTextEscaped)
{
    GridOnHost fixture;
    // Each row gives three values for four columns; the fourth becomes the check-box column below.
    // The empty price in the last row must come back as an empty cell and not shift the ones after
    // it.
    FillSheet(*fixture.grid, {"Name", "Unit Price. #1", "Qty", "Done"},
              {{"<script>alert('x')</script>", "2.5", "3"},
               {"Tom & \"Jerry\"", "10", "4"},
               {"Zoë", "", "5"}});
    fixture.grid->SetColumnType(4, colCheckBox);
    // Ticks row 2 alone, which is why "Tom" reads "True" below and the other two rows "False".
    testing::SetTicked(fixture, 2, 4, true);
    // Queued before SaveGrid, which shows the dialog while it runs. The name "report.old" also
    // checks that the ending is replaced: the page is report.htm.
    fixture.host->QueueDialog(SaveAs(Out(), "report.old", "Sales", true));
    fixture.grid->SaveGrid();
    fixture.ExpectWarnings({});

    EXPECT_EQ(EntriesBelow(Out()), QStringList{"report.htm"});
    EXPECT_EQ(EntriesBelow(temp.Path()), QStringList{}) << "the temporary database is gone";

    const QString page = Out() + "/report.htm";
    QFile raw(page);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The raw bytes are searched because the parser turns the escaped text back into "<script>",
    // which would hide a missing escape.
    const QByteArray bytes = raw.readAll();
    EXPECT_FALSE(bytes.contains("<script>")) << "text is escaped";

    const test::Json read = ReadPage(page);
    EXPECT_EQ(Texts(read["th"]), (std::vector<std::string>{"Name", "Unit_Price_1", "Qty", "Done"}));
    ASSERT_EQ(read["rows"].array().size(), 3u);
    // The parser resolves character references, so getting the cell's original text back shows
    // that escaping lost nothing.
    EXPECT_EQ(Texts(read["rows"][0]), (std::vector<std::string>{"<script>alert('x')</script>", "2.5", "3", "False"}));
    EXPECT_EQ(Texts(read["rows"][1]), (std::vector<std::string>{"Tom & \"Jerry\"", "10", "4", "True"}));
    EXPECT_EQ(Texts(read["rows"][2]), (std::vector<std::string>{"Zoë", "", "5", "False"}));
}

TEST(HtmlAliasTest, BlanksDotsAndHashesMakeAPlainAlias)
{
    // A blank becomes an underscore, while dots and hashes are dropped: "Unit Price. #1" gives
    // "Unit_Price_1", and two blanks give two underscores. The alias is empty when the name needs
    // no change, as for "Name", or when nothing is left of it, as for "#".
    const struct {
        const char* name;
        const char* alias;
    } cases[] = {
        {"Unit Price. #1", "Unit_Price_1"},
        {"Name", ""},
        {"No.", "No"},
        {"#", ""},
        {"a b  c", "a_b__c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(saving::HtmlAlias(c.name), c.alias) << c.name;
}

// A database of the test's own, with columns of types a page cannot show.
QString MakeDatabase(const std::string& file, const std::vector<std::pair<std::string, int>>& columns)
{
    data::Catalog catalog;
    catalog.Create("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";Jet OLEDB:Engine Type=5");
    data::Table table;
    table.SetName("Mixed");
    for (const auto& [name, type] : columns) {
        // The size is 50 for type 202 and 0 for the other types. The column must be appended
        // before Item can find it by name, and the table is complete before it joins the catalog.
        table.Columns().Append(name, type, type == 202 ? 50 : 0);
        table.Columns().Item(name).SetAttributes(data::adColNullable);
    }
    catalog.Tables().Append(table);
    return Q(file);
}

TEST_F(HtmlTest, TheColumnListKeepsTheTableOrderAndLeavesOutWhatAPageCannotShow)
{
    GridOnHost fixture;
    const QString file =
        MakeDatabase(out.file("mixed.mdb"), {{"Zed", 202}, {"Unit Price. #1", 5}, {"Key", 72}, {"Blob", 205}, {"Alpha", 3}});
    data::Connection connection;
    connection.Open("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.toStdString() + ";");
    // The order is that of creation, not of the alphabet. "Key" and "Blob" are left out, and the
    // one name that HtmlAlias changes gets an AS.
    EXPECT_EQ(saving::HtmlColumnList(fixture.parts(), connection, "Mixed"),
              "[Zed],[Unit Price. #1] AS [Unit_Price_1],[Alpha]");
    fixture.ExpectWarnings({});
}

// ExportHtml on a temporary database set up as SaveGrid leaves it.
void ExportAs(GridOnHost& fixture, const QString& database, const QString& folder, const QString& baseName)
{
    // These variables are shared by the whole process, so the fields are set afresh on each call
    // rather than left from an earlier save. The table name must match the one MakeDatabase
    // creates.
    SaveVariables& save = ProcessSaveVariables();
    save.SaveFilePath = database;
    save.SaveTableName = "Mixed";
    save.SaveFolder = folder;
    save.SaveBaseName = baseName;
    saving::ExportHtml(fixture.parts());
}

TEST_F(HtmlTest, NothingToShowWritesNoPageAndSaysNothing)
{
    GridOnHost fixture;
    // Both columns are of types the column list leaves out, so nothing remains to select.
    const QString database = MakeDatabase(out.file("TEMP1.mdb"), {{"Key", 72}, {"Blob", 205}});
    ExportAs(fixture, database, Out(), "none");
    fixture.ExpectWarnings({});
    EXPECT_EQ(EntriesBelow(Out()), QStringList{}) << "no page, and the temporary database deleted";
    // The wait pointer must not stay behind when the export ends early without a page.
    EXPECT_EQ(fixture.host->CurrentScreenPointer(), host::ScreenPointer::Default);
}

TEST_F(HtmlTest, AFailedExportSaysSoAndLeavesNoTemporaryDatabase)
{
    // Through SaveGrid: the chosen folder disappears before the page is written.
    GridOnHost fixture;
    FillSheet(*fixture.grid, {"Name", "Qty"}, {{"a", "1"}});
    const QString gone = Out() + "/gone";
    QDir().mkpath(gone);
    // The folder has to exist while the dialog accepts it and be gone when the page is written, so
    // it is removed right after the dialog has been answered.
    fixture.host->QueueDialog([&](QDialog& dialog) {
        SaveAs(gone, "report", "Sales", true)(dialog);
        QDir(gone).removeRecursively();
    });
    fixture.AnswerOk();
    fixture.grid->SaveGrid();
    fixture.ExpectWarnings({"Can't save report to HTML file."});
    // The missing folder is not created again, and no part of a page is left in its parent.
    EXPECT_EQ(EntriesBelow(Out()), QStringList{});
    EXPECT_EQ(EntriesBelow(temp.Path()), QStringList{});
    EXPECT_EQ(fixture.host->CurrentScreenPointer(), host::ScreenPointer::Default);

    // Directly: the temporary database goes also after the failure.
    const QString database = MakeDatabase(out.file("TEMP2.mdb"), {{"Zed", 202}});
    fixture.AnswerOk();
    ExportAs(fixture, database, gone, "report");
    fixture.ExpectWarnings({"Can't save report to HTML file."});
    EXPECT_FALSE(QFileInfo::exists(database));
}

} // namespace
} // namespace tamsel
