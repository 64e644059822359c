// What a host learns of a load through the public members alone: LoadOk, LastError and the
// ErrorPassed signal, with the provider's own reason below the fixed text of the box.
#include "ControlFixtures.h"
#include "binding/BindingFixtures.h"

#include "platform/data/Connection.h"
#include "platform/data/JetStorage.h"
#include "platform/data/Recordset.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

namespace tamsel::testing {
namespace {

// Runs loads against a small SQLite file and a Jet file and checks what a host can learn of the
// result. The tests hand their actions to run(), which queues the box answers, watches
// ErrorPassed, performs the action and returns boxes, signals, LastError and LoadOk as one
// Outcome. Actions of one test share the same grid, so LoadOk and LastError carry over between
// them, and the tests use that to tell a changed value from one left alone.
class LoadOutcomeTest : public ::testing::Test {
protected:
    // The directory is checked first because both database paths lie in it. Table One has a single
    // field, which is what makes its load give the columns message in the fill test.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        binding::testing::MakeSqliteFile(sqliteFile_, {
            "CREATE TABLE Items (Id INTEGER PRIMARY KEY, Name TEXT)",
            "INSERT INTO Items VALUES (1, 'Oak table'), (2, 'Pine chair')",
            "CREATE TABLE One (Only TEXT)",
            "INSERT INTO One VALUES ('only')",
        });
        data::createJetDatabase(jetFile_.toStdString());
        data::Connection connection;
        connection.Open(("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + jetFile_ + ";").toStdString());
        connection.Execute("CREATE TABLE Sales (Id LONG, Region TEXT(20))");
        connection.Execute("INSERT INTO Sales VALUES (1, 'North')");
    }

    struct Outcome {
        QStringList boxes;
        QStringList passed;  // ErrorPassed, in order
        QString lastError;
        bool loadOk;
    };

    // Runs an action that shows the given number of boxes, each answered OK.
    Outcome run(const std::function<void(VantrelGrid&)>& load, int boxes = 0)
    {
        QSignalSpy errors(g_.grid.get(), &VantrelGrid::ErrorPassed);
        g_.host->ClearMessages();
        // Answers are queued before the action because a box needs its answer while the action is
        // still running.
        g_.AnswerOk(boxes);
        load(*g_.grid);
        // An answer left over means fewer boxes came up than the caller announced.
        EXPECT_EQ(g_.host->PendingAnswers(), 0u);
        // The texts are taken here, before ClearMessages below empties the host for the next
        // action.
        Outcome outcome{g_.host->MessageTexts(), {}, g_.grid->LastError(), g_.grid->LoadOk()};
        for (const QList<QVariant>& signal : errors)
            outcome.passed << signal.at(0).toString();
        g_.host->ClearMessages();
        return outcome;
    }

    // dir_ stands before the paths because their initialisers call it, and members are built in
    // order of declaration. Destruction runs the other way, so the grid goes before the directory
    // removes its files.
    QTemporaryDir dir_;
    QString sqliteFile_ = dir_.filePath("shop.sqlite");
    QString jetFile_ = dir_.filePath("Shop.mdb");
    GridOnHost g_;
};

TEST_F(LoadOutcomeTest, EveryFailedLoadTellsTheHostWhatHappenedWithTheProvidersReason)
{
    const QString missing = dir_.filePath("missing.mdb");
    struct Case {
        const char* what;
        std::function<void(VantrelGrid&)> load;
        QString box;
        QString reasonHas;  // empty: the box's text is all the caller gets
    };
    const Case cases[] = {
        {"no file", [](VantrelGrid& g) { g.LoadGridFromTable("", "Items"); }, "No database file was given.", {}},
        {"missing file", [&](VantrelGrid& g) { g.LoadGridFromSQL(missing, "SELECT 1"); },
         "The MDB file not found.\nPlease verify the correct file name was given.", {}},
        {"no table", [&](VantrelGrid& g) { g.LoadGridFromTable(sqliteFile_, ""); }, "No table was given.", {}},
        {"no such table", [&](VantrelGrid& g) { g.LoadGridFromTable(sqliteFile_, "Itmes"); },
         "No table was given.\nPlease verify the correct table name.", "Itmes"},
        {"name closing its brackets", [&](VantrelGrid& g) { g.LoadGridFromTable(sqliteFile_, "Items] --"); },
         "No table was given.\nPlease verify the correct table name.", "']'"},
        {"unknown function in Access SQL", [&](VantrelGrid& g) { g.LoadGridFromSQL(jetFile_, "SELECT MyFunc(Id) FROM Sales"); },
         "SQL statement not correct.\nPlease verify the correct SQL statement.", "MyFunc"},
        {"query of a missing table", [&](VantrelGrid& g) { g.LoadGridByQuery(jetFile_, "SELECT * FROM [Nowhere]"); },
         "The table or SQL not found in the file was given.\nPlease verify the correct table name or SQL.", "Nowhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A good load first: the failure has to turn LoadOk and LastError round itself.
        const Outcome good = run([&](VantrelGrid& g) { g.LoadGridFromTable(sqliteFile_, "Items"); });
        // Asserted, since a failed first load would let the LoadOk check below pass without the
        // tested load having changed anything.
        ASSERT_TRUE(good.loadOk);
        EXPECT_TRUE(good.lastError.isEmpty()) << good.lastError.toStdString();
        EXPECT_TRUE(good.passed.isEmpty());

        const Outcome failed = run(c.load, 1);
        EXPECT_FALSE(failed.loadOk);
        EXPECT_EQ(failed.boxes, QStringList{c.box});  // the box keeps its own text
        ASSERT_EQ(failed.passed.size(), 1) << failed.passed.join(" | ").toStdString();
        EXPECT_EQ(failed.passed[0], failed.lastError);
        if (c.reasonHas.isEmpty()) {
            EXPECT_EQ(failed.lastError, c.box);
        } else {
            EXPECT_TRUE(failed.lastError.startsWith(c.box + "\n")) << failed.lastError.toStdString();
            // Skips the box's text and the line break after it. For the table Itmes the box's text
            // has 57 characters, so the reason starts at index 58.
            const QString reason = failed.lastError.mid(c.box.size() + 1);
            EXPECT_TRUE(reason.contains(c.reasonHas)) << reason.toStdString();
        }
    }
}

TEST_F(LoadOutcomeTest, AFillThatReportsAProblemKeepsLoadOkButStillTellsTheHost)
{
    // The load itself succeeds, so LoadOk is true while the one message reaches the host as box,
    // signal and LastError alike.
    const Outcome outcome = run([&](VantrelGrid& g) { g.LoadGridFromTable(sqliteFile_, "One"); }, 1);
    EXPECT_TRUE(outcome.loadOk);
    EXPECT_EQ(outcome.boxes, QStringList{"Number of Columns must be greater than two."});
    EXPECT_EQ(outcome.lastError, "Number of Columns must be greater than two.");
    EXPECT_EQ(outcome.passed, QStringList{"Number of Columns must be greater than two."});
}

TEST_F(LoadOutcomeTest, BoxesOutsideALoadStayTheBoxesAlone)
{
    // Gets LoadOk to true first, so the last check shows that the refused SetCols(2) leaves it
    // alone.
    ASSERT_TRUE(run([&](VantrelGrid& g) { g.LoadGridFromTable(sqliteFile_, "Items"); }).loadOk);
    // A refused property assignment shows its box; it is no load, so LastError stays empty.
    const Outcome outcome = run([](VantrelGrid& g) { g.SetCols(2); }, 1);
    EXPECT_EQ(outcome.boxes, QStringList{"Number of Columns must be greater than two."});
    EXPECT_TRUE(outcome.passed.isEmpty());
    EXPECT_TRUE(outcome.lastError.isEmpty());
    EXPECT_TRUE(outcome.loadOk);
}

TEST_F(LoadOutcomeTest, LoadOkIsFalseBeforeTheFirstLoad)
{
    // SetUp fills the files but loads nothing into the grid, so these are the values of a new
    // control.
    EXPECT_FALSE(g_.grid->LoadOk());
    EXPECT_TRUE(g_.grid->LastError().isEmpty());
}

} // namespace
} // namespace tamsel::testing
