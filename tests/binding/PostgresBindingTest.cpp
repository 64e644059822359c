// The control bound to tables, statements and views of a PostgreSQL server through its public
// members, with the server's connection string in place of a file: what it shows, edits, new
// and deleted records read back by psql, and the faults that leave the grid as it was.
#include "BindingFixtures.h"

#include "binding/RecordEditing.h"
#include "control/VantrelGrid.h"
#include "core/ControlParts.h"
#include "core/FilePropertyBag.h"
#include "platform/data/Recordset.h"
#include "platform/grid/GridSurface.h"
#include "support/PostgresTestSupport.h"

#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace tamsel::binding {
namespace {

using data::test::PgDatabase;
using testing::CommitCellEdit;
using testing::UsDateHost;

enum StockColumn { Id = 1, Name, Qty, Born, Paid };

class PostgresBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db_.sql("CREATE TABLE \"Stock items\" (id serial PRIMARY KEY, name varchar(40) NOT NULL, "
                "qty integer NOT NULL DEFAULT 0, born date, paid boolean);"
                "INSERT INTO \"Stock items\" (name, qty, born, paid) VALUES "
                "('Ann', 3, '2024-01-15', true), ('Bob', 12, '2023-02-03', false), ('Cy', 7, NULL, true);"
                "CREATE VIEW \"Big stock\" AS SELECT name, qty FROM \"Stock items\" WHERE qty > 5");
        grid_->resize(600, 400);
        grid_->show();
        grid_->SetAllowUpdate(true);
        grid_->SetAllowAddNew(true);
        grid_->SetAllowDelete(true);
    }

    grid::GridSurface& surface() { return *grid_->Parts().flxGrid; }
    ControlState& state() { return grid_->Parts().state; }
    QString cell(int row, int col) { return surface().TextMatrix(row, col); }
    QString server() const { return QString::fromStdString(db_.connectionString()); }

    // The texts of every data row, cells joined by "|".
    QStringList rows()
    {
        QStringList out;
        for (int r = surface().FixedRows(); r < surface().Rows(); ++r) {
            QStringList cells;
            for (int c = surface().FixedCols(); c < surface().Cols(); ++c)
                cells << cell(r, c);
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    QStringList messagesOf(const std::function<void()>& action, int answers = 0)
    {
        host_->ClearMessages();
        for (int i = 0; i < answers; ++i)
            host_->QueueAnswer(host::MessageAnswer::Ok);
        action();
        return host_->MessageTexts();
    }

    void commit(int row, int col, const QString& text) { CommitCellEdit(*grid_, row, col, text); }

    std::shared_ptr<host::ScriptedHost> host_ = UsDateHost();
    std::unique_ptr<VantrelGrid> grid_ = std::make_unique<VantrelGrid>(host_);
    PgDatabase db_;
};

TEST_F(PostgresBindingTest, ShowsATableAStatementAndAViewOfTheServer)
{
    EXPECT_EQ(messagesOf([&] { grid_->LoadGridFromTable(server(), "Stock items"); }), QStringList());
    ASSERT_TRUE(grid_->IsBoundGrid());
    EXPECT_EQ(rows(), (QStringList{"1|Ann|3|1/15/2024|", "2|Bob|12|2/3/2023|", "3|Cy|7||"}));

    EXPECT_EQ(messagesOf([&] {
                  grid_->LoadGridFromSQL(QString::fromStdString(db_.uri()),
                                         "SELECT [name], [qty] FROM [Stock items] WHERE [qty] > 5 ORDER BY [qty]");
              }),
              QStringList());
    EXPECT_EQ(rows(), (QStringList{"Cy|7", "Bob|12"}));

    EXPECT_EQ(messagesOf([&] { grid_->LoadGridFromTable(server(), "Big stock"); }), QStringList());
    EXPECT_EQ(rows().size(), 2);
    // The saved connection string of the control keeps no password.
    EXPECT_FALSE(state().Recordset->ActiveConnection().find(data::test::PgServer::get().password) !=
                 std::string::npos);
}

TEST_F(PostgresBindingTest, EditsNewRecordsAndDeletionsAreWrittenToTheServer)
{
    ASSERT_EQ(messagesOf([&] { grid_->LoadGridFromTable(server(), "Stock items"); }), QStringList());
    EXPECT_EQ(messagesOf([&] { commit(2, Name, "Robert"); }), QStringList());
    EXPECT_EQ(messagesOf([&] { commit(3, Born, "3/4/24"); }), QStringList());

    EXPECT_EQ(messagesOf([&] { grid_->AddNewRecord(); }), QStringList());
    const int added = state().AddedRowIndex;
    surface().SetTextMatrix(added, Name, "Dee");
    surface().SetTextMatrix(added, Qty, "9");
    EXPECT_EQ(messagesOf([&] { grid_->SaveRecord(); }), QStringList());
    EXPECT_EQ(cell(added, Id), "4");  // numbered by the server

    host_->ClearMessages();
    host_->QueueAnswer(host::MessageAnswer::Yes);
    surface().SetRow(1);
    grid_->DeleteRecord();
    EXPECT_EQ(host_->MessageTexts(), QStringList{kReallyDelete});

    EXPECT_EQ(db_.psql("SELECT string_agg(id || ' ' || name || ' ' || qty || ' ' || coalesce(born::text, '-'), ', ' "
                       "ORDER BY id) FROM \"Stock items\""),
              "2 Robert 12 2023-02-03, 3 Cy 7 2024-03-04, 4 Dee 9 -");
}

// A sortable query of the server: a right click on a header and the menu's entry order the
// grid as the server orders the table.
TEST_F(PostgresBindingTest, ASortableQuerySortsByTheHeaderMenuInTheServersOrder)
{
    grid_->SetAllowSort(true);
    ASSERT_EQ(messagesOf([&] { grid_->LoadGridByQuery(server(), "SELECT * FROM [Stock items]"); }), QStringList());
    const auto sortBy = [&](int col, int entry) {  // entry 0 ascending, 1 descending
        surface().SetRow(0);
        surface().SetCol(col);
        const QPoint header((surface().CellLeft() + surface().CellWidth() / 2) / 15,
                            (surface().CellTop() + surface().CellHeight() / 2) / 15);
        QTest::mouseClick(&surface(), Qt::RightButton, {}, header);
        QMenu* menu = grid_->Parts().mnuSortA->isVisible() ? grid_->Parts().mnuSortA : grid_->Parts().mnuSortE;
        ASSERT_TRUE(menu->isVisible());
        for (int i = 0; i <= entry; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    };
    const auto column = [&](int col) {
        QStringList texts;
        for (int r = surface().FixedRows(); r < surface().Rows(); ++r)
            texts << cell(r, col);
        return texts.join(QLatin1Char(' '));
    };
    sortBy(Qty, 1);
    EXPECT_EQ(column(Name), QString::fromStdString(db_.psql(
                                "SELECT string_agg(name, ' ' ORDER BY qty DESC) FROM \"Stock items\"")));
    sortBy(Name, 0);
    EXPECT_EQ(column(Qty), QString::fromStdString(db_.psql(
                               "SELECT string_agg(qty::text, ' ' ORDER BY name) FROM \"Stock items\"")));
    EXPECT_EQ(host_->MessageTexts(), QStringList());
}

TEST_F(PostgresBindingTest, AWrongPasswordOrALostServerLeaveTheGridAndTheDataAsTheyWere)
{
    ASSERT_EQ(messagesOf([&] { grid_->LoadGridFromTable(server(), "Stock items"); }), QStringList());
    const QStringList shown = rows();

    const data::test::PgServer& s = data::test::PgServer::get();
    const QString wrong = QString::fromStdString("Provider=PostgreSQL;Host=" + s.host + ";Port=" + s.port +
                                                 ";Database=" + db_.name() + ";User ID=" + s.user +
                                                 ";Password=wrong;");
    const QStringList refused = messagesOf([&] { grid_->LoadGridFromTable(wrong, "Stock items"); }, 1);
    EXPECT_EQ(refused.size(), 1);
    EXPECT_EQ(rows(), shown);

    // The server ends the session of a loaded grid; the next edit reaches it again.
    ASSERT_EQ(messagesOf([&] { grid_->LoadGridFromTable(server(), "Stock items"); }), QStringList());
    db_.psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + db_.name() +
             "' AND application_name = 'tamsel'");
    EXPECT_EQ(messagesOf([&] { commit(1, Qty, "30"); }), QStringList());
    EXPECT_EQ(db_.psql("SELECT qty FROM \"Stock items\" WHERE id = 1"), "30");

    // A value the server refuses: its message is shown and the row keeps its value.
    const QStringList tooLong = messagesOf([&] { commit(2, Qty, "99999999999"); }, 1);
    EXPECT_EQ(tooLong.size(), 1);
    EXPECT_EQ(db_.psql("SELECT qty FROM \"Stock items\" WHERE id = 2"), "12");
}

// The password of a server's connection string is held for reopening the data and for the
// lists drawn from its tables, never written into the control's saved settings: a query load's
// connection string (the provider's, which leaves the password out) still reopens after a
// failure.
TEST_F(PostgresBindingTest, ReopeningAfterAFailureKeepsThePasswordWhichTheSavedSettingsNeverHold)
{
    const std::string password = data::test::PgServer::get().password;
    ASSERT_FALSE(password.empty());
    for (const bool byQuery : {false, true}) {
        SCOPED_TRACE(byQuery ? "query load" : "table load");
        ASSERT_EQ(messagesOf([&] {
                      if (byQuery)
                          grid_->LoadGridByQuery(server(), "SELECT name, qty FROM \"Stock items\" ORDER BY id");
                      else
                          grid_->LoadGridFromTable(server(), "Stock items");
                  }),
                  QStringList());
        const QStringList shown = rows();
        db_.sql("UPDATE \"Stock items\" SET qty = qty + 1 WHERE id = 1");

        EXPECT_EQ(messagesOf([&] { grid_->LoadGridAfterErr(); }), QStringList());
        EXPECT_EQ(grid_->LastError(), QString());
        EXPECT_EQ(rows().size(), shown.size());
        EXPECT_NE(rows(), shown);  // read again from the server

        if (!byQuery) {
            // A list drawn from another table of the server opens its own connection.
            EXPECT_EQ(messagesOf([&] { grid_->BindDataCombo(Name, "Stock items", "name", "name"); }), QStringList());
            QStringList items = state().ComboItems.at(Name).split(QLatin1Char('/'));
            items.sort();
            EXPECT_EQ(items, (QStringList{"Ann", "Bob", "Cy"}));
        }

        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        FilePropertyBag bag(dir.filePath("grid.json"));
        grid_->WriteProperties(bag);
        bag.Save();
        QFile saved(dir.filePath("grid.json"));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.contains(QByteArray::fromStdString(password)));
    }
}

} // namespace
} // namespace tamsel::binding
