// Combo lists: fixed lists and their refusals, the one drop-down list and its count, the drop
// button's typing-to-pick, and lists drawn from another table of a real file (Jet files the
// engine makes, and SQLite files) that make a column a lookup.

#include "editing/EditorDriving.h"

#include "binding/BindingFixtures.h"
#include "core/EditorWidgets.h"
#include "editing/ComboLists.h"
#include "platform/data/Connection.h"
#include "platform/data/JetStorage.h"
#include "platform/data/Recordset.h"
#include "support/FileRecords.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

namespace tamsel::testing {
namespace {

// An unbound sheet of 3 data columns and 4 data rows.
struct Sheet : EditingGrid {
    // The counts include the fixed column 0 and row 0, so lists can go on columns 1 to 3; column 4
    // is the first past the end, which the refusal cases rely on. Messages are cleared last, so a
    // test sees those its own calls raise.
    Sheet()
    {
        grid->SetCols(4);
        grid->SetRows(5);
        host->ClearMessages();
    }
    // Reads the drop-down widget itself, not the column's stored ComboItems, so it shows what the
    // last load put there. For a long list that can be less than the whole.
    QStringList listItems() const
    {
        QStringList items;
        for (int i = 0; i < editors().ComboCtrl->count(); ++i)
            items << editors().ComboCtrl->itemText(i);
        return items;
    }
};

// The wording ComboItemsList and BindDataCombo use for a column past the last; ClearComboBox words
// the same refusal differently, so its test spells the text out.
QString NotFound(int column)
{
    return QStringLiteral("The Column # %1 not found.\n\nYou must load the Grid with Data.\nOr\nSet the correct Columns of the Grid.")
        .arg(column);
}

TEST(ComboListsTest, AFixedListIsStoredWithoutItsLastSlashAndRefusalsSayWhy)
{
    struct Case {
        const char* name;
        int column;
        QString list;
        // Queued in order before the call, one for each message box the case is expected to raise.
        std::vector<host::MessageAnswer> answers;
        QString stored;       // the column's items afterwards
        QString callersList;  // the caller's variable afterwards
        QStringList messages;
        bool becomesCombo;
    };
    const QString question = editing::kSlashQuestion;
    // In "red/green/" another slash remains once the last is cut, so nothing is asked. "solo/"
    // becomes "solo", a single item, and the user is asked: No stores it after a second message,
    // Yes stores nothing. The caller's variable has lost its slash in both cases.
    const std::vector<Case> cases = {
        {"items", 2, "red/green/blue", {}, "red/green/blue", "red/green/blue", {}, true},
        {"trailing slash", 2, "red/green/", {}, "red/green", "red/green", {}, true},
        {"one item then No", 1, "solo/", {host::MessageAnswer::No, host::MessageAnswer::Ok}, "solo", "solo",
         {question, editing::kOneItemOnly}, true},
        {"one item then Yes", 1, "solo/", {host::MessageAnswer::Yes}, "", "solo", {question}, false},
        {"column zero", 0, "a/b", {host::MessageAnswer::Ok}, "", "a/b", {editing::kColumnNotPositive}, false},
        {"column past the last", 4, "a/b", {host::MessageAnswer::Ok}, "", "a/b", {NotFound(4)}, false},
        {"empty list", 3, "", {host::MessageAnswer::Ok}, "", "", {"The Combo List is empty."}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sheet for each case, so items or a column type set by an earlier case cannot
        // satisfy or spoil the checks of a later one.
        Sheet s;
        for (auto answer : c.answers)
            s.host->QueueAnswer(answer);
        // The call takes the list by reference and may shorten it, so it gets a copy that can be
        // compared afterwards.
        QString list = c.list;
        s.grid->ComboItemsList(c.column, list);
        EXPECT_EQ(list, c.callersList);
        EXPECT_EQ(s.host->MessageTexts(), c.messages);
        // Columns 0 and 4 hold no list to look at, so a refused call is checked on the nearest
        // real column: 0 becomes 1 and 4 becomes 3, and that column must be untouched.
        const int col = std::clamp(c.column, 1, 3);
        EXPECT_EQ(s.state().ComboItems[col], c.stored);
        EXPECT_EQ(s.grid->ColumnType(col) == colComboBox, c.becomesCombo);
        if (!c.messages.isEmpty()) {
            // Looks at the first message alone: in the No case that is the Yes/No question, and
            // the one-item message follows it. The std::string makes the comparison one of text
            // rather than of pointers.
            EXPECT_EQ(s.host->Messages().front().buttons, c.name == std::string("one item then No") ||
                                                                  c.name == std::string("one item then Yes")
                                                              ? host::MessageButtons::YesNo
                                                              : host::MessageButtons::Ok);
        }
        EXPECT_EQ(s.host->CurrentScreenPointer(), host::ScreenPointer::Default);
    }
}

TEST(ComboListsTest, TheListIsFilledFromTheColumnsItemsAndCountedAndClearedAsItIsNow)
{
    Sheet s;
    // Splitting at the slashes gives four parts. Spaces around a name are trimmed, and the gap
    // between the two adjoining slashes counts as an empty item instead of being dropped.
    s.grid->ComboItemsList(2, QStringLiteral(" Oslo / Bergen //Tromsø"));
    ASSERT_EQ(editing::LoadComboList(s.parts(), 2), 4);
    EXPECT_EQ(s.listItems(), (QStringList{"Oslo", "Bergen", "", "Tromsø"}));
    EXPECT_EQ(s.grid->ComboListCount(2), 4);
    EXPECT_EQ(s.grid->ComboListCount(-7), 4);  // the column is not used

    // Empties the drop-down but not the column's stored items, so the count falls to 0 while a
    // later load can still fill the list.
    s.grid->ClearComboBox(2);
    EXPECT_EQ(s.grid->ComboListCount(2), 0);
    EXPECT_EQ(s.state().ComboItems[2], " Oslo / Bergen //Tromsø");  // filled again at the next open
    EXPECT_EQ(editing::LoadComboList(s.parts(), 1), 0);             // a column without items

    // ClearComboBox's refusals carry the other title.
    s.AnswerOk(2);
    s.grid->ClearComboBox(0);
    s.grid->ClearComboBox(4);
    ASSERT_EQ(s.host->Messages().size(), 2u);
    EXPECT_EQ(s.host->Messages()[0].text, editing::kColumnNotPositive);
    EXPECT_EQ(s.host->Messages()[1].text, "The Column # 4 not found.\n\nYou must set Data Source to the Grid.\nOr\n"
                                          "Set the correct Columns of the Grid.");
    for (const auto& message : s.host->Messages())
        EXPECT_EQ(message.title, "Orbane Grid");
}

// The drop button: a typed text selects the first item it begins with (any letter case) and
// makes the next pick commit; an empty text selects the first item and a pick does not commit.
TEST(ComboListsTest, TheDropButtonSelectsByTheTypedTextAndDecidesWhetherAPickCommits)
{
    Sheet s;
    int selections = 0;
    // Stands in for the editor's own handler: it copies the selected item to the text box and
    // counts its runs, so the cases can tell a selection that was handled from one that was not.
    editing::ConnectComboList(s.parts(), [&] {
        ++selections;
        s.editors().ComboText->setText(s.editors().ComboCtrl->currentText());
    });
    s.grid->ComboItemsList(1, QStringLiteral("Alpha/beta/BETTER/Gamma"));
    editing::LoadComboList(s.parts(), 1);
    EditorWidgets& e = s.editors();
    // No cell is clicked open in this test, so the editor's panel is shown directly before its
    // button is pressed.
    e.ComboBack->show();

    struct Case {
        const char* typed;
        QString afterPress;
        bool pickCommits;
        int selections;  // runs of the list's selection handling
    };
    // "bet" fits both beta and BETTER, and the earlier one wins. The cases share one list, so
    // "zz", which matches nothing, starts from the Alpha selected by the empty text before it: the
    // text box ends on Alpha without a run of the handler, yet a pick would still commit because
    // something was typed.
    for (const Case& c : {Case{"bet", "beta", true, 1}, Case{"GAM", "Gamma", true, 1}, Case{"", "Alpha", false, 1},
                          Case{"zz", "Alpha", true, 0}}) {
        SCOPED_TRACE(c.typed);
        selections = 0;
        e.ComboText->setText(c.typed);
        QTest::mouseClick(e.ComboButton, Qt::LeftButton);
        EXPECT_TRUE(e.ComboCtrl->view()->isVisible());  // dropped down
        EXPECT_EQ(e.ComboText->text(), c.afterPress);
        EXPECT_EQ(s.state().ComboPickCommits, c.pickCommits);
        EXPECT_EQ(selections, c.selections);
        // Closed again so that the next case's press has to drop the list down itself.
        e.ComboCtrl->hidePopup();
    }
    s.ExpectWarnings({});
}

// A long list is shown a batch at a time, yet counted, searched and picked from in full.
TEST(ComboListsTest, ALongListIsShownABatchAtATimeButCountedAndSearchedWhole)
{
    Sheet s;
    QStringList items;
    for (int i = 0; i < 2000; ++i)
        items << QStringLiteral("Item %1").arg(i, 4, 10, QLatin1Char('0'));
    // Padding to four digits gives "Item 0000" to "Item 1999", all of one length, so no item is
    // the beginning of another and a full text matches exactly one.
    s.grid->ComboItemsList(1, items.join('/'));
    ASSERT_EQ(editing::LoadComboList(s.parts(), 1), 2000);
    EditorWidgets& e = s.editors();
    EXPECT_LT(e.ComboCtrl->count(), 2000);  // what the drop-down has been given so far
    EXPECT_EQ(s.grid->ComboListCount(1), 2000);

    e.ComboBack->show();
    // The item sits near the end of the 2000, to make the search reach past what has been shown so
    // far; the small "i" also checks that letter case is ignored.
    e.ComboText->setText("item 1987");
    QTest::mouseClick(e.ComboButton, Qt::LeftButton);
    EXPECT_EQ(e.ComboText->text(), "Item 1987");
    EXPECT_EQ(e.ComboCtrl->currentText(), "Item 1987");
    e.ComboCtrl->hidePopup();

    s.grid->ClearComboBox(1);
    EXPECT_EQ(s.grid->ComboListCount(1), 0);
    s.ExpectWarnings({});
}

// Customers (the source of the list) and Orders (the grid: OrderId, CustName, CustomerId).
void MakeShopFile(const QString& file, Store store)
{
    // The rows are chosen for the list rules: ' Cy ' needs trimming, the NULL name gives an empty
    // item, the two orders for Ann must give one item, and Vacant has no rows, so binding to it
    // fails.
    const std::vector<std::string> statements = {
        "CREATE TABLE Customers (CustomerId INTEGER PRIMARY KEY, Name VARCHAR(40))",
        "INSERT INTO Customers (CustomerId, Name) VALUES (7, 'Ann')",
        "INSERT INTO Customers (CustomerId, Name) VALUES (8, 'O''Brien')",
        "INSERT INTO Customers (CustomerId, Name) VALUES (9, ' Cy ')",
        "INSERT INTO Customers (CustomerId, Name) VALUES (10, NULL)",
        "CREATE TABLE Orders (OrderId INTEGER PRIMARY KEY, CustName VARCHAR(40), CustomerId INTEGER)",
        "INSERT INTO Orders (OrderId, CustName, CustomerId) VALUES (1, 'Ann', 7)",
        "INSERT INTO Orders (OrderId, CustName, CustomerId) VALUES (2, 'Ann', 7)",
        "CREATE TABLE Vacant (Name VARCHAR(10))",
    };
    MakeFileWith(store, file, statements);
}


// Runs each test once on a Jet file and once on an SQLite file, with a new file and a newly loaded
// grid every time. The grid's columns 1 to 3 are OrderId, CustName and CustomerId.
class BoundComboTest : public ::testing::TestWithParam<Store> {
protected:
    void SetUp() override
    {
        // A failed assertion here also keeps the test body from running, so no test works on a
        // grid that did not load.
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath(GetParam() == Store::Jet ? "shop.mdb" : "shop.sqlite");
        MakeShopFile(file_, GetParam());
        g_.grid->SetAllowUpdate(true);
        g_.grid->LoadGridFromTable(file_, "Orders");
        g_.ExpectWarnings({});
        ASSERT_TRUE(g_.grid->IsBoundGrid());
    }

    EditingGrid g_;
    QTemporaryDir dir_;
    QString file_;
};

TEST_P(BoundComboTest, ATableDrawnListHoldsTheDistinctTrimmedValuesAndMakesALookupColumn)
{
    g_.grid->BindDataCombo(2, "Customers", "Name", "CustomerId");
    g_.ExpectWarnings({});
    ControlState& state = g_.state();
    EXPECT_EQ(g_.grid->ColumnType(2), colComboBox);
    // Sorted before comparing, so the test does not depend on the order in which the values were
    // read.
    QStringList items = state.ComboItems[2].split('/');
    items.sort();
    EXPECT_EQ(items, (QStringList{"", "Ann", "Cy", "O'Brien"}));  // a null gives an empty item
    EXPECT_EQ(state.ComboSourceTables[2], "Customers");
    EXPECT_EQ(state.ComboSourceFields[2], "Name");
    EXPECT_EQ(state.ComboDestFields[2], "CustomerId");
    EXPECT_TRUE(state.ComboLookupFlags[2]);
    // The destination field CustomerId is the grid's column 3, and that is where a pick's key
    // belongs.
    EXPECT_EQ(state.LookupCol, 3);
    EXPECT_EQ(state.LookupFieldName, "Name");
    EXPECT_EQ(g_.host->CurrentScreenPointer(), host::ScreenPointer::Default);

    // Binding a combo column again replaces its items only.
    g_.AnswerOk();
    g_.grid->BindDataCombo(2, "Vacant", "Name", "CustName");
    g_.ExpectWarnings({editing::kBindFailed});  // an empty table
    // Both orders name Ann, so the new list has one item. The destination is now the combo column
    // itself, which would make a plain list on a first binding, but the lookup set up earlier
    // stays.
    g_.grid->BindDataCombo(2, "Orders", "CustName", "CustName");
    EXPECT_EQ(state.ComboItems[2], "Ann");
    EXPECT_EQ(state.LookupCol, 3);
    EXPECT_TRUE(state.ComboLookupFlags[2]);
    g_.ExpectWarnings({});
}

TEST_P(BoundComboTest, APlainListWhenTheDestinationIsTheComboColumnItself)
{
    // CustName is both the field listed and the field shown in column 2, so there is no separate
    // key to write: the column becomes a combo, and LookupCol stays at -1.
    g_.grid->BindDataCombo(2, "Orders", "CustName", "CustName");
    g_.ExpectWarnings({});
    EXPECT_EQ(g_.grid->ColumnType(2), colComboBox);
    EXPECT_FALSE(g_.state().ComboLookupFlags[2]);
    EXPECT_EQ(g_.state().LookupCol, -1);
}

TEST_P(BoundComboTest, RefusalsAndFailuresOfABinding)
{
    struct Case {
        const char* name;
        int column;
        const char* table;
        const char* field;
        QString message;
    };
    // Column numbers are refused with their own messages, while an unknown field or table gives
    // the general binding failure. A table name containing a bracket is to end the same way as an
    // unknown one.
    const std::vector<Case> cases = {
        {"no such field", 2, "Customers", "Nom", editing::kBindFailed},
        {"no such table", 2, "Clients", "Name", editing::kBindFailed},
        {"a name closing its brackets", 2, "Customers] UNION SELECT 1 --", "Name", editing::kBindFailed},
        {"column zero", 0, "Customers", "Name", editing::kColumnNotPositive},
        {"column past the last", 4, "Customers", "Name", NotFound(4)},
        {"a negative column", -2, "Customers", "Name", editing::kColumnNotPositive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_.AnswerOk();
        g_.grid->BindDataCombo(c.column, c.table, c.field, "CustomerId");
        g_.ExpectWarnings({c.message});
        // The cases share one grid, and column 2 is checked after each, including those aimed at
        // other columns, so a refusal that left something behind would show up here or in a later
        // case.
        EXPECT_EQ(g_.grid->ColumnType(2), colTextBox);
        EXPECT_EQ(g_.state().ComboItems[2], "");
        EXPECT_EQ(g_.host->CurrentScreenPointer(), host::ScreenPointer::Default);
        EXPECT_EQ(g_.grid->LastError(), "");
    }
    // The refused bindings must leave the records in the file as they were made.
    EXPECT_EQ(RecordsInFile(file_, "SELECT OrderId, CustName, CustomerId FROM Orders ORDER BY OrderId"), (std::vector<std::string>{"1|Ann|7", "2|Ann|7"}));
}

INSTANTIATE_TEST_SUITE_P(Stores, BoundComboTest, ::testing::Values(Store::Jet, Store::Sqlite),
                         [](const auto& param) { return StoreName(param.param); });

// Before any successful load a binding stores where its list comes from and nothing else.
TEST(ComboListsTest, ABindingBeforeAnyLoadStoresOnlyItsSource)
{
    // This sheet has no file behind it, so there is no table to read the names from: the binding
    // raises no message, and the column stays a text box without items.
    Sheet s;
    s.grid->BindDataCombo(2, "Customers", "Name", "CustomerId");
    s.ExpectWarnings({});
    EXPECT_EQ(s.state().ComboSourceTables[2], "Customers");
    EXPECT_EQ(s.state().ComboSourceFields[2], "Name");
    EXPECT_EQ(s.grid->ColumnType(2), colTextBox);
    EXPECT_EQ(s.state().ComboItems[2], "");
}

} // namespace
} // namespace tamsel::testing
