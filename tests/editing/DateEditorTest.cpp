// The date editor: the text box and the hidden picker following each other, the calendar
// opened by the drop button, the calendar's pick, close and keys ending the edit, and which
// text reaches the cell (typed dates, dates outside the limits, no date, an emptied box).

#include "editing/EditorDriving.h"

#include "core/EditorWidgets.h"
#include "editing/DateEditor.h"
#include "platform/common/PlatformError.h"
#include "platform/widgets/DateCtrl.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QLineEdit>
#include <QToolButton>

#include <vector>

namespace tamsel::testing {
namespace {

// A sheet whose date editor is open on its panel, with a stand-in commit that records the
// text the cell would get.
struct DateSheet : EditingGrid {
    DateSheet()
    {
        host->SetNow(QDateTime(QDate(2026, 12, 22), QTime(9, 30)));
        grid->SetCols(4);
        grid->SetRows(5);
        editing::ConnectDateEditor(parts(), [this] { commits << editing::DateEditorCellText(parts()); });
        EditorWidgets& e = editors();
        parts().SetTwipsGeometry(*e.DateBack, 600, 600, 1500, 285);
        e.DateBack->show();
        e.DateBack->raise();
        host->ClearMessages();
    }
    DateCtrl& picker() const { return *editors().DateCtrl; }
    // The editor holding a date, as it opens on a cell.
    void open(const QDate& date) const
    {
        picker().SetValue(date);
        editors().DateText->setText(editing::DateTextOf(parts(), date));
    }
    QCalendarWidget& calendar() const { return *picker().calendarWidget(); }

    QStringList commits;
};

TEST(DateEditorTest, TheCellGetsATypedDateElseThePickersDateAndAnEmptiedBoxEmptiesIt)
{
    DateSheet s;
    s.picker().SetMinDate(QDate(2000, 1, 1));
    s.picker().SetMaxDate(QDate(2030, 12, 31));
    s.open(QDate(2025, 6, 15));
    struct Case {
        const char* typed;
        QString cell;
    };
    for (const Case& c : std::vector<Case>{{"01/03/2026", "01/03/2026"},
                                           {"1/3/26", "1/3/26"},          // two-digit year: 2026
                                           {"2026-03-01", "2026-03-01"},  // ISO
                                           {"31/02/2026", "15/06/2025"},  // no such day
                                           {"next week", "15/06/2025"},
                                           {"01/01/1999", "15/06/2025"},  // before MinDate
                                           {"01/01/2031", "15/06/2025"},  // after MaxDate
                                           {"", ""},
                                           {"   ", ""}}) {
        SCOPED_TRACE(c.typed);
        s.editors().DateText->setText(c.typed);
        EXPECT_EQ(editing::DateEditorCellText(s.parts()), c.cell);
    }
}

// A valid date typed into the box goes into the picker as it is typed, without rewriting what
// is being typed; the drop button then shows it in the pattern and opens the calendar on it.
TEST(DateEditorTest, TheTypedDateGoesIntoThePickerAndTheDropButtonOpensTheCalendarOnIt)
{
    DateSheet s;
    s.open(QDate(2025, 6, 15));
    QLineEdit& text = *s.editors().DateText;
    text.clear();
    QTest::keyClicks(&text, "1/3/26");
    EXPECT_EQ(s.picker().Value(), QDate(2026, 3, 1));
    EXPECT_EQ(text.text(), "1/3/26");

    QTest::mouseClick(s.editors().DateButton, Qt::LeftButton);
    EXPECT_EQ(text.text(), "01/03/2026");
    ASSERT_TRUE(s.picker().CalendarOpen());
    EXPECT_EQ(s.calendar().selectedDate(), QDate(2026, 3, 1));
    EXPECT_TRUE(s.commits.isEmpty());  // opening is no key on the picker
    s.calendar().window()->hide();

    // A text that is no date leaves the picker's date: the button shows it again.
    s.commits.clear();
    text.clear();
    QTest::keyClicks(&text, "soon");
    EXPECT_EQ(s.picker().Value(), QDate(2026, 3, 1));
    QTest::mouseClick(s.editors().DateButton, Qt::LeftButton);
    EXPECT_EQ(text.text(), "01/03/2026");
}

// Picking a day, closing without a pick and a key on the open calendar each end the edit.
TEST(DateEditorTest, APickACloseOrAKeyInTheCalendarEndsTheEditWithItsDate)
{
    {
        SCOPED_TRACE("pick");
        DateSheet s;
        s.open(QDate(2025, 6, 15));
        QTest::mouseClick(s.editors().DateButton, Qt::LeftButton);
        ASSERT_TRUE(s.picker().CalendarOpen());
        emit s.calendar().clicked(QDate(2025, 6, 27));  // what a click on the day sends
        s.calendar().setSelectedDate(QDate(2025, 6, 27));
        emit s.calendar().activated(QDate(2025, 6, 27));
        EXPECT_FALSE(s.picker().CalendarOpen());
        ASSERT_FALSE(s.commits.isEmpty());
        EXPECT_EQ(s.commits.back(), "27/06/2025");
        EXPECT_EQ(s.editors().DateText->text(), "27/06/2025");
    }
    {
        SCOPED_TRACE("close without a pick");
        DateSheet s;
        s.open(QDate(2025, 6, 15));
        QTest::mouseClick(s.editors().DateButton, Qt::LeftButton);
        s.calendar().window()->hide();
        EXPECT_EQ(s.commits, QStringList{"15/06/2025"});
    }
    {
        SCOPED_TRACE("a key on the open calendar");
        DateSheet s;
        s.open(QDate(2025, 6, 15));
        QTest::mouseClick(s.editors().DateButton, Qt::LeftButton);
        QTest::keyClick(&s.calendar(), Qt::Key_Right);
        EXPECT_FALSE(s.picker().CalendarOpen());
        ASSERT_FALSE(s.commits.isEmpty());
        EXPECT_EQ(s.commits.front(), "15/06/2025");  // the date before the key
        EXPECT_EQ(s.picker().Value(), QDate(2025, 6, 15));
    }
}

// The calendar's limits and colours are the control's properties.
TEST(DateEditorTest, TheCalendarTakesTheControlsLimitsAndColours)
{
    DateSheet s;
    s.grid->SetCalendarMinDate(QDate(2025, 6, 10));
    s.grid->SetCalendarMaxDate(QDate(2025, 6, 20));
    s.grid->SetCalendarTitleBackColor(0x0000FF);
    s.ExpectWarnings({});
    EXPECT_EQ(s.calendar().minimumDate(), QDate(2025, 6, 10));
    EXPECT_EQ(s.calendar().maximumDate(), QDate(2025, 6, 20));
    EXPECT_EQ(s.calendar().headerTextFormat().background().color(), QColor(255, 0, 0));
    EXPECT_THROW(s.picker().SetValue(QDate(2025, 7, 1)), PlatformError);
}

} // namespace
} // namespace tamsel::testing
