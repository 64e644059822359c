// The date picker layer: format, limits that refuse bad values, the calendar on F4.

#include "platform/common/PlatformError.h"
#include "platform/widgets/DateCtrl.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <functional>

namespace tamsel {
namespace {

// Each test drives its own DateCtrl through setters or key events, then reads the outcome back
// through getters and signals. A refused assignment must throw PlatformError and leave the earlier
// state in place. The picker is a widget, so a QApplication has to exist before these tests run.
TEST(DateCtrlTest, CustomFormatShowsThePattern)
{
    DateCtrl picker;
    picker.SetFormat(DateCtrl::dtpCustom);
    picker.SetCustomFormat("dd/MM/yyyy");
    picker.SetValue(QDate(2024, 2, 29));
    EXPECT_EQ(picker.text(), "29/02/2024");
    // An empty pattern falls back to year-month-day while the format stays dtpCustom.
    picker.SetCustomFormat("");
    EXPECT_EQ(picker.text(), "2024-02-29");
    EXPECT_THROW(picker.SetFormat(4), PlatformError);
    EXPECT_EQ(picker.Format(), DateCtrl::dtpCustom);
}

TEST(DateCtrlTest, RefusedLimitsAndValuesChangeNothing)
{
    DateCtrl picker;
    EXPECT_EQ(picker.MinDate(), QDate(1601, 1, 1));
    EXPECT_EQ(picker.MaxDate(), QDate(9999, 12, 31));
    picker.SetMaxDate(QDate(2030, 12, 31));
    picker.SetMinDate(QDate(2000, 1, 1));
    struct Case {
        const char* what;
        std::function<void()> assign;
    };
    // The first and third entries cross the limits set above, while 10000-01-01 and 1600-12-31
    // each lie one day outside the default range.
    const Case refused[] = {
        {"max before min", [&] { picker.SetMaxDate(QDate(1999, 12, 31)); }},
        {"max beyond 9999", [&] { picker.SetMaxDate(QDate(10000, 1, 1)); }},
        {"min after max", [&] { picker.SetMinDate(QDate(2031, 1, 1)); }},
        {"min before 1601", [&] { picker.SetMinDate(QDate(1600, 12, 31)); }},
        {"no date", [&] { picker.SetMinDate(QDate()); }},
        {"value outside", [&] { picker.SetValue(QDate(2040, 1, 1)); }},
    };
    picker.SetValue(QDate(2010, 5, 6));
    for (const Case& c : refused) {
        EXPECT_THROW(c.assign(), PlatformError) << c.what;
        // The cases share one picker, so checking after each refusal ties a partial change to the
        // entry that caused it.
        EXPECT_EQ(picker.MinDate(), QDate(2000, 1, 1)) << c.what;
        EXPECT_EQ(picker.MaxDate(), QDate(2030, 12, 31)) << c.what;
        EXPECT_EQ(picker.Value(), QDate(2010, 5, 6)) << c.what;
    }
}

TEST(DateCtrlTest, F4OpensTheCalendarAndClosingItReportsCloseUp)
{
    DateCtrl picker;
    picker.resize(120, 24);
    picker.show();
    int keyDowns = 0;
    int closeUps = 0;
    // KeyDown passes a Windows virtual-key code by reference, not the Qt::Key value sent below.
    QObject::connect(&picker, &DateCtrl::KeyDown, [&](short& KeyCode, short&) {
        EXPECT_EQ(KeyCode, 0x73);  // F4
        ++keyDowns;
    });
    QObject::connect(&picker, &DateCtrl::CloseUp, [&] { ++closeUps; });
    QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    // sendEvent delivers synchronously, so the results can be checked at once and f4 can live on
    // the stack.
    QApplication::sendEvent(&picker, &f4);
    EXPECT_EQ(keyDowns, 1);
    EXPECT_TRUE(picker.CalendarOpen());
    // Hiding the calendar's top-level window closes it from outside the picker, which must still
    // notice and emit CloseUp exactly once.
    picker.calendarWidget()->window()->hide();
    EXPECT_FALSE(picker.CalendarOpen());
    EXPECT_EQ(closeUps, 1);
}

} // namespace
} // namespace tamsel
