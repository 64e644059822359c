// The control's events: what the core raises through its HostEvents reaches the host as the
// control's signal of the published name, and a value the host sets in an in/out parameter is
// what the raiser sees afterwards.

#include "control/ControlFixtures.h"

#include <QMetaMethod>
#include <QSignalSpy>

#include <functional>

namespace tamsel::testing {
namespace {

// Looks each signal up by its text in the meta-object, so a renamed signal or a changed parameter
// type fails here even where C++ callers would still compile.
TEST(HostEventsTest, EveryEventIsASignalWithItsPublishedNameAndParameters)
{
    struct Case {
        const char* signature;
        // Compared in order and letter case, as the signal's declaration spells them: X is upper
        // case and y lower case in the mouse events.
        QList<QByteArray> parameterNames;
    };
    const std::vector<Case> cases = {
        {"Click()", {}},
        {"Compare(int,int,short&)", {"Row1", "Row2", "Cmp"}},
        {"DblClick()", {}},
        {"EnterCell()", {}},
        {"KeyDown(short&,short&)", {"KeyCode", "Shift"}},
        {"KeyPress(short&)", {"KeyAscii"}},
        {"KeyUp(short&,short&)", {"KeyCode", "Shift"}},
        {"LeaveCell()", {}},
        {"MouseDown(short&,short&,float&,float&)", {"Button", "Shift", "X", "y"}},
        {"MouseMove(short&,short&,float&,float&)", {"Button", "Shift", "X", "y"}},
        {"MouseUp(short&,short&,float&,float&)", {"Button", "Shift", "X", "y"}},
        {"RowColChange()", {}},
        {"Scroll()", {}},
        {"SelChange()", {}},
    };
    const QMetaObject& meta = VantrelGrid::staticMetaObject;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature);
        const int index = meta.indexOfSignal(c.signature);
        // indexOfSignal gives -1 when nothing matches, and 0 is a valid index. The assertion ends
        // the whole test at the first missing signal, so no parameter names are read from an
        // invalid method.
        ASSERT_GE(index, 0);
        EXPECT_EQ(meta.method(index).parameterNames(), c.parameterNames);
    }
}

TEST(HostEventsTest, EventsWithoutParametersReachTheHostOnceEach)
{
    GridOnHost g;
    HostEvents& events = g.parts().events;
    // The lambdas hold events by reference, so they may run only while g lives.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {SIGNAL(Click()), [&] { events.Click(); }},           {SIGNAL(DblClick()), [&] { events.DblClick(); }},
        {SIGNAL(EnterCell()), [&] { events.EnterCell(); }},   {SIGNAL(LeaveCell()), [&] { events.LeaveCell(); }},
        {SIGNAL(RowColChange()), [&] { events.RowColChange(); }}, {SIGNAL(Scroll()), [&] { events.Scroll(); }},
        {SIGNAL(SelChange()), [&] { events.SelChange(); }},
    };
    for (const auto& [signal, raise] : cases) {
        SCOPED_TRACE(signal);
        QSignalSpy spy(g.grid.get(), signal);
        // Both spies must exist before the raise, since a spy counts only what is emitted after it
        // connects. In the Click case both record the same emission.
        QSignalSpy click(g.grid.get(), SIGNAL(Click()));
        raise();
        EXPECT_EQ(spy.count(), 1);
        // Each raise is its own event: only Click's own raise reaches Click.
        EXPECT_EQ(click.count(), QByteArray(signal) == SIGNAL(Click()) ? 1 : 0);
    }
}

// The handlers run on the raiser's own thread as direct calls, so their writes through the
// references are done before each raise returns.
TEST(HostEventsTest, ValuesTheHostSetsInInOutParametersGoBackToTheRaiser)
{
    GridOnHost g;
    HostEvents& events = g.parts().events;
    VantrelGrid* grid = g.grid.get();
    QObject::connect(grid, &VantrelGrid::KeyPress, grid, [](short& KeyAscii) { KeyAscii = 0; });
    // Adding to the incoming code shows that the value travels both ways: 38 goes in and 39 comes
    // back.
    QObject::connect(grid, &VantrelGrid::KeyDown, grid, [](short& KeyCode, short& Shift) {
        KeyCode = static_cast<short>(KeyCode + 1);
        Shift = 4;
    });
    // Neither branch yields 0, the raiser's starting value, so a result of 0 would mean the
    // handler's answer was lost. Rows 3 and 7 give -1.
    QObject::connect(grid, &VantrelGrid::Compare, grid, [](int Row1, int Row2, short& Cmp) {
        Cmp = static_cast<short>(Row1 < Row2 ? -1 : 1);
    });
    // X is changed relative to its incoming value, 300 to 315, while y is replaced outright. Shift
    // is left alone and not checked.
    QObject::connect(grid, &VantrelGrid::MouseUp, grid, [](short& Button, short&, float& X, float& y) {
        Button = 0;
        X += 15;
        y = -1;
    });

    short keyAscii = 'a';
    events.KeyPress(keyAscii);
    EXPECT_EQ(keyAscii, 0);

    short keyCode = 38, shift = 1;
    events.KeyDown(keyCode, shift);
    EXPECT_EQ(keyCode, 39);
    EXPECT_EQ(shift, 4);

    short cmp = 0;
    events.Compare(3, 7, cmp);
    EXPECT_EQ(cmp, -1);

    short button = 1, mouseShift = 0;
    float x = 300, y = 450;
    events.MouseUp(button, mouseShift, x, y);
    EXPECT_EQ(button, 0);
    EXPECT_EQ(x, 315.0f);
    EXPECT_EQ(y, -1.0f);
}

} // namespace
} // namespace tamsel::testing
