/*
 * Checks the export of a query to an HTML file, asked for by a SELECT ... INTO [HTML
 * Export;Database=folder].file statement run through Connection::Execute. parseHtmlExport is also
 * called directly, to show which statements count as exports and how they are split into columns,
 * folder, file name and source. The other tests run the whole path and then look at the file and
 * at the folder, since a failed export must leave nothing behind and a finished one only its own
 * file.
 */
#include "DataTestSupport.h"

#include "platform/data/HtmlExport.h"

#include <gmock/gmock.h>

#include <sstream>

namespace tamsel::data::test {
namespace {

using ::testing::HasSubstr;

// Reads in binary mode so that the bytes are compared as written. A file that cannot be opened
// gives an empty text, which the checks on its content then reject.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Prepares a Sales table, an existing folder for the export and an open connection. The connection
// is declared last, so it is destroyed before the folder that holds its file.
class HtmlExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = folder.file("TEMP123.mdb");
        // The rows are chosen for what HTML must escape and for what has no value: the first holds
        // & and angle brackets, the second both kinds of quote and a null date.
        runSql(file, R"sql(
            CREATE TABLE Sales (Name VARCHAR(120), [Unit Price. #1] DOUBLE, Sold DATETIME, Paid BOOLEAN, Picture BLOB);
            INSERT INTO Sales VALUES ('Tea & <Cakes>', 2.5, '2010-03-24 00:00:00', 1, x'00'),
                                     ('"Quoted" O''Hara', 10, NULL, 0, NULL);
        )sql");
        std::filesystem::create_directory(folder.file("Out"));
        connection = std::make_shared<Connection>();
        connection->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";Persist Security Info=False");
    }
    TempFolder folder;
    std::string file;
    std::shared_ptr<Connection> connection;
};

TEST_F(HtmlExportTest, TheExportStatementWritesOneTableWithHeadingsAsNamedOrAliased)
{
    long long written = 0;
    // The heading comes from the alias where there is one, so the second column appears as
    // Unit_Price_1 and the others under their own names.
    const std::string statement = "SELECT [Name],[Unit Price. #1] AS Unit_Price_1,[Sold],[Paid] INTO [HTML Export;Database=" +
                                  folder.file("Out") + "].report.HTM FROM [Sales]";
    auto result = connection->Execute(statement, &written, adCmdText);
    // An export returns no rows, so its recordset is closed; the number of records written comes
    // back through the count.
    EXPECT_EQ(result->State(), adStateClosed);
    EXPECT_EQ(written, 2);
    const std::string html = readFile(folder.file("Out/report.HTM"));
    // The title is the file name without its extension.
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>report</title>"));
    EXPECT_THAT(html, HasSubstr("<tr><th>Name</th><th>Unit_Price_1</th><th>Sold</th><th>Paid</th></tr>"));
    // Cells hold the display form of each value: the stored date loses its midnight time and 1
    // becomes True. In the next row the null date becomes an empty cell, not a word.
    EXPECT_THAT(html, HasSubstr("<tr><td>Tea &amp; &lt;Cakes&gt;</td><td>2.5</td><td>3/24/2010</td><td>True</td></tr>"));
    EXPECT_THAT(html, HasSubstr("<tr><td>&quot;Quoted&quot; O&#39;Hara</td><td>10</td><td></td><td>False</td></tr>"));
    EXPECT_TRUE(html.ends_with("</table>\n</body>\n</html>\n"));
    std::size_t rows = 0;
    // The heading row uses th cells, so this start of a row counts data rows only.
    for (auto at = html.find("<tr><td>"); at != std::string::npos; at = html.find("<tr><td>", at + 1))
        ++rows;
    EXPECT_EQ(rows, 2u);
    // Only the finished file is in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("Out")), std::filesystem::directory_iterator{}), 1);
}

TEST_F(HtmlExportTest, StatementsAreRecognisedOnlyInTheExportForm)
{
    // Keywords are matched in any case, and everything after FROM is kept as it stands, condition
    // included.
    const auto parsed = parseHtmlExport("select [a b] AS a_b, [c] into [html export;Database=/x y/z].r.HTM from [T] where 1");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->columns, "[a b] AS a_b, [c]");
    EXPECT_EQ(parsed->folder, "/x y/z");
    EXPECT_EQ(parsed->fileName, "r.HTM");
    EXPECT_EQ(parsed->from, "[T] where 1");
    // Here "into" is a bracketed column name, not the keyword, so the statement is not an export.
    // Such statements give no result, while the two malformed exports below throw.
    EXPECT_FALSE(parseHtmlExport("SELECT [into] FROM [HTML Export;x]"));
    EXPECT_FALSE(parseHtmlExport("INSERT INTO t VALUES (1)"));
    // The file name may not contain a path, or the file would land outside the folder that was
    // named.
    EXPECT_THAT(errorOf([] { parseHtmlExport("SELECT a INTO [HTML Export;Database=/tmp]../../etc/x FROM t"); }),
                HasSubstr("not a plain file name"));
    EXPECT_THAT(errorOf([] { parseHtmlExport("SELECT a INTO [HTML Export;Dir=/tmp].x.HTM FROM t"); }),
                HasSubstr("names no folder"));
}

TEST_F(HtmlExportTest, FailuresNameTheFileAndLeaveNothingBehind)
{
    // A missing folder is reported and not created.
    EXPECT_THAT(errorOf([&] {
                    connection->Execute("SELECT [Name] INTO [HTML Export;Database=" + folder.file("Missing") +
                                        "].report.HTM FROM [Sales]");
                }),
                HasSubstr("the folder '" + folder.file("Missing") + "' does not exist"));
    // Here the folder is fine and the query is at fault; the check below shows that no partly
    // written file remains.
    EXPECT_THAT(errorOf([&] {
                    connection->Execute("SELECT [Nope] INTO [HTML Export;Database=" + folder.file("Out") +
                                        "].report.HTM FROM [Sales]");
                }),
                HasSubstr("'Nope' does not exist"));
    EXPECT_TRUE(std::filesystem::is_empty(folder.file("Out")));

    // A file of the same name is never replaced.
    const std::string statement = "SELECT [Name] INTO [HTML Export;Database=" + folder.file("Out") + "].r.HTM FROM [Sales]";
    std::ofstream(folder.file("Out/r.HTM")) << "keep me";
    EXPECT_THAT(errorOf([&] { connection->Execute(statement); }),
                HasSubstr("Cannot write the HTML file '" + folder.file("Out/r.HTM") + "': a file of that name already exists."));
    EXPECT_EQ(readFile(folder.file("Out/r.HTM")), "keep me");
    // One entry means that the refused export left no working file beside the one it would not
    // replace.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("Out")), std::filesystem::directory_iterator{}), 1);
}

} // namespace
} // namespace tamsel::data::test
