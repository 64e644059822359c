// The fourteen events raised to the host, driven with real clicks and keys on an unbound sheet
// and on a grid loaded by query from a real file: for each, a case where it is raised with its
// arguments after the control's own work, and a case where the control leaves it out.

#include "editing/EditorDriving.h"

#include "core/ControlState.h"
#include "platform/data/Connection.h"
#include "platform/data/JetStorage.h"
#include "platform/data/Recordset.h"

#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace tamsel::testing {
namespace {

// The grids the cases run on: an unbound sheet whose cells can be edited, and a grid loaded by
// query (read-only, sortable) from a real Jet file.
enum class On { Sheet, Query };

struct EventGrid : EditingGrid {
    explicit EventGrid(On on)
    {
        if (on == On::Sheet) {
            grid->SetCols(4);
            grid->SetRows(6);
            for (int r = 1; r < 6; ++r)
                for (int c = 1; c < 4; ++c)
                    grid->SetTextMatrix(r, c, QStringLiteral("%1.%2").arg(r).arg(c));
            grid->SetRow(1);
            grid->SetCol(1);
        } else {
            EXPECT_TRUE(dir.isValid());
            const QString file = dir.filePath("shop.mdb");
            data::createJetDatabase(file.toStdString());
            data::Connection connection;
            connection.Open("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.toStdString() + ";");
            connection.Execute("CREATE TABLE Stock (Id INTEGER, Name VARCHAR(20))");
            connection.Execute("INSERT INTO Stock (Id, Name) VALUES (1, 'Ann')");
            connection.Execute("INSERT INTO Stock (Id, Name) VALUES (2, 'Bob')");
            connection.Close();
            grid->LoadGridByQuery(file, "SELECT Id, Name FROM Stock ORDER BY Id");
            EXPECT_EQ(state().ProviderReadOnly, 1);
        }
        surface().setFocus();
        ExpectWarnings({});
    }
    QTemporaryDir dir;
};

struct EventCase {
    const char* name;
    On on;
    const char* event;
    std::function<void(EventGrid&)> act;
    QStringList raised;       // that event's entries, in order; empty where it is left out
    QStringList warnings = {};
    std::function<void(EventGrid&)> prepare = {};  // run before the events are recorded
};

// Each of the fourteen events, once raised with its arguments and once where the control
// leaves it out (or the user's action gives the surface no cause for it).
TEST(HostEventsTableTest, EachEventIsRaisedWithItsArgumentsAndLeftOutWhereTheControlSays)
{
    const QString readOnly = QStringLiteral("Current Provider does not support modification records.");
    const std::vector<EventCase> cases = {
        {"Click on a data cell opens the editor first", On::Sheet, "Click", [](EventGrid& g) { g.ClickCell(2, 2); },
         {"Click"}},
        {"Click on a header of a grid loaded by query", On::Query, "Click", [](EventGrid& g) { g.ClickCell(0, 2); },
         {"Click"}},
        {"no Click on a data cell of a grid loaded by query", On::Query, "Click",
         [](EventGrid& g) { g.ClickCell(2, 2); }, {}},
        {"no Click with several cells selected", On::Sheet, "Click",
         [](EventGrid& g) { g.ClickCell(3, 3, Qt::ShiftModifier); }, {}},

        {"Compare during a custom sort", On::Sheet, "Compare",
         [](EventGrid& g) {
             g.surface().SetRow(1);
             g.surface().SetRowSel(2);
             g.surface().SetSort(9);
         },
         {"Compare(1,2)"}},
        {"no Compare in a generic sort", On::Sheet, "Compare", [](EventGrid& g) { g.surface().SetSort(1); }, {}},

        {"DblClick", On::Query, "DblClick",
         [](EventGrid& g) { QTest::mouseDClick(&g.surface(), Qt::LeftButton, {}, g.CellPoint(1, 1)); }, {"DblClick"}},
        {"no DblClick for a click", On::Query, "DblClick", [](EventGrid& g) { g.ClickCell(1, 1); }, {}},

        {"EnterCell on a move", On::Sheet, "EnterCell", [](EventGrid& g) { g.KeyOnSurface(Qt::Key_Down); },
         {"EnterCell"}},
        {"no EnterCell without a move", On::Sheet, "EnterCell", [](EventGrid& g) { g.KeyOnSurface(Qt::Key_Up); }, {}},

        {"KeyDown with its code and shift", On::Sheet, "KeyDown",
         [](EventGrid& g) { g.KeyOnSurface(Qt::Key_Down, Qt::ShiftModifier); }, {"KeyDown(40,1)"}},
        {"no KeyDown with several cells selected", On::Sheet, "KeyDown",
         [](EventGrid& g) {
             g.surface().SetColSel(3);
             g.KeyOnSurface(Qt::Key_Down);
         },
         {}},
        {"no KeyDown for keys typed into an open editor", On::Sheet, "KeyDown",
         [](EventGrid& g) {
             g.ClickCell(2, 2);
             EditingGrid::Type("ab");
         },
         {}},

        {"KeyPress after the editor opened", On::Sheet, "KeyPress",
         [](EventGrid& g) {
             g.HoverCell(1, 1);
             g.KeyOnSurface(Qt::Key_X, {}, "x");
             EXPECT_TRUE(g.editors().TextBack->isVisible());
         },
         {"KeyPress(120)"}},
        {"no KeyPress on a grid loaded by query, after its message", On::Query, "KeyPress",
         [](EventGrid& g) {
             g.AnswerOk();
             g.HoverCell(1, 1);
             g.KeyOnSurface(Qt::Key_X, {}, "x");
         },
         {}, {readOnly}},

        {"KeyUp with its code", On::Sheet, "KeyUp", [](EventGrid& g) { g.KeyOnSurface(Qt::Key_F5, Qt::ControlModifier); },
         {"KeyUp(116,2)"}},
        {"no KeyUp for keys typed into an open editor", On::Sheet, "KeyUp",
         [](EventGrid& g) {
             g.ClickCell(2, 2);
             EditingGrid::Type("ab");
         },
         {}},

        {"LeaveCell before the move", On::Sheet, "LeaveCell", [](EventGrid& g) { g.ClickCell(3, 2); }, {"LeaveCell"}},
        {"no LeaveCell without a move", On::Sheet, "LeaveCell", [](EventGrid& g) { g.ClickCell(1, 1); }, {}},

        {"MouseDown of the right button on a header of a grid loaded by query", On::Query, "MouseDown",
         [](EventGrid& g) { g.ClickCell(0, 2, {}, Qt::RightButton); }, {"MouseDown(2,0)"}},
        {"no MouseDown of the left button", On::Query, "MouseDown", [](EventGrid& g) { g.ClickCell(1, 2); }, {}},
        {"no MouseDown of the right button on a grid not loaded by query", On::Sheet, "MouseDown",
         [](EventGrid& g) { g.ClickCell(0, 2, {}, Qt::RightButton); }, {}},

        {"MouseUp after every release", On::Sheet, "MouseUp", [](EventGrid& g) { g.ClickCell(0, 1); }, {"MouseUp(1,0)"}},
        {"no MouseUp for a press alone", On::Sheet, "MouseUp",
         [](EventGrid& g) { QTest::mousePress(&g.surface(), Qt::RightButton, {}, g.CellPoint(2, 2)); }, {}},

        {"RowColChange after an edit was written", On::Sheet, "RowColChange",
         [](EventGrid& g) {
             EditingGrid::Type("new");
             g.ClickCell(3, 3);
             EXPECT_EQ(g.Cell(2, 2), "new");
         },
         {"RowColChange"}, {}, [](EventGrid& g) { g.ClickCell(2, 2); }},
        {"no RowColChange for a move without a change", On::Sheet, "RowColChange",
         [](EventGrid& g) { g.ClickCell(3, 3); }, {}, {}, [](EventGrid& g) { g.ClickCell(2, 2); }},

        {"Scroll", On::Sheet, "Scroll",
         [](EventGrid& g) {
             g.grid->SetRows(300);
             g.grid->SetTopRow(100);
         },
         {"Scroll"}},
        {"no Scroll when nothing scrolls", On::Sheet, "Scroll", [](EventGrid& g) { g.grid->SetTopRow(1); }, {}},

        {"SelChange", On::Sheet, "SelChange", [](EventGrid& g) { g.KeyOnSurface(Qt::Key_Right, Qt::ShiftModifier); },
         {"SelChange"}},
        {"no SelChange for the same selection", On::Sheet, "SelChange", [](EventGrid& g) { g.grid->SetColsel(1); }, {}},
    };
    QStringList covered;
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        EventGrid g(c.on);
        if (c.prepare)
            c.prepare(g);
        EventLog log(*g.grid);
        c.act(g);
        EXPECT_EQ(log.Take(QString::fromLatin1(c.event)), c.raised);
        g.ExpectWarnings(c.warnings);
        if (!c.raised.isEmpty())
            covered << QString::fromLatin1(c.event);
    }
    covered.removeDuplicates();
    EXPECT_EQ(covered.size(), 13);  // all but MouseMove, checked with its positions below
}

// The control's work comes before the event: the host's handler sees the editor open on Click,
// the edit written back on RowColChange, the editor closed on LeaveCell and Scroll.
TEST(HostEventsTableTest, AHandlerSeesTheControlsWorkDone)
{
    EventGrid g(On::Sheet);
    bool editorOpenOnClick = false;
    QString cellOnRowColChange;
    bool editorClosedOnLeave = false;
    QObject::connect(g.grid.get(), &VantrelGrid::Click, g.grid.get(),
                     [&] { editorOpenOnClick = g.editors().TextBack->isVisible(); });
    QObject::connect(g.grid.get(), &VantrelGrid::LeaveCell, g.grid.get(),
                     [&] { editorClosedOnLeave = !g.editors().TextBack->isVisible(); });
    QObject::connect(g.grid.get(), &VantrelGrid::RowColChange, g.grid.get(),
                     [&] { cellOnRowColChange = g.grid->TextMatrix(2, 2); });
    g.ClickCell(2, 2);
    EXPECT_TRUE(editorOpenOnClick);
    EditingGrid::Type("typed");
    g.ClickCell(4, 3);
    EXPECT_TRUE(editorClosedOnLeave);
    EXPECT_EQ(cellOnRowColChange, "typed");

    // A host that sets KeyAscii to 0 does not keep the editor from opening: it opened first.
    QObject::connect(g.grid.get(), &VantrelGrid::KeyPress, g.grid.get(), [](short& KeyAscii) { KeyAscii = 0; });
    g.KeyOnSurface(Qt::Key_Escape);
    g.surface().setFocus();
    g.HoverCell(1, 1);
    g.KeyOnSurface(Qt::Key_Z, {}, "z");
    EXPECT_TRUE(g.editors().TextBack->isVisible());

    // MouseMove carries the position in twips and the shift state.
    float x = 0, y = 0;
    short shift = 0;
    QObject::connect(g.grid.get(), &VantrelGrid::MouseMove, g.grid.get(),
                     [&](short&, short& Shift, float& X, float& Y) {
                         shift = Shift;
                         x = X;
                         y = Y;
                     });
    const QPoint at = g.CellPoint(3, 1);
    QMouseEvent move(QEvent::MouseMove, at, g.surface().mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::ControlModifier);
    QApplication::sendEvent(&g.surface(), &move);
    EXPECT_EQ(shift, 2);
    EXPECT_EQ(x, float(at.x() * 15));
    EXPECT_EQ(y, float(at.y() * 15));
    g.ExpectWarnings({});
}

} // namespace
} // namespace tamsel::testing
