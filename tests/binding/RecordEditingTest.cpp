// Record editing and navigation of a bound grid, through the public members, on Jet files the
// engine makes and on SQLite files: each change is read back from the reopened file by the
// provider (and, for Jet, by mdb-export); refusals show their exact texts; failures leave the
// file as it was.
#include "BindingFixtures.h"
#include "support/FileRecords.h"

#include "binding/RecordEditing.h"
#include "control/VantrelGrid.h"
#include "core/ControlParts.h"
#include "platform/data/Connection.h"
#include "platform/data/JetStorage.h"
#include "platform/data/Recordset.h"
#include "platform/grid/GridSurface.h"
#include "platform/jet/Database.h"
#include "platform/jet/IndexChecker.h"
#include "platform/jet/writer/OracleSupport.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tamsel::binding {
namespace {

using testing::CommitCellEdit;
using testing::ExpectMessages;
using testing::FixturePath;
using testing::MakeSqliteFile;
using testing::StrictHost;
using testing::UsDateHost;

// Columns of the Stock table, as grid columns.
enum StockColumn { Id = 1, Name, Qty, Born, Paid, Note };

const char* const kStockTable =
    "CREATE TABLE Stock (Id INTEGER PRIMARY KEY, Name VARCHAR(40) NOT NULL, Qty INTEGER NOT NULL,"
    " Born DATETIME, Paid BOOLEAN, Note VARCHAR(40))";
const char* const kStockRows[] = {
    "INSERT INTO Stock (Name, Qty, Born, Paid, Note) VALUES ('Ann', 3, '2024-01-15 00:00:00', 1, 'first')",
    "INSERT INTO Stock (Name, Qty, Born, Paid, Note) VALUES ('Bob', 12, '2023-02-03 00:00:00', 0, 'second')",
    "INSERT INTO Stock (Name, Qty, Born, Paid, Note) VALUES ('Cy', 7, NULL, 1, NULL)",
};

using tamsel::testing::ConnectionStringOf;
using tamsel::testing::MakeFileWith;
using tamsel::testing::Store;

// Every record of the file's table, fields joined by "|", as a fresh provider reads them.
std::vector<std::string> recordsInFile(const QString& file, const std::string& sql = "SELECT * FROM [Stock]")
{
    return tamsel::testing::RecordsInFile(file, sql);
}

class RecordEditingTest : public ::testing::TestWithParam<Store> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        makeFile(file_, 3);
        grid_->resize(600, 400);
        grid_->show();
        grid_->SetAllowUpdate(true);
        grid_->SetAllowAddNew(true);
        grid_->SetAllowDelete(true);
        expectMessages([&] { grid_->LoadGridFromTable(file_, "Stock"); }, {});
        ASSERT_TRUE(grid_->IsBoundGrid());
    }

    // The Stock table with its three records, then `extra` more numbered ones.
    void makeFile(const QString& file, int records)
    {
        std::vector<std::string> statements{kStockTable};
        for (int i = 0; i < records; ++i)
            statements.push_back(i < 3 ? kStockRows[i]
                                       : "INSERT INTO Stock (Name, Qty) VALUES ('R" + std::to_string(i + 1) + "', " +
                                             std::to_string(i) + ")");
        MakeFileWith(GetParam(), file, statements);
    }

    grid::GridSurface& surface() { return *grid_->Parts().flxGrid; }
    ControlState& state() { return grid_->Parts().state; }
    QString cell(int row, int col) { return surface().TextMatrix(row, col); }

    // The warning boxes of an action; no failure is passed on to the caller.
    void expectMessages(const std::function<void()>& action, const QStringList& texts)
    {
        ExpectMessages(*host_, action, texts);
        EXPECT_EQ(grid_->LastError(), QString());
    }

    // One message whose text is the provider's (not known exactly here): it must say something.
    QString expectOneProviderMessage(const std::function<void()>& action)
    {
        host_->ClearMessages();
        host_->QueueAnswer(host::MessageAnswer::Ok);
        action();
        const QStringList texts = host_->MessageTexts();
        EXPECT_EQ(texts.size(), 1) << texts.join(" / ").toStdString();
        return texts.isEmpty() ? QString() : texts.front();
    }

    void commit(int row, int col, const QString& newText) { CommitCellEdit(*grid_, row, col, newText); }

    void expectMdbExportName(int record, const std::string& name)
    {
        if (GetParam() != Store::Jet || !test::haveMdbTools())
            return;
        const auto exported = test::mdbExport(file_.toStdString(), "Stock");
        ASSERT_GT(exported.size(), static_cast<std::size_t>(record));
        EXPECT_EQ(exported[static_cast<std::size_t>(record)][1], name);
    }

    std::shared_ptr<host::ScriptedHost> host_ = UsDateHost();
    std::unique_ptr<VantrelGrid> grid_ = std::make_unique<VantrelGrid>(host_);
    QTemporaryDir dir_;
    QString file_ = FixturePath(dir_, GetParam() == Store::Jet ? "Stock.mdb" : "Stock.db");
};

INSTANTIATE_TEST_SUITE_P(Stores, RecordEditingTest, ::testing::Values(Store::Jet, Store::Sqlite),
                         [](const auto& store) { return store.param == Store::Jet ? "Jet" : "Sqlite"; });

TEST_P(RecordEditingTest, AnEditedCellIsWrittenToTheFileAtOnceDatesWithTheirCentury)
{
    expectMessages([&] { commit(2, Name, "Robert"); }, {});
    expectMessages([&] { commit(3, Born, "3/4/24"); }, {});
    // Unchanged text writes nothing (the file would not tell, but no message and no failure).
    expectMessages([&] { commit(1, Name, "Ann"); }, {});

    const auto rows = recordsInFile(file_);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], "2|Robert|12|2/3/2023|False|second");
    EXPECT_EQ(rows[2], "3|Cy|7|3/4/2024|True|<null>");
    expectMdbExportName(2, "Robert");
    EXPECT_EQ(cell(2, Name), "Robert");
}

TEST_P(RecordEditingTest, AClearedCellWritesNullOrTheEmptyTextOrShowsTheProvidersRefusal)
{
    expectMessages([&] { commit(1, Note, ""); }, {});  // nullable: Null
    expectMessages([&] { commit(2, Name, ""); }, {});  // required text: the zero-length text
    EXPECT_EQ(recordsInFile(file_)[0], "1|Ann|3|1/15/2024|True|<null>");
    EXPECT_EQ(recordsInFile(file_, "SELECT Name FROM [Stock] WHERE Id = 2"), std::vector<std::string>{""});
    EXPECT_EQ(recordsInFile(file_, "SELECT Id FROM [Stock] WHERE Name IS NULL"), std::vector<std::string>{});

    // A required number takes neither: the provider says so, the file keeps 3, and the cell
    // keeps what the user left in it; a number typed there afterwards is written.
    const QString message = expectOneProviderMessage([&] { commit(1, Qty, ""); });
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(recordsInFile(file_, "SELECT Qty FROM [Stock] WHERE Id = 1"), std::vector<std::string>{"3"});
    EXPECT_EQ(cell(1, Qty), "");
    EXPECT_TRUE(grid_->IsBoundGrid());
    expectMessages([&] { commit(1, Qty, "4"); }, {});
    EXPECT_EQ(recordsInFile(file_, "SELECT Qty FROM [Stock] WHERE Id = 1"), std::vector<std::string>{"4"});
}

TEST_P(RecordEditingTest, ANewRecordIsSavedWithItsTextsAndTickAndItsRowShowsItAsTheFileHoldsIt)
{
    expectMessages([&] { grid_->AddNewRecord(); }, {});
    EXPECT_TRUE(state().RecordDirty);
    EXPECT_FALSE(grid_->IsRecordSave());
    const int added = state().AddedRowIndex;
    EXPECT_EQ(added, 4);
    EXPECT_EQ(surface().Rows(), 5);
    EXPECT_EQ(surface().Row(), added);
    EXPECT_EQ(cell(added, 0), ">>");

    surface().SetTextMatrix(added, Name, "Dee");
    surface().SetTextMatrix(added, Qty, "9");
    surface().SetTextMatrix(added, Born, "7/8/99");
    surface().SetRow(added);
    surface().SetCol(Paid);
    surface().SetCellPicture(grid_->Parts().checkedPicture);
    expectMessages([&] { grid_->SaveRecord(); }, {});

    EXPECT_FALSE(state().RecordDirty);
    EXPECT_TRUE(grid_->IsRecordSave());
    const auto rows = recordsInFile(file_);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3], "4|Dee|9|7/8/1999|True|<null>");
    expectMdbExportName(4, "Dee");
    // The row shows the record as the file holds it: its number and the date with its century.
    EXPECT_EQ(surface().Rows(), 5);
    EXPECT_EQ(cell(4, Id), "4");
    EXPECT_EQ(cell(4, Name), "Dee");
    EXPECT_EQ(cell(4, Born), "7/8/1999");
    surface().SetRow(4);
    surface().SetCol(Paid);
    EXPECT_EQ(surface().CellPicture(), grid_->Parts().checkedPicture);
    EXPECT_EQ(cell(1, Name), "Ann");
    // Where a refill leaves the grid: the first record current, with the marker.
    EXPECT_EQ(cell(1, 0), ">>");
    EXPECT_EQ(cell(4, 0), "");
    EXPECT_EQ(state().Recordset->AbsolutePosition(), 1);

    // Saving again with nothing pending does nothing and says nothing.
    expectMessages([&] { grid_->SaveRecord(); }, {});
    EXPECT_EQ(recordsInFile(file_).size(), 4u);
}

TEST_P(RecordEditingTest, CancelDropsOnlyTheNewRowAndWritesNothing)
{
    const auto before = recordsInFile(file_);
    expectMessages([&] { grid_->AddNewRecord(); }, {});
    surface().SetTextMatrix(state().AddedRowIndex, Name, "Gone");
    // The user went back to the first record before cancelling: that row stays.
    surface().SetRow(1);
    expectMessages([&] { grid_->CancelSaveRecord(); }, {});

    EXPECT_FALSE(state().RecordDirty);
    EXPECT_EQ(surface().Rows(), 4);
    EXPECT_EQ(cell(1, Name), "Ann");
    EXPECT_EQ(cell(3, Name), "Cy");
    EXPECT_EQ(cell(3, 0), ">>");
    EXPECT_EQ(recordsInFile(file_), before);

    // With nothing pending, cancel does nothing visible.
    expectMessages([&] { grid_->CancelSaveRecord(); }, {});
    EXPECT_EQ(surface().Rows(), 4);
}

TEST_P(RecordEditingTest, AFailedSaveKeepsTheFileAndTheEditAndARetrySavesOnce)
{
    const auto before = recordsInFile(file_);
    expectMessages([&] { grid_->AddNewRecord(); }, {});
    const int added = state().AddedRowIndex;
    surface().SetTextMatrix(added, Name, "Eve");
    surface().SetTextMatrix(added, Qty, "many");  // not a number

    EXPECT_FALSE(expectOneProviderMessage([&] { grid_->SaveRecord(); }).isEmpty());
    EXPECT_TRUE(state().SaveFailed);
    EXPECT_TRUE(state().RecordDirty);
    EXPECT_FALSE(grid_->IsRecordSave());
    EXPECT_EQ(recordsInFile(file_), before);
    EXPECT_EQ(cell(added, Name), "Eve");
    EXPECT_EQ(cell(added, Qty), "many");

    surface().SetTextMatrix(added, Qty, "5");
    expectMessages([&] { grid_->SaveRecord(); }, {});
    EXPECT_FALSE(state().RecordDirty);
    EXPECT_FALSE(state().SaveFailed);
    EXPECT_EQ(recordsInFile(file_).size(), 4u);
    EXPECT_EQ(recordsInFile(file_, "SELECT Name, Qty FROM [Stock] WHERE Id = 4"), std::vector<std::string>{"Eve|5"});
}

TEST_P(RecordEditingTest, ACancelAfterAFailedSaveReopensTheFileAsItWas)
{
    const auto before = recordsInFile(file_);
    expectMessages([&] { grid_->AddNewRecord(); }, {});
    surface().SetTextMatrix(state().AddedRowIndex, Qty, "7");  // Name is required and empty
    EXPECT_FALSE(expectOneProviderMessage([&] { grid_->SaveRecord(); }).isEmpty());
    expectMessages([&] { grid_->CancelSaveRecord(); }, {});
    EXPECT_FALSE(state().RecordDirty);
    EXPECT_EQ(surface().Rows(), 4);
    EXPECT_EQ(recordsInFile(file_), before);
}

TEST_P(RecordEditingTest, DeleteAsksAndRemovesTheRecordOnlyOnYes)
{
    surface().SetRow(2);
    host_->ClearMessages();
    host_->QueueAnswer(host::MessageAnswer::No);
    grid_->DeleteRecord();
    ASSERT_EQ(host_->Messages().size(), 1u);
    const auto& ask = host_->Messages().front();
    EXPECT_EQ(ask.text, "Really do you want to delete this Record ?");
    EXPECT_EQ(ask.buttons, host::MessageButtons::YesNo);
    EXPECT_EQ(ask.defaultButton, host::DefaultButton::Second);
    EXPECT_EQ(ask.icon, host::MessageIcon::Exclamation);
    EXPECT_EQ(ask.title, "Vantrel_Grid");
    EXPECT_FALSE(state().RecordDeleted);
    EXPECT_EQ(surface().Rows(), 4);
    EXPECT_EQ(recordsInFile(file_).size(), 3u);

    host_->ClearMessages();
    host_->QueueAnswer(host::MessageAnswer::Yes);
    surface().SetRow(2);
    grid_->DeleteRecord();
    EXPECT_EQ(host_->MessageTexts(), QStringList{kReallyDelete});
    EXPECT_TRUE(state().RecordDeleted);
    EXPECT_EQ(surface().Rows(), 3);
    EXPECT_EQ(cell(2, Name), "Cy");
    const auto rows = recordsInFile(file_);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].substr(0, 5), "1|Ann");
    EXPECT_EQ(rows[1].substr(0, 4), "3|Cy");
    expectMdbExportName(2, "Cy");

    // The last record: the recordset stays on the new last one.
    host_->QueueAnswer(host::MessageAnswer::Yes);
    surface().SetRow(2);
    grid_->DeleteRecord();
    EXPECT_EQ(surface().Rows(), 2);
    EXPECT_EQ(state().Recordset->AbsolutePosition(), 1);
    EXPECT_EQ(recordsInFile(file_).size(), 1u);

    // The only one left: the grid keeps its one row, empty; a new record takes that row.
    host_->QueueAnswer(host::MessageAnswer::Yes);
    surface().SetRow(1);
    grid_->DeleteRecord();
    EXPECT_EQ(recordsInFile(file_).size(), 0u);
    EXPECT_EQ(surface().Rows(), 2);
    EXPECT_EQ(cell(1, Name), "");
    expectMessages([&] { grid_->AddNewRecord(); }, {});
    EXPECT_EQ(state().AddedRowIndex, 1);
    EXPECT_EQ(surface().Rows(), 2);
}

TEST_P(RecordEditingTest, AfterEachDeletionOnlyTheCurrentRowShowsTheMarker)
{
    grid_->ClearGrid();
    ASSERT_TRUE(QFile::remove(file_));
    makeFile(file_, 20);
    expectMessages([&] { grid_->LoadGridFromTable(file_, "Stock"); }, {});
    expectMessages([&] { grid_->FirstRecord(); }, {});
    for (int i = 0; i < 4; ++i)
        expectMessages([&] { grid_->NextRecord(); }, {});
    ASSERT_EQ(surface().RowsWithText(0, 1, surface().Rows() - 1), std::vector<int>{5});

    // The row deleted, against the row marked then: above it, the marked row, below it, the last, the first.
    struct Deletion {
        int row;
        QString nameAfter;  // the record the deleted one's row shows afterwards
    };
    const std::vector<Deletion> deletions{{3, "R4"}, {3, "R5"}, {12, "R15"}, {16, "R20"}, {16, "R18"}, {1, "Bob"}};
    int records = 20;
    for (const Deletion& deletion : deletions) {
        host_->ClearMessages();
        host_->QueueAnswer(host::MessageAnswer::Yes);
        surface().SetRow(deletion.row);
        grid_->DeleteRecord();
        --records;
        EXPECT_EQ(host_->MessageTexts(), QStringList{kReallyDelete});
        ASSERT_EQ(surface().Rows(), records + 1);
        const int current = std::min(deletion.row, records);
        EXPECT_EQ(surface().Row(), current);
        EXPECT_EQ(surface().RowsWithText(0, 1, surface().Rows() - 1), std::vector<int>{current}) << deletion.row;
        EXPECT_EQ(cell(current, Name), deletion.nameAfter) << deletion.row;
    }
    EXPECT_EQ(recordsInFile(file_).size(), static_cast<std::size_t>(records));
}

TEST_P(RecordEditingTest, ADeletionTheFileRefusesKeepsTheRowAndIsNotReportedAsDone)
{
    if (GetParam() != Store::Sqlite)
        GTEST_SKIP() << "A refusing rule is made with an SQLite trigger";
    grid_->ClearGrid();
    MakeSqliteFile(file_, {"CREATE TRIGGER keep BEFORE DELETE ON Stock BEGIN SELECT RAISE(ABORT, 'Kept by rule'); END"});
    expectMessages([&] { grid_->LoadGridFromTable(file_, "Stock"); }, {});
    surface().SetRow(2);
    host_->ClearMessages();
    host_->QueueAnswer(host::MessageAnswer::Yes);
    host_->QueueAnswer(host::MessageAnswer::Ok);
    grid_->DeleteRecord();
    const QStringList texts = host_->MessageTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], kReallyDelete);
    EXPECT_TRUE(texts[1].contains("Kept by rule")) << texts[1].toStdString();
    EXPECT_FALSE(state().RecordDeleted);
    EXPECT_EQ(surface().Rows(), 4);
    EXPECT_EQ(cell(2, Name), "Bob");
    EXPECT_EQ(recordsInFile(file_).size(), 3u);
    // The recordset is still usable: the next edit reaches the file.
    expectMessages([&] { commit(2, Name, "Bo"); }, {});
    EXPECT_EQ(recordsInFile(file_, "SELECT Name FROM [Stock] WHERE Id = 2"), std::vector<std::string>{"Bo"});
}

TEST_P(RecordEditingTest, EachRefusalShowsItsTextAndChangesNothing)
{
    const auto before = recordsInFile(file_);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> act;
        QString message;
    };
    const std::vector<Case> cases = {
        {"add, both off", [&] { grid_->SetAllowAddNew(false); grid_->SetAllowUpdate(false); },
         [&] { grid_->AddNewRecord(); }, kSetAddNewAndUpdate},
        {"add, add-new off", [&] { grid_->SetAllowAddNew(false); }, [&] { grid_->AddNewRecord(); }, kSetAddNew},
        {"add, update off", [&] { grid_->SetAllowUpdate(false); }, [&] { grid_->AddNewRecord(); }, kSetUpdate},
        {"delete off", [&] { grid_->SetAllowDelete(false); }, [&] { grid_->DeleteRecord(); }, kSetDelete},
        {"delete, two rows", [&] { surface().SetRow(1); surface().SetRowSel(2); }, [&] { grid_->DeleteRecord(); },
         kSelectOneRow},
        {"add, unbound", [&] { grid_->ClearGrid(); }, [&] { grid_->AddNewRecord(); }, kLoadGridFirst},
        {"delete, unbound", [&] { grid_->ClearGrid(); }, [&] { grid_->DeleteRecord(); }, kDeleteOnUnbound},
        {"next, unbound", [&] { grid_->ClearGrid(); }, [&] { grid_->NextRecord(); }, kLoadGridFirst},
        {"first, unbound", [&] { grid_->ClearGrid(); }, [&] { grid_->FirstRecord(); }, kLoadGridFirst},
        {"previous, unbound", [&] { grid_->ClearGrid(); }, [&] { grid_->PreviousRecord(); }, kLoadGridFirst},
        {"last, unbound", [&] { grid_->ClearGrid(); }, [&] { grid_->LastRecord(); }, kLoadGridFirst},
        {"add, query", [&] { grid_->SetAllowAddNew(false); grid_->LoadGridByQuery(file_, "SELECT * FROM Stock"); },
         [&] { grid_->AddNewRecord(); }, kProviderCannot},
        {"delete, query", [&] { grid_->LoadGridByQuery(file_, "SELECT * FROM Stock"); },
         [&] { grid_->DeleteRecord(); }, kProviderCannot},
        {"cancel, query", [&] { grid_->LoadGridByQuery(file_, "SELECT * FROM Stock"); },
         [&] { grid_->CancelSaveRecord(); }, kProviderCannot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid_->SetAllowUpdate(true);
        grid_->SetAllowAddNew(true);
        grid_->SetAllowDelete(true);
        expectMessages([&] { grid_->LoadGridFromTable(file_, "Stock"); }, {});
        c.arrange();
        const int rows = surface().Rows();
        expectMessages(c.act, {c.message});
        EXPECT_EQ(surface().Rows(), rows);
        EXPECT_FALSE(state().RecordDirty);
        EXPECT_FALSE(state().RecordDeleted);
        EXPECT_EQ(recordsInFile(file_), before);
    }
}

// A table without records: the grid shows one empty row (it cannot have fewer). The first new
// record takes that row, so the grid's rows stay the records' positions; cancelled, the row is
// emptied again.
TEST_P(RecordEditingTest, TheFirstRecordOfAnEmptyTableTakesItsEmptyRow)
{
    grid_->ClearGrid();
    ASSERT_TRUE(QFile::remove(file_));
    makeFile(file_, 0);
    expectMessages([&] { grid_->LoadGridFromTable(file_, "Stock"); }, {});
    ASSERT_EQ(surface().Rows(), 2);

    expectMessages([&] { grid_->AddNewRecord(); }, {});
    EXPECT_EQ(state().AddedRowIndex, 1);
    surface().SetTextMatrix(1, Name, "Gone");
    expectMessages([&] { grid_->CancelSaveRecord(); }, {});
    EXPECT_FALSE(state().RecordDirty);
    EXPECT_EQ(surface().Rows(), 2);
    EXPECT_EQ(cell(1, Name), "");
    EXPECT_EQ(recordsInFile(file_).size(), 0u);

    expectMessages([&] { grid_->AddNewRecord(); }, {});
    ASSERT_EQ(state().AddedRowIndex, 1);
    EXPECT_EQ(surface().Rows(), 2);
    surface().SetTextMatrix(1, Name, "Una");
    surface().SetTextMatrix(1, Qty, "1");
    expectMessages([&] { grid_->SaveRecord(); }, {});
    EXPECT_EQ(surface().Rows(), 2);
    EXPECT_EQ(cell(1, Name), "Una");
    EXPECT_EQ(recordsInFile(file_), std::vector<std::string>{"1|Una|1|<null>|False|<null>"});

    // The second goes below it, and each row edits its own record.
    expectMessages([&] { grid_->AddNewRecord(); }, {});
    EXPECT_EQ(state().AddedRowIndex, 2);
    surface().SetTextMatrix(2, Name, "Duo");
    surface().SetTextMatrix(2, Qty, "2");
    expectMessages([&] { grid_->SaveRecord(); }, {});
    expectMessages([&] { commit(1, Qty, "11"); }, {});
    EXPECT_EQ(recordsInFile(file_, "SELECT Name, Qty FROM [Stock] ORDER BY Id"),
              (std::vector<std::string>{"Una|11", "Duo|2"}));
    expectMessages([&] { grid_->LastRecord(); }, {});
    EXPECT_EQ(cell(surface().Row(), Name), "Duo");
}

TEST_P(RecordEditingTest, MovesStopAtBothEndsAndBringTheRowIntoView)
{
    grid_->ClearGrid();
    ASSERT_TRUE(QFile::remove(file_));
    makeFile(file_, 60);
    expectMessages([&] { grid_->LoadGridFromTable(file_, "Stock"); }, {});

    expectMessages([&] { grid_->FirstRecord(); }, {});
    EXPECT_EQ(surface().Row(), 1);
    EXPECT_EQ(surface().TopRow(), 1);
    expectMessages([&] { grid_->PreviousRecord(); }, {});
    EXPECT_EQ(surface().Row(), 1);
    EXPECT_EQ(cell(1, 0), ">>");
    expectMessages([&] { grid_->NextRecord(); }, {});
    EXPECT_EQ(surface().Row(), 2);
    EXPECT_EQ(cell(2, 0), ">>");
    EXPECT_EQ(cell(1, 0), "");
    EXPECT_EQ(surface().TopRow(), 1);  // in view: no scrolling

    expectMessages([&] { grid_->LastRecord(); }, {});
    EXPECT_EQ(surface().Row(), 60);
    EXPECT_TRUE(surface().RowIsVisible(60));
    EXPECT_GT(surface().TopRow(), 1);
    expectMessages([&] { grid_->NextRecord(); }, {});
    EXPECT_EQ(surface().Row(), 60);
    EXPECT_EQ(cell(60, 0), ">>");
    EXPECT_EQ(state().Recordset->AbsolutePosition(), 60);

    expectMessages([&] { grid_->PreviousRecord(); }, {});
    EXPECT_EQ(surface().Row(), 59);
    expectMessages([&] { grid_->FirstRecord(); }, {});
    EXPECT_EQ(surface().Row(), 1);
    EXPECT_TRUE(surface().RowIsVisible(1));

    // The user scrolled the current record out of view: the move brings its new row to the top.
    surface().SetTopRow(40);
    ASSERT_FALSE(surface().RowIsVisible(1));
    expectMessages([&] { grid_->NextRecord(); }, {});
    EXPECT_EQ(surface().Row(), 2);
    EXPECT_EQ(surface().TopRow(), 2);
    EXPECT_EQ(cell(2, 0), ">>");

    // A new record's row, far below the view, is scrolled into it (as near the top as the
    // grid scrolls); cancelled, the recordset is back on the record that was current before.
    expectMessages([&] { grid_->AddNewRecord(); }, {});
    EXPECT_EQ(surface().Row(), 61);
    EXPECT_GT(surface().TopRow(), 2);
    EXPECT_TRUE(surface().RowIsVisible(61));
    expectMessages([&] { grid_->CancelSaveRecord(); }, {});
    EXPECT_EQ(state().Recordset->AbsolutePosition(), 2);
    EXPECT_EQ(surface().Rows(), 61);
    EXPECT_EQ(surface().Row(), 60);
    EXPECT_EQ(cell(60, 0), ">>");
}

TEST_P(RecordEditingTest, AMoveSavesAPendingRecordFirstAndStaysWhenTheSaveFails)
{
    expectMessages([&] { grid_->AddNewRecord(); }, {});
    surface().SetTextMatrix(state().AddedRowIndex, Name, "Flo");
    surface().SetTextMatrix(state().AddedRowIndex, Qty, "x");
    EXPECT_FALSE(expectOneProviderMessage([&] { grid_->FirstRecord(); }).isEmpty());
    EXPECT_TRUE(state().RecordDirty);
    EXPECT_EQ(surface().Row(), 4);
    EXPECT_EQ(recordsInFile(file_).size(), 3u);

    surface().SetTextMatrix(state().AddedRowIndex, Qty, "2");
    expectMessages([&] { grid_->FirstRecord(); }, {});
    EXPECT_FALSE(state().RecordDirty);
    EXPECT_TRUE(grid_->IsRecordSave());
    EXPECT_EQ(surface().Row(), 1);
    ASSERT_EQ(recordsInFile(file_).size(), 4u);
    EXPECT_EQ(recordsInFile(file_, "SELECT Name, Qty FROM [Stock] WHERE Id = 4"), std::vector<std::string>{"Flo|2"});
    expectMessages([&] { grid_->LastRecord(); }, {});
    EXPECT_EQ(cell(surface().Row(), Name), "Flo");
}

// Another program saves a record after the grid read it: an edit of that record is not written
// over it. The message says so, the user's text stays in the cell, and the same edit made again
// is then saved, now knowingly.
TEST_P(RecordEditingTest, AnEditOfARecordSavedElsewhereMeanwhileDoesNotOverwriteIt)
{
    // File times tick coarsely: the other save must come in a later tick than the grid's read.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    {
        data::Connection other;
        other.Open(ConnectionStringOf(file_));
        other.Execute("UPDATE Stock SET Qty = 99 WHERE Id = 2");
    }
    const QString message = expectOneProviderMessage([&] { commit(2, Name, "Robert"); });
    EXPECT_TRUE(message.contains("changed by another user or program")) << message.toStdString();
    EXPECT_TRUE(message.contains("'Qty'")) << message.toStdString();
    EXPECT_EQ(cell(2, Name), "Robert");
    EXPECT_TRUE(grid_->IsBoundGrid());
    EXPECT_EQ(recordsInFile(file_, "SELECT Name, Qty FROM [Stock] WHERE Id = 2"), std::vector<std::string>{"Bob|99"});

    expectMessages([&] { commit(2, Name, "Rob"); }, {});
    EXPECT_EQ(recordsInFile(file_, "SELECT Name, Qty FROM [Stock] WHERE Id = 2"), std::vector<std::string>{"Rob|99"});
    expectMdbExportName(2, "Rob");
    // Records nobody else touched are written at once, as before.
    expectMessages([&] { commit(1, Name, "Anna"); }, {});
    EXPECT_EQ(recordsInFile(file_, "SELECT Name FROM [Stock] WHERE Id = 1"), std::vector<std::string>{"Anna"});
}

TEST(DateTextForField, ReadsTheControlsPatternAndWritesTheCentury)
{
    struct Case {
        const char* text;
        const char* pattern;
        const char* written;
    };
    const Case cases[] = {
        {"3/4/24", "M/d/yy", "3/4/2024"},
        {"12/31/99 1:30:00 PM", "M/d/yy", "12/31/1999 1:30:00 PM"},
        {"3/4/2024", "M/d/yy", "3/4/2024"},
        {"15.01.2024", "dd.MM.yyyy", "15.01.2024"},
        {"2024-01-15", "d/M/yyyy", "15/1/2024"},
        {"7/8/99", "M/d/yyyy", "7/8/1999"},
        {"7/8/29", "M/d/yyyy", "7/8/2029"},
        {"next week", "M/d/yyyy", "next week"},
        {"", "M/d/yyyy", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateTextForField(QString::fromLatin1(c.text), QString::fromLatin1(c.pattern)),
                  QString::fromLatin1(c.written))
            << c.text << " in " << c.pattern;
}

} // namespace
} // namespace tamsel::binding

namespace tamsel::binding {
namespace {

// A table of a file Access made, with a primary key and a second index: an edited cell, a new
// record and a deleted one reach the file with every index right, and a key the primary key
// holds already is refused with the provider's message, the record staying for the user.
TEST(RecordEditingOnAccessFiles, EditsReachTheFileWithItsIndexesRightAndADuplicateKeyIsRefused)
{
    QTemporaryDir dir;
    const QString file = tamsel::testing::CopyOfAccessFixture(dir, QStringLiteral("testV2000.mdb"));
    if (file.isEmpty())
        GTEST_SKIP() << "The shared Jet 4 fixtures are not here: " << TAMSEL_SHARED_FIXTURES;

    auto host = StrictHost();
    VantrelGrid grid(host);
    grid.SetAllowUpdate(true);
    grid.SetAllowAddNew(true);
    grid.SetAllowDelete(true);
    grid.LoadGridFromTable(file, QStringLiteral("Table1"));
    ASSERT_TRUE(grid.IsBoundGrid());
    grid::GridSurface& surface = *grid.Parts().flxGrid;
    ControlState& state = grid.Parts().state;
    const int rows = surface.Rows();
    const QString takenKey = surface.TextMatrix(1, 1);

    const auto messagesOf = [&](const std::function<void()>& action, std::vector<host::MessageAnswer> answers) {
        host->ClearMessages();
        for (const host::MessageAnswer answer : answers)
            host->QueueAnswer(answer);
        action();
        return host->MessageTexts();
    };

    // Column 2 is B, which an index keys.
    state.PendingRow = 1;
    state.PendingCol = 2;
    state.OldCellValue = surface.TextMatrix(1, 2);
    state.NewCellValue = QStringLiteral("edited");
    surface.SetTextMatrix(1, 2, state.NewCellValue);
    EXPECT_TRUE(messagesOf([&] { grid.CommitPendingEdit(); }, {}).isEmpty());

    grid.AddNewRecord();
    surface.SetTextMatrix(state.AddedRowIndex, 1, takenKey);
    const QStringList refused = messagesOf([&] { grid.SaveRecord(); }, {host::MessageAnswer::Ok});
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused.front().contains(QStringLiteral("primary key 'PrimaryKey' of table 'Table1' already holds")))
        << refused.front().toStdString();
    EXPECT_TRUE(state.SaveFailed);
    EXPECT_TRUE(state.RecordDirty);
    surface.SetTextMatrix(state.AddedRowIndex, 1, QStringLiteral("new key"));
    EXPECT_TRUE(messagesOf([&] { grid.SaveRecord(); }, {}).isEmpty());
    EXPECT_EQ(surface.Rows(), rows + 1);

    surface.SetRow(1);
    EXPECT_EQ(messagesOf([&] { grid.DeleteRecord(); }, {host::MessageAnswer::Yes}).size(), 1);   // the confirmation only
    EXPECT_EQ(surface.Rows(), rows);
    grid.ClearGrid();

    const auto database = jet::Database::open(file.toStdString());
    const jet::IndexCheckReport report = jet::checkIndexes(*database);
    EXPECT_TRUE(report.ok()) << (report.problems.empty() ? std::string() : report.problems.front());
    std::vector<std::string> keys;
    jet::TableScan scan(*database, database->table("Table1"));
    while (scan.next())
        keys.push_back(std::get<std::string>(scan.value(0)));
    EXPECT_EQ(keys.size(), std::size_t(rows - 1));
    EXPECT_NE(std::find(keys.begin(), keys.end(), "new key"), keys.end());
    EXPECT_EQ(std::find(keys.begin(), keys.end(), takenKey.toStdString()), keys.end());
}

} // namespace
} // namespace tamsel::binding
