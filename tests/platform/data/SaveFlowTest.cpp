// The provider calls a sheet's save makes, in its order: a new file, a typed table, one
// record per row, compaction, and the HTML export with its column list read from the
// column schema. Holds for whichever kind of file Catalog.Create makes.

#include "DataTestSupport.h"

#include "platform/data/Catalog.h"

#include <gmock/gmock.h>

#include <sstream>

namespace tamsel::data::test {
namespace {

using ::testing::HasSubstr;

// The export's column list: columns by ordinal position, awkward names aliased.
std::string htmlColumnList(Connection& connection, const std::string& table)
{
    // The third restriction narrows the schema to one table. MoveFirst throws on an empty
    // recordset, so the table has to exist with at least one column.
    auto schema = connection.OpenSchema(adSchemaColumns, {"", "", table});
    schema->MoveFirst();
    long long n = 0;
    for (; !schema->IsEOF(); schema->MoveNext())
        ++n;
    std::string list;
    // Each ordinal is searched for from the first row, so the list follows column order whatever
    // order the schema's rows have. This relies on the ordinals running from 1 to n without a gap.
    for (long long p = 1; p <= n; ++p) {
        schema->MoveFirst();
        schema->Find("ORDINAL_POSITION=" + std::to_string(p), 0, 1);
        const int type = std::stoi(schema->Fields().Item("DATA_TYPE").Value());
        // 72 and 205 are the codes RecordsetTest expects for GUID and LONGBINARY columns; such
        // columns are left out of the list.
        if (type == 72 || type == 205)
            continue;
        const std::string name = schema->Fields().Item("COLUMN_NAME").Value();
        list += "[" + name + "]";
        // The alias drops '.' and '#' and turns a blank into '_', so Unit Price #1 becomes
        // Unit_Price_1.
        if (name.find_first_of("#. ") != std::string::npos) {
            std::string alias;
            for (char c : name)
                if (c != '.' && c != '#')
                    alias += c == ' ' ? '_' : c;
            list += " AS " + alias;
        }
        list += ",";
    }
    // A comma follows each listed column, so one is left over at the end, unless the columns were
    // all skipped and the list is empty.
    if (!list.empty())
        list.pop_back();
    return list;
}

TEST(SaveFlow, ANewFileTakesTheSheetIsCompactedAndExportedAsHtml)
{
    TempFolder folder;
    const std::string file = folder.file("TEMP2598285.mdb");
    {
        // The inner block ends the catalogue and its connection before the writer opens the same
        // file.
        Catalog catalog;
        catalog.Create("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";Jet OLEDB:Engine Type=5");
        auto define = std::make_shared<Connection>();
        define->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";Persist Security Info=False;");
        catalog.SetActiveConnection(define);
        Table table;
        table.SetName("Sales");
        // Paid stays without adColNullable, as each row of the sheet fills it; the other four
        // columns each have an empty cell somewhere.
        table.Columns().Append("Paid", 11, 0);
        for (const auto& [name, type, size] : {std::tuple{"Unit Price #1", 5, 0}, std::tuple{"Name", 202, 120},
                                               std::tuple{"Sold", 7, 8}, std::tuple{"Qty", 3, 0}}) {
            table.Columns().Append(name, type, size);
            table.Columns().Item(name).SetAttributes(adColNullable);
        }
        catalog.Tables().Append(table);
    }

    const std::vector<std::vector<std::string>> sheet{
        {"1", "2.5", "Tea & <Cakes>", "3/24/2010", "3"}, {"0", "", "O'Hara \"the 2nd\"", "", "12"}, {"1", "10", "", "1/2/2003", ""}};
    {
        auto writer = std::make_shared<Connection>();
        writer->SetCursorLocation(adUseClient);
        writer->Open(jetString(file));
        Recordset rows;
        rows.SetCursorLocation(adUseClient);
        rows.Open("SELECT * FROM [Sales]", writer, 3, 3, -1);
        for (const auto& row : sheet) {
            rows.AddNew();
            // Cells go in by column number, so the sheet's order must be the order in which the
            // columns were appended. An empty cell is not set at all and is exported as an empty
            // cell.
            for (std::size_t c = 0; c < row.size(); ++c)
                if (!row[c].empty())
                    rows.Fields().Item(static_cast<int>(c)).SetValue(row[c]);
            rows.Update();
        }
        EXPECT_EQ(rows.RecordCount(), 3);
        // The recordset and its connection are closed before the file is compacted and replaced.
        rows.Close();
        writer->Close();
    }

    const std::string compacted = folder.file("~~~temp.mdb");
    CompactDatabase("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file,
                    "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + compacted + ";Jet OLEDB:Engine Type=5");
    // Compaction writes a second file; the rename puts it in place of the first, so the export
    // below reads the compacted one.
    std::filesystem::rename(compacted, file);

    // The export's Database part names this folder and report.HTM becomes a file in it, so the
    // folder is made first.
    std::filesystem::create_directory(folder.file("Out"));
    auto exporter = std::make_shared<Connection>();
    exporter->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";Persist Security Info=False");
    const std::string columns = htmlColumnList(*exporter, "Sales");
    EXPECT_EQ(columns, "[Paid],[Unit Price #1] AS Unit_Price_1,[Name],[Sold],[Qty]");
    long long written = 0;
    exporter->Execute("SELECT " + columns + " INTO [HTML Export;Database=" + folder.file("Out") + "].report.HTM FROM [Sales]",
                      &written, adCmdText);
    exporter->Close();
    EXPECT_EQ(written, 3);

    std::ifstream in(folder.file("Out/report.HTM"));
    std::stringstream html;
    html << in.rdbuf();
    EXPECT_THAT(html.str(), HasSubstr("<tr><th>Paid</th><th>Unit_Price_1</th><th>Name</th><th>Sold</th><th>Qty</th></tr>"));
    // Values come out in display form: 1 and 0 in Paid read True and False, and ampersands, angle
    // brackets and quotes are escaped.
    EXPECT_THAT(html.str(), HasSubstr("<tr><td>True</td><td>2.5</td><td>Tea &amp; &lt;Cakes&gt;</td><td>3/24/2010</td><td>3</td></tr>"));
    EXPECT_THAT(html.str(), HasSubstr("<tr><td>False</td><td></td><td>O&#39;Hara &quot;the 2nd&quot;</td><td></td><td>12</td></tr>"));
    EXPECT_THAT(html.str(), HasSubstr("<tr><td>True</td><td>10</td><td></td><td>1/2/2003</td><td></td></tr>"));
}

} // namespace
} // namespace tamsel::data::test
