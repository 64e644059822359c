// The public property surface: the four families with their error styles, the members with
// their own behaviour, the alignment mapping, and what Qt's tools see of the properties and
// enumerations.
#include "ControlFixtures.h"

#include "core/EditorWidgets.h"
#include "platform/widgets/DateCtrl.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QSignalSpy>

#include <functional>

namespace tamsel {
namespace {

using testing::GridOnHost;

// Assigns values through the control's public setters and checks where they arrive: in the getter,
// the grid surface, the editor widgets or the control state, and in the PropertyChanged names.
// PropertyGrid supplies a grid of four columns and a spy that starts after set-up; reported()
// hands over the names collected so far and empties the spy, so its calls divide a test into
// steps. Errors go either to the caller through LastError or to the user in a box, and the tests
// tell the two ways apart. The last test reads Qt's meta-objects and builds no grid.
struct PropertyGrid : GridOnHost {
    PropertyGrid()
    {
        // InitProperties and SetCols come before the spy is made, so what they report does not
        // count as a test's own. Four columns mean column 0 and the data columns 1 to 3.
        grid->InitProperties();
        grid->SetCols(4);
        changes = std::make_unique<QSignalSpy>(grid.get(), &VantrelGrid::PropertyChanged);
    }
    // Empties the spy as it reads, so a second call gives only the names reported since the first.
    // Tests also call it for that effect alone and drop the list. It can be const because changes
    // is a pointer, and const does not reach the spy behind it.
    QStringList reported() const
    {
        QStringList names;
        for (const auto& args : *changes)
            names << args.at(0).toString();
        changes->clear();
        return names;
    }
    EditorWidgets& editors() const { return *parts().editors; }
    // Belongs to the derived struct, so it is destroyed before the grid it watches, which the base
    // holds.
    std::unique_ptr<QSignalSpy> changes;
};

// Assigns a value through the public setter, reads it back through the public getter and
// through the grid surface or the date picker, and expects one report under the name.
struct ReportedCase {
    const char* name;
    std::function<void(VantrelGrid&)> assign;
    std::function<long long(VantrelGrid&)> read;
    std::function<long long(PropertyGrid&)> readBehind;  // from the surface or the picker
    // long long takes the system colours without a change of sign: 0x80000010 is 2147483664, which
    // is more than a 32-bit int can hold.
    long long expected;
};

TEST(PropertiesTest, GridSettingsAndCalendarColoursReachTheirWidgetAndReportTheirName)
{
    // A row runs assign, read and readBehind on the same grid. Fonts are compared by point size
    // alone, switches read as 0 or 1, and Tag by its length, 6 for "orders".
    const ReportedCase cases[] = {
        {"BorderStyle", [](VantrelGrid& v) { v.SetBorderStyle(BorderStyleNone); },
         [](VantrelGrid& v) { return v.BorderStyle(); }, [](PropertyGrid& g) { return g.surface().BorderStyle(); }, 0},
        {"Appearance", [](VantrelGrid& v) { v.SetAppearance(GridStyleFlat); },
         [](VantrelGrid& v) { return v.Appearance(); }, [](PropertyGrid& g) { return g.surface().Appearance(); }, 0},
        {"ScrollBars", [](VantrelGrid& v) { v.SetScrollBars(GridScrollVertical); },
         [](VantrelGrid& v) { return v.ScrollBars(); }, [](PropertyGrid& g) { return g.surface().ScrollBars(); }, 2},
        {"AllowUserResizing", [](VantrelGrid& v) { v.SetAllowUserResizing(GridResizeBoth); },
         [](VantrelGrid& v) { return v.AllowUserResizing(); },
         [](PropertyGrid& g) { return g.surface().AllowUserResizing(); }, 3},
        {"FocusRect", [](VantrelGrid& v) { v.SetFocusRect(GridFocusHeavy); },
         [](VantrelGrid& v) { return v.FocusRect(); }, [](PropertyGrid& g) { return g.surface().FocusRect(); }, 2},
        {"GridLines", [](VantrelGrid& v) { v.SetGridLines(GridLineRaised); },
         [](VantrelGrid& v) { return v.GridLines(); }, [](PropertyGrid& g) { return g.surface().GridLines(); }, 3},
        {"GridLinesFixed", [](VantrelGrid& v) { v.SetGridLinesFixed(GridLineNone); },
         [](VantrelGrid& v) { return v.GridLinesFixed(); }, [](PropertyGrid& g) { return g.surface().GridLinesFixed(); }, 0},
        {"GridLineWidth", [](VantrelGrid& v) { v.SetGridLineWidth(3); },
         [](VantrelGrid& v) { return v.GridLineWidth(); }, [](PropertyGrid& g) { return g.surface().GridLineWidth(); }, 3},
        {"GridLineWidthFixed", [](VantrelGrid& v) { v.SetGridLineWidthFixed(4); },
         [](VantrelGrid& v) { return v.GridLineWidthFixed(); },
         [](PropertyGrid& g) { return g.surface().GridLineWidthFixed(); }, 4},
        {"GridColor", [](VantrelGrid& v) { v.SetGridColor(0x112233); },
         [](VantrelGrid& v) { return v.GridColor(); }, [](PropertyGrid& g) { return g.surface().GridColor(); }, 0x112233},
        {"GridColorFixed", [](VantrelGrid& v) { v.SetGridColorFixed(0x80000010u); },
         [](VantrelGrid& v) { return v.GridColorFixed(); }, [](PropertyGrid& g) { return g.surface().GridColorFixed(); },
         0x80000010u},
        {"BackColor", [](VantrelGrid& v) { v.SetBackColor(0x010203); },
         [](VantrelGrid& v) { return v.BackColor(); }, [](PropertyGrid& g) { return g.surface().BackColor(); }, 0x010203},
        {"BackColorFixed", [](VantrelGrid& v) { v.SetBackColorFixed(0x040506); },
         [](VantrelGrid& v) { return v.BackColorFixed(); }, [](PropertyGrid& g) { return g.surface().BackColorFixed(); },
         0x040506},
        {"BackColorSel", [](VantrelGrid& v) { v.SetBackColorSel(0x070809); },
         [](VantrelGrid& v) { return v.BackColorSel(); }, [](PropertyGrid& g) { return g.surface().BackColorSel(); }, 0x070809},
        {"ForeColor", [](VantrelGrid& v) { v.SetForeColor(0x0A0B0C); },
         [](VantrelGrid& v) { return v.ForeColor(); }, [](PropertyGrid& g) { return g.surface().ForeColor(); }, 0x0A0B0C},
        {"ForeColorFixed", [](VantrelGrid& v) { v.SetForeColorFixed(0x0D0E0F); },
         [](VantrelGrid& v) { return v.ForeColorFixed(); }, [](PropertyGrid& g) { return g.surface().ForeColorFixed(); },
         0x0D0E0F},
        {"ForeColorSel", [](VantrelGrid& v) { v.SetForeColorSel(0x101112); },
         [](VantrelGrid& v) { return v.ForeColorSel(); }, [](PropertyGrid& g) { return g.surface().ForeColorSel(); }, 0x101112},
        {"Redraw", [](VantrelGrid& v) { v.SetRedraw(false); },
         [](VantrelGrid& v) { return v.Redraw(); }, [](PropertyGrid& g) { return g.surface().Redraw(); }, 0},
        {"WordWrap", [](VantrelGrid& v) { v.SetWordWrap(true); },
         [](VantrelGrid& v) { return v.WordWrap(); }, [](PropertyGrid& g) { return g.surface().WordWrap(); }, 1},
        {"Font", [](VantrelGrid& v) { v.SetFont(QFont("DejaVu Serif", 14)); },
         [](VantrelGrid& v) { return v.Font().pointSize(); }, [](PropertyGrid& g) { return g.surface().Font().pointSize(); }, 14},
        {"FontFixed", [](VantrelGrid& v) { v.SetFontFixed(QFont("DejaVu Serif", 13)); },
         [](VantrelGrid& v) { return v.FontFixed().pointSize(); },
         [](PropertyGrid& g) { return g.surface().FontFixed().pointSize(); }, 13},
        {"CalendarBackColor", [](VantrelGrid& v) { v.SetCalendarBackColor(0x202122); },
         [](VantrelGrid& v) { return v.CalendarBackColor(); },
         [](PropertyGrid& g) { return g.editors().DateCtrl->CalendarBackColor(); }, 0x202122},
        {"CalendarForeColor", [](VantrelGrid& v) { v.SetCalendarForeColor(0x232425); },
         [](VantrelGrid& v) { return v.CalendarForeColor(); },
         [](PropertyGrid& g) { return g.editors().DateCtrl->CalendarForeColor(); }, 0x232425},
        {"CalendarTitleBackColor", [](VantrelGrid& v) { v.SetCalendarTitleBackColor(0x262728); },
         [](VantrelGrid& v) { return v.CalendarTitleBackColor(); },
         [](PropertyGrid& g) { return g.editors().DateCtrl->CalendarTitleBackColor(); }, 0x262728},
        {"CalendarTitleForeColor", [](VantrelGrid& v) { v.SetCalendarTitleForeColor(0x292A2B); },
         [](VantrelGrid& v) { return v.CalendarTitleForeColor(); },
         [](PropertyGrid& g) { return g.editors().DateCtrl->CalendarTitleForeColor(); }, 0x292A2B},
        {"CalendarTrailingForeColor", [](VantrelGrid& v) { v.SetCalendarTrailingForeColor(0x2C2D2E); },
         [](VantrelGrid& v) { return v.CalendarTrailingForeColor(); },
         [](PropertyGrid& g) { return g.editors().DateCtrl->CalendarTrailingForeColor(); }, 0x2C2D2E},
        {"AllowAddNew", [](VantrelGrid& v) { v.SetAllowAddNew(false); },
         [](VantrelGrid& v) { return v.AllowAddNew(); }, [](PropertyGrid& g) { return g.state().AllowAddNew; }, 0},
        {"AllowDelete", [](VantrelGrid& v) { v.SetAllowDelete(false); },
         [](VantrelGrid& v) { return v.AllowDelete(); }, [](PropertyGrid& g) { return g.state().AllowDelete; }, 0},
        {"AllowSort", [](VantrelGrid& v) { v.SetAllowSort(false); },
         [](VantrelGrid& v) { return v.AllowSort(); }, [](PropertyGrid& g) { return g.state().AllowSort; }, 0},
        {"Tag", [](VantrelGrid& v) { v.SetTag("orders"); },
         [](VantrelGrid& v) { return v.Tag().size(); }, [](PropertyGrid& g) { return g.state().Tag == "orders"; }, 6},
    };
    for (const ReportedCase& c : cases) {
        PropertyGrid g;
        c.assign(*g.grid);
        EXPECT_EQ(g.grid->LastError(), "") << c.name;
        // Compares the whole list, so a second report or one under another name fails as well as a
        // missing one.
        EXPECT_EQ(g.reported(), QStringList{c.name}) << c.name;
        EXPECT_EQ(c.read(*g.grid), c.expected) << c.name;
        // Tag is the exception because its readBehind gives 1 for an equal text, while expected
        // holds the length 6 for the public read.
        if (QString(c.name) == "Tag")
            EXPECT_TRUE(c.readBehind(g)) << c.name;
        else
            EXPECT_EQ(c.readBehind(g), c.expected) << c.name;
        g.ExpectWarnings({});
    }
}

TEST(PropertiesTest, RefusedGridSettingPassesItsErrorAndReportsNothing)
{
    struct Case {
        const char* what;
        std::function<void(VantrelGrid&)> assign;
        std::function<long long(VantrelGrid&)> read;
        long long unchanged;
    };
    // The values fail in different ways: 11 and 4 lie past the ends of their ranges, 70000 does
    // not fit a signed 16-bit number, whose largest value is 32767, and 0x800000FF has the form of
    // a system colour but names none.
    const Case cases[] = {
        {"line width above 10", [](VantrelGrid& v) { v.SetGridLineWidth(11); },
         [](VantrelGrid& v) { return v.GridLineWidth(); }, 1},
        {"scroll bars 4", [](VantrelGrid& v) { v.SetScrollBars(static_cast<ScrollBarsConst>(4)); },
         [](VantrelGrid& v) { return v.ScrollBars(); }, 3},
        {"border style beyond 16 bits", [](VantrelGrid& v) { v.SetBorderStyle(static_cast<BorderStyleConst>(70000)); },
         [](VantrelGrid& v) { return v.BorderStyle(); }, 1},
        {"negative rows", [](VantrelGrid& v) { v.SetRows(-1); }, [](VantrelGrid& v) { return v.Rows(); }, 2},
        {"unknown system colour", [](VantrelGrid& v) { v.SetBackColor(0x800000FFu); },
         [](VantrelGrid& v) { return v.BackColor(); }, 0x80000005u},
    };
    for (const Case& c : cases) {
        PropertyGrid g;
        QSignalSpy errors(g.grid.get(), &VantrelGrid::ErrorPassed);
        c.assign(*g.grid);
        // LastError is checked before the read below, because a later call that succeeds can leave
        // it empty again.
        EXPECT_NE(g.grid->LastError(), "") << c.what;
        EXPECT_EQ(errors.count(), 1) << c.what;
        EXPECT_EQ(g.reported(), QStringList{}) << c.what;
        EXPECT_EQ(c.read(*g.grid), c.unchanged) << c.what;
        g.ExpectWarnings({});  // passed to the caller, not shown
    }
}

TEST(PropertiesTest, PlainPassThroughsPassErrorsAndHandlerFamilyShowsThem)
{
    PropertyGrid g;
    // Family 2: no report; an error passes to the caller and a read gives 0 or "".
    g.grid->SetTextMatrix(1, 3, "x");
    g.grid->SetRow(1);
    g.grid->SetCol(2);
    g.grid->SetRowsel(1);
    g.grid->SetColsel(3);
    EXPECT_EQ(g.grid->TextMatrix(1, 3), "x");
    EXPECT_EQ(g.grid->Colsel(), 3);
    EXPECT_EQ(g.reported(), QStringList{});
    // The grid has only rows 0 and 1, so row 9 is refused. The read falls back to an empty text,
    // and the message has to name the row.
    EXPECT_EQ(g.grid->TextMatrix(9, 1), "");
    EXPECT_NE(g.grid->LastError().indexOf("9"), -1);
    g.grid->SetRow(50);
    EXPECT_NE(g.grid->LastError(), "");
    EXPECT_EQ(g.grid->Row(), 1);
    EXPECT_EQ(g.grid->RowHeight(99), 0);
    EXPECT_NE(g.grid->LastError(), "");
    g.ExpectWarnings({});

    // Family 3: the error in a warning box, the read gives "" or 0, nothing passes.
    g.grid->SetRow(1);
    // The valid SetRow has wiped the error left by RowHeight(99). Without that, the empty
    // LastError expected at the end would prove nothing about the box errors.
    ASSERT_EQ(g.grid->LastError(), "");
    // The index counts cells row by row: four columns times row 1 plus column 2 gives 6, the index
    // read back below.
    g.grid->SetTextArray(4 * 1 + 2, "ta");  // row 1, column 2
    EXPECT_EQ(g.grid->TextArray(6), "ta");
    EXPECT_EQ(g.surface().TextMatrix(1, 2), "ta");
    // One answer is for the read of index 999, the other for the top row -5.
    g.AnswerOk(2);
    EXPECT_EQ(g.grid->TextArray(999), "");
    g.grid->SetTopRow(-5);
    EXPECT_EQ(g.host->Messages().size(), 2u);
    EXPECT_NE(g.host->Messages().front().text.indexOf("999"), -1) << g.host->Messages().front().text.toStdString();
    // The collected texts are handed back as the expected ones, so the exact wording of these two
    // is left open here.
    g.ExpectWarnings(g.host->MessageTexts());
    EXPECT_EQ(g.grid->LastError(), "");
    EXPECT_EQ(g.reported(), QStringList{});
}

TEST(PropertiesTest, LeftColAbove16BitsShowsAnOverflowAndReadsZero)
{
    GridOnHost g;
    g.surface().SetRows(2);
    // The columns are set on the surface directly, because SetCols of the control ends in an
    // overflow of its own for a count this large.
    g.surface().SetCols(40000);
    g.surface().SetLeftCol(39990);
    // The exact column the surface settles on does not matter, but it must lie above 32767, the
    // largest signed 16-bit value, or the read below would have nothing to overflow.
    ASSERT_GT(g.surface().LeftCol(), 32767);
    g.AnswerOk();
    EXPECT_EQ(g.grid->LeftCol(), 0);
    ASSERT_EQ(g.host->Messages().size(), 1u);
    EXPECT_NE(g.host->Messages().front().text.indexOf("Overflow"), -1);
    g.host->ClearMessages();
}

TEST(PropertiesTest, AlignmentsTurnGridAlignmentIntoSurfaceCodes)
{
    struct Case {
        short assigned;
        short surfaceCode;
    };
    // The three named alignments 0, 1 and 2 turn into the codes 1, 7 and 4. Numbers outside them,
    // here 9 and 5, go through unchanged.
    const Case cases[] = {
        {GridAlignLeft, 1}, {GridAlignRight, 7}, {GridAlignCenter, 4}, {9, 9}, {5, 5},
    };
    for (const Case& c : cases) {
        PropertyGrid g;
        g.grid->SetColAlignment(2, c.assigned);
        g.grid->SetColAlignmentFixed(3, c.assigned);
        // The current cell is moved to column 1, away from column 2 and the fixed part of column
        // 3, so no check below can be met by one of the other two assignments.
        g.grid->SetRow(1);
        g.grid->SetCol(1);
        g.grid->SetCellAlignment(c.assigned);
        EXPECT_EQ(g.surface().ColAlignment(2), c.surfaceCode) << c.assigned;
        EXPECT_EQ(g.surface().ColAlignmentFixed(3), c.surfaceCode) << c.assigned;
        EXPECT_EQ(g.surface().CellAlignment(), c.surfaceCode) << c.assigned;
        // Reads give the surface's code back as it is.
        EXPECT_EQ(g.grid->ColAlignment(2), c.surfaceCode) << c.assigned;
        EXPECT_EQ(g.grid->CellAlignment(), c.surfaceCode) << c.assigned;
        EXPECT_EQ(g.reported(), QStringList{});
    }
    PropertyGrid g;
    // 12 is refused and the column keeps 9, the code this new grid had before the call.
    g.grid->SetColAlignment(2, 12);
    EXPECT_NE(g.grid->LastError(), "");
    EXPECT_EQ(g.surface().ColAlignment(2), 9);
}

TEST(PropertiesTest, MousePointerUpArrowIsStoredOnGridComboListAndDatePicker)
{
    PropertyGrid g;
    g.grid->SetMousePointer(GridMouseUpArrow);
    EXPECT_EQ(g.grid->MousePointer(), GridMouseUpArrow);
    EXPECT_EQ(g.surface().MousePointer(), 10);
    // The widgets are asked twice: the MousePointer property holds the number 10, and the cursor
    // shape shows that the number was also applied.
    EXPECT_EQ(g.editors().ComboCtrl->property("MousePointer").toInt(), 10);
    EXPECT_EQ(g.editors().DateCtrl->property("MousePointer").toInt(), 10);
    EXPECT_EQ(g.editors().ComboCtrl->cursor().shape(), Qt::UpArrowCursor);
    EXPECT_EQ(g.editors().DateCtrl->cursor().shape(), Qt::UpArrowCursor);
    EXPECT_EQ(g.reported(), QStringList{"MousePointer"});

    g.grid->SetMousePointer(GridMouseDefault);
    EXPECT_EQ(g.editors().ComboCtrl->property("MousePointer").toInt(), 0);
    // Qt sets WA_SetCursor while a widget has a cursor of its own. Cleared, it shows that the
    // default takes the cursor away rather than setting an arrow.
    EXPECT_FALSE(g.editors().ComboCtrl->testAttribute(Qt::WA_SetCursor));
    // Drops the report of the default pointer, so the empty list at the end speaks of the refused
    // value alone.
    g.reported();

    // Beyond 16 bits: an overflow passes to the caller, nothing changes, nothing is reported.
    g.grid->SetMousePointer(static_cast<MousePointerConst>(70000));
    EXPECT_NE(g.grid->LastError().indexOf("Overflow"), -1);
    // 0 is the default set above; 70000 cut to 16 bits would be 4464.
    EXPECT_EQ(g.surface().MousePointer(), 0);
    EXPECT_EQ(g.reported(), QStringList{});
}

TEST(PropertiesTest, RightToLeftReachesGridComboAndTextBoxesButNotTheDatePicker)
{
    PropertyGrid g;
    g.grid->SetRightToLeft(true);
    EXPECT_TRUE(g.grid->RightToLeft());
    EXPECT_TRUE(g.surface().RightToLeft());
    EditorWidgets& e = g.editors();
    for (QWidget* w : {static_cast<QWidget*>(e.ComboCtrl), static_cast<QWidget*>(e.TextCtrl),
                       static_cast<QWidget*>(e.ComboText), static_cast<QWidget*>(e.DateText)})
        EXPECT_EQ(w->layoutDirection(), Qt::RightToLeft) << w->objectName().toStdString();
    EXPECT_EQ(e.DateCtrl->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(g.reported(), QStringList{"RightToLeft"});
    g.grid->SetRightToLeft(false);
    EXPECT_EQ(e.TextCtrl->layoutDirection(), Qt::LeftToRight);
}

TEST(PropertiesTest, RowsFiveAddsUnpaintedRowsWithoutPicturesAndKeepsOneFixedRowAndColumn)
{
    PropertyGrid g;
    // Only row 1 exists below the header at this point, so it alone gets the picture. Its box is
    // looked at again at the end.
    g.grid->SetColumnType(2, colCheckBox);  // row 1 gets an empty check box
    g.grid->SetGridRowColor(WhiteGray);
    g.reported();
    // Takes the fixed column away, so the check for one fixed column shows that SetRows puts it
    // back.
    g.surface().SetFixedCols(0);

    g.grid->SetRows(5);

    grid::GridSurface& s = g.surface();
    EXPECT_EQ(s.Rows(), 5);
    EXPECT_EQ(s.FixedRows(), 1);
    EXPECT_EQ(s.FixedCols(), 1);
    EXPECT_EQ(g.state().DataColCount, 3);
    EXPECT_EQ(g.reported(), QStringList{"Rows"});
    // Rows 2 to 4 are the new ones. The Cell members read the current cell, so row and column are
    // set before each check; column 1 serves for the colour, column 2 for the check box picture.
    for (int r = 2; r <= 4; ++r) {
        s.SetRow(r);
        s.SetCol(1);
        EXPECT_EQ(s.CellBackColor(), s.BackColor()) << "row " << r << " has no colour of its own";
        s.SetCol(2);
        EXPECT_TRUE(s.CellPicture().IsNone()) << r;
    }
    s.SetRow(1);
    s.SetCol(2);
    EXPECT_TRUE(s.CellPicture() == g.parts().uncheckedPicture);
}

TEST(PropertiesTest, CalendarLimitsRefusedKeepTheOldLimitAndShowThePickersText)
{
    PropertyGrid g;
    // The minimum goes first so that there is a lower limit for the refused maximum to break.
    g.grid->SetCalendarMinDate(QDate(2020, 1, 1));
    g.grid->SetCalendarMaxDate(QDate(2030, 12, 31));
    EXPECT_EQ(g.reported(), (QStringList{"CalendarMinDate", "CalendarMaxDate"}));

    g.AnswerOk();
    g.grid->SetCalendarMaxDate(QDate(2019, 6, 1));  // before the minimum
    ASSERT_EQ(g.host->Messages().size(), 1u);
    EXPECT_NE(g.host->Messages().front().text.indexOf("maximum date"), -1);
    g.ExpectWarnings(g.host->MessageTexts());
    EXPECT_EQ(g.grid->CalendarMaxDate(), QDate(2030, 12, 31));
    EXPECT_EQ(g.editors().DateCtrl->MaxDate(), QDate(2030, 12, 31));
    EXPECT_EQ(g.reported(), QStringList{});
    EXPECT_EQ(g.grid->LastError(), "");

    g.AnswerOk();
    // The year 1500 lies before 1601, the earliest year the picker takes, so the minimum of 2020
    // stays.
    g.grid->SetCalendarMinDate(QDate(1500, 1, 1));
    g.ExpectWarnings({"The date picker's minimum date must lie between 1601-01-01 and 9999-12-31."});
    EXPECT_EQ(g.grid->CalendarMinDate(), QDate(2020, 1, 1));
}

TEST(PropertiesTest, TextAssignmentReportsTextAndStatusFlagsReadTheState)
{
    PropertyGrid g;
    // Text works on the current cell, so row and column come first and the value lands in row 1,
    // column 2.
    g.grid->SetRow(1);
    g.grid->SetCol(2);
    g.grid->SetText("typed");
    EXPECT_EQ(g.surface().TextMatrix(1, 2), "typed");
    EXPECT_EQ(g.grid->Text(), "typed");
    EXPECT_EQ(g.reported(), QStringList{"Text"});

    EXPECT_FALSE(g.grid->IsBoundGrid());
    EXPECT_FALSE(g.grid->IsRecordSave());
    // The flags are set in the state directly, without a load or a save, so the getters have
    // nothing else to answer from.
    g.state().IsBound = true;
    g.state().RecordSaved = true;
    EXPECT_TRUE(g.grid->IsBoundGrid());
    EXPECT_TRUE(g.grid->IsRecordSave());
}

TEST(PropertiesTest, QtToolsSeeThePropertiesTheEnumerationsAndWhatIsRunTimeOnly)
{
    const QMetaObject& meta = VantrelGrid::staticMetaObject;
    // Names in this list must exist but be marked as not designable, the flag that tells a form
    // designer's property editor to leave them out.
    const QStringList runTimeOnly = {"Col", "Row", "Colsel", "Rowsel", "LeftCol", "TopRow", "Clip",
                                     "CellAlignment", "CellBackColor", "CellForeColor", "RowColor", "Text"};
    // Status values such as MouseRow and IsBoundGrid stand here too, so a property is not run-time
    // only just because the running control supplies its value.
    const QStringList designable = {
        "BorderStyle", "Appearance", "ScrollBars", "AllowUserResizing", "FocusRect", "GridLines",
        "GridLinesFixed", "GridLineWidth", "GridLineWidthFixed", "GridColor", "GridColorFixed", "BackColor",
        "BackColorFixed", "BackColorSel", "ForeColor", "ForeColorFixed", "ForeColorSel", "Redraw", "WordWrap",
        "Font", "FontFixed", "CalendarBackColor", "CalendarForeColor", "CalendarTitleBackColor",
        "CalendarTitleForeColor", "CalendarTrailingForeColor", "CalendarMaxDate", "CalendarMinDate",
        "MousePointer", "RightToLeft", "Rows", "Cols", "AllowAddNew", "AllowDelete", "AllowSort", "AllowUpdate",
        "Tag", "GridRowColor", "IsBoundGrid", "IsRecordSave", "MouseRow", "MouseCol", "CellHeight"};
    for (const QString& name : runTimeOnly) {
        const int index = meta.indexOfProperty(name.toLatin1());
        // An unknown name gives -1. It has to stop the test, because the invalid property for that
        // index answers isDesignable() with false and a misspelt name would pass.
        ASSERT_GE(index, 0) << name.toStdString();
        EXPECT_FALSE(meta.property(index).isDesignable()) << name.toStdString();
    }
    for (const QString& name : designable) {
        const int index = meta.indexOfProperty(name.toLatin1());
        ASSERT_GE(index, 0) << name.toStdString();
        EXPECT_TRUE(meta.property(index).isDesignable()) << name.toStdString();
    }
    // Members with an index are invokable, not properties.
    for (const char* method : {"TextMatrix(int,int)", "ColAlignment(int)", "TextArray(int)", "Refresh()"})
        EXPECT_GE(meta.indexOfMethod(method), 0) << method;

    // Enumeration properties carry their published names and values.
    const QMetaProperty pointer = meta.property(meta.indexOfProperty("MousePointer"));
    ASSERT_TRUE(pointer.isEnumType());
    EXPECT_EQ(pointer.enumerator().keyToValue("GridMouseUpArrow"), 10);
    struct Member {
        const char* enumeration;
        const char* key;
        int value;
    };
    const Member members[] = {
        {"GridAlignment", "GridAlignLeft", 0},         {"GridAlignment", "GridAlignRight", 1},
        {"GridAlignment", "GridAlignCenter", 2},       {"AllowResizeConst", "GridResizeBoth", 3},
        {"AppearanceStyleConst", "GridStyleThreeD", 1}, {"BorderStyleConst", "BorderStyleFixed", 1},
        {"FocusRectConst", "GridFocusHeavy", 2},       {"GridLineConst", "GridLineRaised", 3},
        {"MousePointerConst", "GridMouseCross", 2},    {"MousePointerConst", "GridMouseUpArrow", 10},
        {"ScrollBarsConst", "GridScrollHorizontal", 1}, {"RowColorOption", "WhiteOrange", 5},
        {"RowColorOption", "WhiteYellow", 7},          {"grdColumnType", "colCheckBox", 3},
    };
    // The enumerations belong to the namespace, so they are looked up in its meta-object and not
    // in the one of VantrelGrid.
    const QMetaObject& enums = tamsel::staticMetaObject;
    for (const Member& m : members) {
        const int index = enums.indexOfEnumerator(m.enumeration);
        ASSERT_GE(index, 0) << m.enumeration;
        // keyToValue gives -1 for an unknown key, a value no member in the table has, so a missing
        // name fails too.
        EXPECT_EQ(enums.enumerator(index).keyToValue(m.key), m.value) << m.key;
    }
    // A new mouse pointer member changes this count, so the number here has to change with it.
    EXPECT_EQ(enums.enumerator(enums.indexOfEnumerator("MousePointerConst")).keyCount(), 4);
}

} // namespace
} // namespace tamsel
