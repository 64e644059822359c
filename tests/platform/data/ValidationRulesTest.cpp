// Required fields, empty texts and validation rules a table's properties carry: refused with
// the rule's text (or a sentence naming field, table and rule) before anything is written, on
// insert and update, through the writer and through the provider; a rule that cannot be
// evaluated leaves the table unchangeable with an error naming rule and table.
#include "DataTestSupport.h"

#include "platform/data/ValidationRules.h"
#include "platform/jet/Database.h"
#include "platform/jet/Properties.h"
#include "platform/jet/Text.h"
#include "platform/jet/writer/DatabaseWriter.h"

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

namespace tamsel::data {
namespace {

using jet::Value;
using jet::format::ColumnType;
using ::testing::HasSubstr;

// Properties in the layout Access writes them (see platform/jet/Properties.h).
class PropertyBlob {
public:
    using Entry = std::pair<std::string, Value>;
    void add(const std::string& owner, std::vector<Entry> entries) { blocks_.emplace_back(owner, std::move(entries)); }
    // The blocks are built first because writing them fills the name list, yet the list goes out
    // ahead of them in the result.
    jet::Bytes bytes()
    {
        jet::Bytes names;
        std::vector<std::string> list;
        // Gives the index of a name, adding it on first use, so a name shared by several blocks is
        // stored once. With peopleRules() ValidationRule becomes 0 and ValidationText 1, and the
        // Age block refers to the same two again.
        const auto nameIndex = [&](const std::string& name) {
            for (std::size_t i = 0; i < list.size(); ++i)
                if (list[i] == name)
                    return std::uint16_t(i);
            list.push_back(name);
            ucs2(names, name, true);
            return std::uint16_t(list.size() - 1);
        };
        jet::Bytes body;
        for (const auto& [owner, entries] : blocks_) {
            jet::Bytes block;
            jet::Bytes ownerName;
            ucs2(ownerName, owner, false);
            // The length counts its own four bytes and the two of the name length after it: the
            // owner "Age" takes 6 bytes in UTF-16, so 12 is written here and then 6.
            u32(block, std::uint32_t(6 + ownerName.size()));
            u16(block, std::uint16_t(ownerName.size()));
            block.insert(block.end(), ownerName.begin(), ownerName.end());
            for (const auto& [name, value] : entries) {
                jet::Bytes bytes;
                std::uint8_t type = 0;
                // A value that is not a bool has to hold a string: for another type std::get in
                // the other branch throws.
                if (const auto* flag = std::get_if<bool>(&value)) {
                    type = std::uint8_t(ColumnType::Boolean);
                    bytes.push_back(*flag ? 0xFF : 0x00);
                } else {
                    type = std::uint8_t(ColumnType::Memo);
                    ucs2(bytes, std::get<std::string>(value), false);
                }
                // An entry's length covers its 8-byte head (this length, a zero byte, the type,
                // the name index, the value's length) and the value. A Boolean value is one byte,
                // so its entry is 9 long.
                u16(block, std::uint16_t(8 + bytes.size()));
                block.push_back(0);
                block.push_back(type);
                u16(block, nameIndex(name));
                u16(block, std::uint16_t(bytes.size()));
                block.insert(block.end(), bytes.begin(), bytes.end());
            }
            u32(body, std::uint32_t(6 + block.size()));
            // An empty owner stands for the table itself, and its block has another type than the
            // blocks of fields.
            u16(body, owner.empty() ? 0x0000 : 0x0001);
            body.insert(body.end(), block.begin(), block.end());
        }
        jet::Bytes out{'M', 'R', '2', 0};
        // The name list has the same head as a block: a four-byte length that includes the head's
        // 6 bytes, then a two-byte type.
        u32(out, std::uint32_t(6 + names.size()));
        u16(out, 0x0080);
        out.insert(out.end(), names.begin(), names.end());
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }

private:
    // Writes the low byte first by shifting, so the result does not depend on the byte order of
    // the machine. u32 relies on this and puts its low half first.
    static void u16(jet::Bytes& out, std::uint16_t v)
    {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    }
    static void u32(jet::Bytes& out, std::uint32_t v)
    {
        u16(out, std::uint16_t(v));
        u16(out, std::uint16_t(v >> 16));
    }
    // The optional prefix counts bytes, not characters. Names in the list carry it; for owners and
    // text values bytes() writes the length itself, so they are asked for without it.
    static void ucs2(jet::Bytes& out, const std::string& text, bool withLength)
    {
        const std::u16string wide = jet::toUtf16(text);
        if (withLength)
            u16(out, std::uint16_t(wide.size() * 2));
        for (char16_t c : wide)
            u16(out, std::uint16_t(c));
    }
    // Kept in the order of the add() calls, which decides the order of the blocks and the name
    // indexes.
    std::vector<std::pair<std::string, std::vector<Entry>>> blocks_;
};

jet::writer::NewColumn column(const char* name, ColumnType type, std::uint16_t size = 0)
{
    jet::writer::NewColumn c;
    c.name = name;
    c.type = type;
    c.size = size;
    return c;
}

// A file with table People (Id, Name, Age) whose properties carry the given rules.
void makeFile(const std::string& path, PropertyBlob properties)
{
    jet::writer::DatabaseWriter::createDatabase(path);
    auto writer = jet::writer::DatabaseWriter::open(path);
    writer->createTable(jet::writer::NewTable{
        "People", {column("Id", ColumnType::Long), column("Name", ColumnType::Text, 50), column("Age", ColumnType::Integer)}});
    // This row goes in before the table has any rules. The tests count it and expect to find it
    // unchanged.
    writer->insertRow("People", {std::int64_t(1), Value("Ann"), std::int64_t(30)});
    // The catalog row of the table takes the properties.
    const auto database = jet::Database::open(path);
    const auto catalog = database->table("MSysObjects");
    jet::TableScan scan(*database, catalog);
    while (scan.next())
        if (scan.value(std::size_t(catalog->findColumn("Name"))) == Value("People")) {
            // The update is given a full row, so the other catalog columns are carried over from
            // the scan and only LvProp is replaced.
            std::vector<Value> row = scan.values();
            row[std::size_t(catalog->findColumn("LvProp"))] = properties.bytes();
            writer->updateRow("MSysObjects", scan.address(), row);
        }
}

PropertyBlob peopleRules()
{
    PropertyBlob blob;
    // The table's rule fails only when both halves are false: Seven with 7 is refused, while Seven
    // with 8 passes through the first half.
    blob.add("", {{"ValidationRule", Value("[Age] <> 7 Or [Name] <> 'Seven'")}, {"ValidationText", Value("Seven may not be 7.")}});
    // This rule has no ValidationText, so its refusal must be the sentence that names field, table
    // and rule.
    blob.add("Name", {{"Required", Value(true)}, {"AllowZeroLength", Value(false)}, {"ValidationRule", Value("Not Like \"X*\"")}});
    blob.add("Age", {{"ValidationRule", Value("> 0 And < 150")}, {"ValidationText", Value("Age must be between 1 and 149.")}});
    return blob;
}

// Opens the file afresh on each call, so the rows are those in the file. Callers close their
// writer or connection first.
std::vector<std::vector<Value>> rowsOf(const std::string& path)
{
    const auto database = jet::Database::open(path);
    jet::TableScan scan(*database, database->table("People"));
    std::vector<std::vector<Value>> rows;
    while (scan.next())
        rows.push_back(scan.values());
    return rows;
}

TEST(ValidationRules, RequiredEmptyTextAndRulesAreEnforcedOnInsertAndUpdate)
{
    test::TempFolder folder;
    const std::string path = folder.file("rules.mdb");
    makeFile(path, peopleRules());
    const auto properties = jet::readTableProperties(*jet::Database::open(path));
    ASSERT_EQ(properties.size(), 1u);
    // The name is asked for in lower case though it was stored as ValidationText: the lookup has
    // to ignore case.
    EXPECT_EQ(jet::propertyValue(properties.begin()->second.columns.at("Age"), "validationtext"),
              Value("Age must be between 1 and 149."));

    struct Case {
        std::vector<Value> row;
        const char* refusal;   // nullptr: accepted
    };
    // Ages 149, 0 and 150 lie on the edges of "> 0 And < 150". Each refused row breaks one rule
    // only, so the expected text shows which check stopped it.
    const Case cases[] = {
        {{std::int64_t(2), Value("Bob"), std::int64_t(149)}, nullptr},
        {{std::int64_t(3), Value("Cy"), Value()}, nullptr},   // a rule that gives Null is kept
        {{std::int64_t(4), Value(), std::int64_t(20)}, "The field 'Name' of table 'People' cannot be empty (Null): it is required."},
        {{std::int64_t(5), Value(""), std::int64_t(20)}, "The field 'Name' of table 'People' cannot hold an empty text"},
        {{std::int64_t(6), Value("Dee"), std::int64_t(0)}, "Age must be between 1 and 149."},
        {{std::int64_t(7), Value("Eve"), std::int64_t(150)}, "Age must be between 1 and 149."},
        {{std::int64_t(8), Value("Xena"), std::int64_t(20)},
         "The value of the field 'Name' of table 'People' breaks its validation rule 'Not Like \"X*\"'."},
        {{std::int64_t(9), Value("Seven"), std::int64_t(7)}, "Seven may not be 7."},
        {{std::int64_t(10), Value("Seven"), std::int64_t(8)}, nullptr},
    };
    auto writer = jet::writer::DatabaseWriter::open(path);
    // The engine has to be set before the first insert: without one, a table with rules refuses
    // changes, as the next test shows.
    writer->setValidationEngine(accessValidationEngine());
    // Starts at 1 for the row makeFile() inserted. Rows 2, 3 and 10 are taken, so the count ends
    // at 4.
    std::size_t accepted = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::get<std::int64_t>(c.row[0]));
        try {
            writer->insertRow("People", c.row);
            EXPECT_EQ(c.refusal, nullptr) << "the row was taken";
            ++accepted;
        } catch (const PlatformError& error) {
            // Stops the test when a row that should pass is refused, since HasSubstr cannot be
            // built from a null pointer.
            ASSERT_NE(c.refusal, nullptr) << error.description();
            EXPECT_THAT(error.description(), HasSubstr(c.refusal));
        }
    }
    writer.reset();
    // The count proves that a refused insert left no row behind.
    ASSERT_EQ(rowsOf(path).size(), accepted);

    // An update is held to the same rules; the row stays as it was.
    writer = jet::writer::DatabaseWriter::open(path);
    writer->setValidationEngine(accessValidationEngine());
    const auto database = jet::Database::open(path);
    jet::TableScan scan(*database, database->table("People"));
    ASSERT_TRUE(scan.next());
    try {
        // Uses the address of the first scanned row, Ann's, and changes only the age, to -1, which
        // fails "> 0".
        writer->updateRow("People", scan.address(), {std::int64_t(1), Value("Ann"), std::int64_t(-1)});
        ADD_FAILURE() << "the update was taken";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.description(), "Age must be between 1 and 149.");
    }
    writer.reset();
    EXPECT_EQ(rowsOf(path).front(), (std::vector<Value>{std::int64_t(1), Value("Ann"), std::int64_t(30)}));

    // Through the provider the rule's text is the error, and nothing is written.
    Connection connection;
    connection.Open(test::jetString(path));
    try {
        // No engine is set here: the connection has to apply the rules by itself. Age 500 breaks
        // the upper bound.
        connection.Execute("INSERT INTO People (Id, Name, Age) VALUES (20, 'Fay', 500)");
        ADD_FAILURE() << "the provider took the row";
    } catch (const std::exception& error) {
        EXPECT_THAT(error.what(), HasSubstr("Age must be between 1 and 149."));
    }
    connection.Close();
    EXPECT_EQ(rowsOf(path).size(), accepted);
}

TEST(ValidationRules, ARuleThatCannotBeEvaluatedLeavesTheTableUnchangeable)
{
    test::TempFolder folder;
    struct Case {
        const char* what;
        const char* rule;
        bool engine;
        const char* named;
    };
    // The rule "> 0" is valid and the age 5 inserted below meets it, so in the first case only the
    // lack of an engine can cause the refusal.
    const Case cases[] = {
        {"no engine", "> 0", false, "no expression engine"},
        {"unknown function", "NoSuchFunction([Age]) > 0", true, "validation rule 'NoSuchFunction([Age]) > 0' of its field 'Age'"},
        {"not an expression", "> > 0", true, "validation rule '> > 0'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.file(std::string(c.what) + ".mdb");
        PropertyBlob blob;
        blob.add("Age", {{"ValidationRule", Value(c.rule)}});
        // Setup succeeds even with a broken rule, because makeFile() inserts its row before it
        // stores the properties.
        makeFile(path, blob);
        const auto before = rowsOf(path);
        auto writer = jet::writer::DatabaseWriter::open(path);
        if (c.engine)
            writer->setValidationEngine(accessValidationEngine());
        try {
            writer->insertRow("People", {std::int64_t(2), Value("Bob"), std::int64_t(5)});
            ADD_FAILURE() << "a row was taken";
        } catch (const PlatformError& error) {
            // The message has to name the table, say that its rows cannot be changed, and give the
            // cause particular to the case.
            EXPECT_THAT(error.description(), HasSubstr("The rows of table 'People'"));
            EXPECT_THAT(error.description(), HasSubstr("cannot be changed"));
            EXPECT_THAT(error.description(), HasSubstr(c.named));
        }
        writer.reset();
        EXPECT_EQ(rowsOf(path), before);
    }
}

} // namespace
} // namespace tamsel::data
