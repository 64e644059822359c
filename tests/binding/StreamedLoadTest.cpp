// A table larger than the first screen loads in steps: the grid is filled and shown with the
// first records, the others arrive from the event loop dressed as a whole load dresses them,
// members that need every row wait for the rest, and closing or loading again ends the stream.
#include "BindingFixtures.h"

#include "binding/RowStream.h"
#include "control/VantrelGrid.h"
#include "core/ControlParts.h"
#include "core/Lifecycle.h"
#include "platform/data/Recordset.h"
#include "platform/grid/GridSurface.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <functional>

namespace tamsel::binding {
namespace {

using testing::CommitCellEdit;
using testing::FixturePath;
using testing::MakeSqliteFile;
using testing::UsDateHost;

constexpr int kRecords = 3000;
enum BigColumn { Name = 1, Qty, Price, Paid, Born };

class StreamedLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        file_ = FixturePath(dir_, "Big.db");
        MakeSqliteFile(file_, {
            "CREATE TABLE Big (Name VARCHAR(20), Qty INTEGER, Price DOUBLE, Paid BOOLEAN, Born DATETIME)",
            "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3000)"
            " INSERT INTO Big SELECT 'n' || n, CASE WHEN n % 7 = 0 THEN NULL ELSE n END, n / 8.0,"
            // Every form a boolean can take in an SQLite file, the texts that are no check state among them.
            " CASE n % 10 WHEN 1 THEN 1 WHEN 2 THEN 'Yes' WHEN 3 THEN 'No' WHEN 4 THEN -1 WHEN 5 THEN NULL"
            " WHEN 6 THEN 'maybe' WHEN 7 THEN 0.5 WHEN 8 THEN 'True' WHEN 9 THEN 0.0 ELSE 0 END,"
            " CASE WHEN n % 4 = 0 THEN '2024-03-01 10:15:00' ELSE '2023-12-24 00:00:00' END FROM c",
            "CREATE TABLE Small (A VARCHAR(10), B VARCHAR(10))",
            "INSERT INTO Small VALUES ('a1', 'b1')",
        });
    }

    std::unique_ptr<VantrelGrid> newGrid()
    {
        auto grid = std::make_unique<VantrelGrid>(host_);
        grid->resize(600, 400);
        return grid;
    }
    static grid::GridSurface& surface(VantrelGrid& grid) { return *grid.Parts().flxGrid; }

    // Runs the event loop until the grid's stream ended (at most a few seconds).
    static void runStream(VantrelGrid& grid)
    {
        QElapsedTimer clock;
        clock.start();
        while (RowStreamRuns(grid.Parts()) && clock.elapsed() < 20000)
            QCoreApplication::processEvents();
        EXPECT_FALSE(RowStreamRuns(grid.Parts()));
    }
    // Plain objects among the control's children (a row stream is one; a new control has none
    // or a few, counted by plainObjectsOfANewGrid).
    static int plainObjects(VantrelGrid& grid)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int n = 0;
        for (QObject* child : grid.children())
            n += QByteArray(child->metaObject()->className()) == "QObject" ? 1 : 0;
        return n;
    }

    // Every cell's text, picture and colour, row by row.
    static QStringList cells(VantrelGrid& grid)
    {
        grid::GridSurface& g = surface(grid);
        QStringList out;
        const auto& parts = grid.Parts();
        for (int r = 0; r < g.Rows(); ++r)
            for (int c = 0; c < g.Cols(); ++c) {
                g.SetRow(r);
                g.SetCol(c);
                const grid::Picture picture = g.CellPicture();
                const QString mark = picture == parts.checkedPicture ? "[x]" : picture == parts.uncheckedPicture ? "[ ]" : "";
                out << QStringLiteral("%1,%2 %3%4 %5 %6 %7")
                           .arg(r)
                           .arg(c)
                           .arg(g.TextMatrix(r, c), mark)
                           .arg(g.CellBackColor(), 0, 16)
                           .arg(g.CellPictureAlignment())
                           .arg(g.CellFontBold());
            }
        return out;
    }

    // What a fill leaves besides the cells: the current cell, the flags, the current record.
    static QString fillState(VantrelGrid& grid)
    {
        const ControlState& state = grid.Parts().state;
        return QStringList{QString::number(surface(grid).Row()), QString::number(surface(grid).Col()),
                           QString::number(state.LoadOk), QString::number(state.IsBound),
                           QString::number(state.RecordDirty), QString::number(state.CellClickEditing),
                           QString::number(state.Recordset->AbsolutePosition())}
            .join(' ');
    }

    int streamObjects(VantrelGrid& grid) { return plainObjects(grid) - plainObjects(*newGrid()); }

    // Threads of this process, as the kernel lists them.
    static int threadCount()
    {
        return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    }

    std::shared_ptr<host::ScriptedHost> host_ = UsDateHost();
    QTemporaryDir dir_;
    QString file_;
};

TEST_F(StreamedLoadTest, TheFirstScreenIsShownBeforeTheRestIsReadAndTheRestArrivesDressedAsAWholeLoad)
{
    auto streamed = newGrid();
    streamed->LoadGridFromTable(file_, "Big");
    const ControlParts& parts = streamed->Parts();
    grid::GridSurface& g = surface(*streamed);

    // The load has returned with everything its fill sets, while the file is still being read.
    const data::Recordset& recordset = *parts.state.Recordset;
    ASSERT_FALSE(recordset.FetchComplete());
    EXPECT_LT(recordset.FetchedCount(), kRecords);
    const QString filled = fillState(*streamed);
    EXPECT_GT(recordset.FetchedCount(), 20);  // the screen's rows and more
    EXPECT_TRUE(RowStreamRuns(parts));
    EXPECT_TRUE(parts.state.LoadOk);
    EXPECT_TRUE(parts.state.IsBound);
    EXPECT_EQ(g.TextMatrix(1, 0), ">>");
    EXPECT_EQ(g.TextMatrix(1, Name), "n1");
    EXPECT_EQ(g.TextMatrix(2, Price), ".25");
    EXPECT_EQ(g.TextMatrix(4, Born), "3/1/2024 10:15:00 AM");
    EXPECT_EQ(g.TextMatrix(7, Qty), "");
    g.SetRow(1);
    g.SetCol(Paid);
    EXPECT_EQ(g.CellPicture(), parts.checkedPicture);
    EXPECT_EQ(g.TextMatrix(1, Paid), "");
    EXPECT_FALSE(recordset.FetchComplete()) << "reading the first screen read the rest";
    // Moving to the next record moves the marker and leaves the rest to the stream.
    streamed->NextRecord();
    EXPECT_EQ(g.TextMatrix(1, 0), "");
    EXPECT_EQ(g.TextMatrix(2, 0), ">>");
    EXPECT_TRUE(RowStreamRuns(parts));
    streamed->FirstRecord();

    runStream(*streamed);
    EXPECT_TRUE(recordset.FetchComplete());
    EXPECT_EQ(streamObjects(*streamed), 0);

    // The same table read whole (a query load reads at once) is dressed the same, cell by cell.
    auto whole = newGrid();
    whole->LoadGridByQuery(file_, "Big");
    ASSERT_FALSE(RowStreamRuns(whole->Parts()));
    EXPECT_EQ(filled, fillState(*whole));
    EXPECT_EQ(surface(*streamed).Rows(), kRecords + 1);
    EXPECT_EQ(cells(*streamed), cells(*whole));
}

// The host's events of a streamed load come while the load runs, each with the first screen
// already in its cells and the rest not read yet, in the order a whole load of the records read
// so far raises them; the records that arrive afterwards raise none.
TEST_F(StreamedLoadTest, TheLoadsEventsComeInTheOrderOfAWholeLoadBeforeTheRestIsRead)
{
    const auto recordEvents = [](VantrelGrid& grid, QStringList& log) {
        const auto note = [&grid, &log](const char* event) {
            return [&grid, &log, event] {
                const data::Recordset* recordset = grid.Parts().state.Recordset.get();
                const bool partly = recordset && recordset->State() != 0 && !recordset->FetchComplete();
                log << QStringLiteral("%1 %2%3").arg(QLatin1String(event),
                                                     surface(grid).Rows() > 2 ? surface(grid).TextMatrix(2, Name) : "-",
                                                     partly ? " (rest unread)" : "");
            };
        };
        QObject::connect(&grid, &VantrelGrid::EnterCell, &grid, note("EnterCell"));
        QObject::connect(&grid, &VantrelGrid::LeaveCell, &grid, note("LeaveCell"));
        QObject::connect(&grid, &VantrelGrid::RowColChange, &grid, note("RowColChange"));
        QObject::connect(&grid, &VantrelGrid::SelChange, &grid, note("SelChange"));
        QObject::connect(&grid, &VantrelGrid::Scroll, &grid, note("Scroll"));
    };

    auto streamed = newGrid();
    QStringList events;
    recordEvents(*streamed, events);
    streamed->LoadGridFromTable(file_, "Big");
    events << "returned";
    ASSERT_TRUE(RowStreamRuns(streamed->Parts()));
    const long long read = streamed->Parts().state.Recordset->FetchedCount();
    runStream(*streamed);
    events << "read";

    // The same records in a table of their own, loaded whole.
    const std::string head = "INSERT INTO Head SELECT * FROM Big ORDER BY rowid LIMIT " + std::to_string(read);
    MakeSqliteFile(file_, {"CREATE TABLE Head (Name VARCHAR(20), Qty INTEGER, Price DOUBLE, Paid BOOLEAN, Born DATETIME)",
                           head.c_str()});
    auto whole = newGrid();
    QStringList wholeEvents;
    recordEvents(*whole, wholeEvents);
    whole->LoadGridFromTable(file_, "Head");
    QCoreApplication::processEvents();
    ASSERT_FALSE(RowStreamRuns(whole->Parts()));
    ASSERT_FALSE(wholeEvents.isEmpty());

    QStringList expected;
    for (const QString& event : wholeEvents)
        expected << QString(event).remove(QStringLiteral(" (rest unread)")) + " (rest unread)";
    expected << "returned" << "read";
    EXPECT_EQ(events, expected);
}

// Each member that needs every row gives, in the middle of a streamed load, what it gives
// after the load.
TEST_F(StreamedLoadTest, MembersThatNeedEveryRowWaitForTheRest)
{
    struct Case {
        const char* what;
        std::function<QString(VantrelGrid&)> run;
    };
    const Case cases[] = {
        {"Rows", [](VantrelGrid& grid) { return QString::number(surface(grid).Rows()); }},
        {"a cell of the last row", [](VantrelGrid& grid) { return surface(grid).TextMatrix(kRecords, Name); }},
        {"LastRecord",
         [](VantrelGrid& grid) {
             grid.LastRecord();
             return QString::number(surface(grid).Row()) + " " + surface(grid).TextMatrix(kRecords, Price);
         }},
        {"a sort of the grid",
         [](VantrelGrid& grid) {
             grid::GridSurface& g = surface(grid);
             g.SetRow(1);
             g.SetCol(Name);
             g.SetSort(2);  // generic descending
             QString texts;
             for (int r = 1; r < g.Rows(); r += 97)
                 texts += g.TextMatrix(r, Name) + g.TextMatrix(r, Qty) + ";";
             return texts;
         }},
    };
    for (const Case& c : cases) {
        auto whole = newGrid();
        whole->LoadGridFromTable(file_, "Big");
        runStream(*whole);
        const QString expected = c.run(*whole);

        auto streamed = newGrid();
        streamed->LoadGridFromTable(file_, "Big");
        ASSERT_TRUE(RowStreamRuns(streamed->Parts())) << c.what;
        EXPECT_EQ(c.run(*streamed), expected) << c.what;
        EXPECT_FALSE(RowStreamRuns(streamed->Parts())) << c.what;
        EXPECT_TRUE(streamed->Parts().state.Recordset->FetchComplete()) << c.what;
    }
}

// A record saved in the middle of a streamed load (a changed cell, a new record) is written and
// shown as when it is saved after the load, and the rows not read yet are neither lost nor
// shown twice. Each run saves into a copy of its own.
TEST_F(StreamedLoadTest, ARecordSavedDuringTheLoadGivesWhatItGivesAfterIt)
{
    struct Case {
        const char* what;
        std::function<void(VantrelGrid&)> save;
    };
    const Case cases[] = {
        {"a changed cell", [](VantrelGrid& grid) { CommitCellEdit(grid, 2, Name, "changed"); }},
        {"a new record",
         [](VantrelGrid& grid) {
             grid.AddNewRecord();
             const int added = grid.Parts().state.AddedRowIndex;
             surface(grid).SetTextMatrix(added, Name, "added");
             surface(grid).SetTextMatrix(added, Qty, "77");
             grid.SaveRecord();
         }},
    };
    // What the grid shows and the file holds afterwards.
    const auto outcome = [](VantrelGrid& grid, const QString& file) {
        grid::GridSurface& g = surface(grid);
        QString texts = QString::number(g.Rows()) + ":";
        for (int r = 1; r < g.Rows(); r += r < 5 || r > g.Rows() - 5 ? 1 : 499)
            texts += g.TextMatrix(r, Name) + "/" + g.TextMatrix(r, Qty) + ";";
        // The file read by SQLite itself.
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        QStringList names;
        sqlite3_exec(
            db, "SELECT ifnull(Name, '') || '/' || ifnull(Qty, '') FROM Big ORDER BY rowid",
            [](void* out, int, char** values, char**) {
                static_cast<QStringList*>(out)->append(QString::fromUtf8(values[0]));
                return 0;
            },
            &names, nullptr);
        sqlite3_close(db);
        texts += " file " + QString::number(names.size());
        if (!names.isEmpty())
            texts += " " + names.value(1) + " " + names.back();
        return texts;
    };
    int copies = 0;
    for (const Case& c : cases) {
        const QString wholeFile = FixturePath(dir_, "whole.db") + QString::number(++copies);
        const QString streamedFile = FixturePath(dir_, "streamed.db") + QString::number(copies);
        ASSERT_TRUE(QFile::copy(file_, wholeFile) && QFile::copy(file_, streamedFile));

        auto whole = newGrid();
        whole->LoadGridFromTable(wholeFile, "Big");
        runStream(*whole);
        host_->ClearMessages();
        c.save(*whole);
        runStream(*whole);
        ASSERT_EQ(host_->MessageTexts(), QStringList{}) << c.what;
        const QString expected = outcome(*whole, wholeFile);

        auto streamed = newGrid();
        streamed->LoadGridFromTable(streamedFile, "Big");
        ASSERT_TRUE(RowStreamRuns(streamed->Parts())) << c.what;
        c.save(*streamed);
        runStream(*streamed);
        EXPECT_EQ(host_->MessageTexts(), QStringList{}) << c.what;
        EXPECT_EQ(outcome(*streamed, streamedFile), expected) << c.what;
        EXPECT_TRUE(streamed->Parts().state.Recordset->FetchComplete()) << c.what;
    }
}

// The grid reads its cells where the recordset keeps its records, as the records were when
// they were shown: changing, requerying or closing the recordset afterwards leaves the cells as
// they were, and a typed cell changes that cell only.
TEST_F(StreamedLoadTest, TheCellsStayAsShownWhenTheRecordsetChangesOrCloses)
{
    auto grid = newGrid();
    grid->LoadGridFromTable(file_, "Big");
    runStream(*grid);
    grid::GridSurface& g = surface(*grid);
    const auto texts = [&g] {
        QStringList out;
        for (int r = 0; r < g.Rows(); ++r)
            for (int c = 0; c < g.Cols(); ++c)
                out << g.TextMatrix(r, c);
        return out;
    };
    const QStringList shown = texts();
    ASSERT_EQ(shown.size(), (kRecords + 1) * g.Cols());

    data::Recordset& recordset = *grid->Parts().state.Recordset;
    recordset.MoveFirst();
    recordset.Fields().Item("Name").SetValue("changed");
    recordset.Update();
    EXPECT_EQ(texts(), shown) << "after a change";
    recordset.Requery();
    EXPECT_EQ(texts(), shown) << "after a requery";
    recordset.Close();
    EXPECT_EQ(texts(), shown) << "after closing";

    g.SetTextMatrix(2, Name, "typed");
    QStringList expected = shown;
    expected[2 * g.Cols() + Name] = "typed";
    EXPECT_EQ(texts(), expected);
}

TEST_F(StreamedLoadTest, ClosingOrLoadingAgainEndsTheStreamAndFreesIt)
{
    // The threads of the process before any load (the reading threads of a block are joined
    // before the block is shown; none may outlive the stream).
    {
        auto warm = newGrid();
        warm->LoadGridFromTable(file_, "Big");
        runStream(*warm);
    }
    QCoreApplication::processEvents();
    const int threads = threadCount();

    // Loading another table in the middle.
    auto grid = newGrid();
    grid->LoadGridFromTable(file_, "Big");
    ASSERT_TRUE(RowStreamRuns(grid->Parts()));
    grid->LoadGridFromTable(file_, "Small");
    EXPECT_FALSE(RowStreamRuns(grid->Parts()));
    QCoreApplication::processEvents();
    EXPECT_EQ(surface(*grid).Rows(), 2);
    EXPECT_EQ(surface(*grid).TextMatrix(1, 1), "a1");
    EXPECT_EQ(streamObjects(*grid), 0);

    // Closing the data source: the rows read so far stay, no more arrive.
    grid->LoadGridFromTable(file_, "Big");
    ASSERT_TRUE(RowStreamRuns(grid->Parts()));
    const long long read = grid->Parts().state.Recordset->FetchedCount();
    CloseDataSource(grid->Parts());
    QCoreApplication::processEvents();
    EXPECT_FALSE(RowStreamRuns(grid->Parts()));
    EXPECT_EQ(surface(*grid).Rows(), read + 1);
    EXPECT_EQ(streamObjects(*grid), 0);
    EXPECT_EQ(threadCount(), threads);

    // Destroying the control in the middle.
    grid->LoadGridFromTable(file_, "Big");
    ASSERT_TRUE(RowStreamRuns(grid->Parts()));
    grid.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(threadCount(), threads);
}

} // namespace
} // namespace tamsel::binding
