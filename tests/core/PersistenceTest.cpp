// Persistence: the new-control initialisation, the read step's defaults and direct
// application, the write step's order, kinds and left-out defaults, the ambient font, a
// value that stops the read, and a round trip through a property bag file.
#include "control/ControlFixtures.h"

#include "core/EditorWidgets.h"
#include "core/FilePropertyBag.h"
#include "core/Persistence.h"
#include "core/RowColors.h"
#include "dialogs/GridColorsPage.h"
#include "platform/widgets/DateCtrl.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace tamsel {
namespace {

using testing::GridOnHost;

// Records every write, in order, with the kind of its value.
class RecordingBag : public MemoryPropertyBag {
public:
    // The key and kind are logged before the base class decides whether to store the value. So a
    // setting that the base leaves out because it equals its default still appears in the log, and
    // a test can see the complete write order while the bag itself stays empty.
    void WriteProperty(const QString& key, const QVariant& value, const QVariant& defaultValue) override
    {
        written << key;
        kinds[key] = value.typeId();
        MemoryPropertyBag::WriteProperty(key, value, defaultValue);
    }
    // Keys in call order, left-out ones included; a key written twice would be listed twice.
    QStringList written;
    // Type id of the value last written under a key, as QVariant reports it.
    QMap<QString, int> kinds;
};

// Gives every one of the 37 settings a value other than its default.
void ChangeEverySetting(VantrelGrid& v)
{
    v.SetFont(QFont("DejaVu Serif", 15));
    v.SetBorderStyle(BorderStyleNone);
    v.SetAppearance(GridStyleFlat);
    v.SetRows(7);
    v.SetCols(5);
    v.SetMousePointer(GridMouseCross);
    v.SetRightToLeft(true);
    v.SetScrollBars(GridScrollNone);
    // The colours run from 0x010101 to 0x0D0D0D without a repeat, so a colour stored or read under
    // another colour's key comes back different in the round trip.
    v.SetCalendarBackColor(0x010101);
    v.SetCalendarForeColor(0x020202);
    v.SetCalendarTitleBackColor(0x030303);
    v.SetCalendarTitleForeColor(0x040404);
    v.SetCalendarTrailingForeColor(0x050505);
    v.SetAllowUserResizing(GridResizeColumns);
    v.SetBackColor(0x060606);
    v.SetBackColorFixed(0x070707);
    v.SetForeColorFixed(0x080808);
    v.SetBackColorSel(0x090909);
    v.SetForeColorSel(0x0A0A0A);
    v.SetFocusRect(GridFocusNone);
    v.SetWordWrap(true);
    v.SetFontFixed(QFont("DejaVu Sans Mono", 11));
    v.SetForeColor(0x0B0B0B);
    v.SetGridLines(GridLineInset);
    v.SetGridLinesFixed(GridLineRaised);
    // The two widths differ from the default 1 and also from each other, so that swapping them
    // would show.
    v.SetGridLineWidth(2);
    v.SetGridLineWidthFixed(3);
    v.SetGridColor(0x0C0C0C);
    v.SetGridColorFixed(0x0D0D0D);
    v.SetGridRowColor(WhiteRed);
    v.SetAllowAddNew(false);
    v.SetAllowDelete(false);
    v.SetAllowSort(false);
    v.SetAllowUpdate(false);
    v.SetTag("kept");
    v.SetRowColor(WhiteRed);
    v.SetRedraw(false);  // last: every painting switches redrawing back on
    // The setters return nothing, so a refused value is looked for in LastError. A fatal assertion
    // in a helper ends only the helper; the calling test would run on.
    ASSERT_EQ(v.LastError(), "");
}

TEST(PersistenceTest, InitialiseGivesTheStoredDefaultsAndLeavesTheGridAlone)
{
    GridOnHost g;
    // Set directly on the surface, outside the values that InitProperties resets. It must still be
    // 4 at the end, which shows that the initialisation does not restore the surface's own
    // settings.
    g.surface().SetGridLineWidth(4);
    g.state().Tag = "x";
    g.state().RowColor = 5;
    g.state().GridRowColor = WhiteGray;
    g.grid->InitProperties();
    EXPECT_EQ(g.state().GridRowColor, WhiteWhite);
    EXPECT_EQ(g.state().RowColor, 0);
    EXPECT_TRUE(g.state().AllowAddNew);
    EXPECT_TRUE(g.state().AllowDelete);
    EXPECT_TRUE(g.state().AllowSort);
    EXPECT_TRUE(g.state().AllowUpdate);
    EXPECT_EQ(g.state().Tag, "");
    EXPECT_EQ(g.surface().GridLineWidth(), 4);
}

TEST(PersistenceTest, EmptyBagRestoresEveryDefaultWithoutReportsOrPainting)
{
    GridOnHost g;
    g.grid->InitProperties();
    // Moves the settings off their defaults first. Otherwise the checks below would also pass if
    // the read left a setting out.
    ChangeEverySetting(*g.grid);
    // The spy starts after the changes above, so it counts only reports made by the read.
    QSignalSpy changes(g.grid.get(), &VantrelGrid::PropertyChanged);
    // The setters above may have painted already, so the count is compared with this starting
    // value and not with zero.
    const int yields = g.host->Yields();

    ASSERT_TRUE(g.grid->ReadProperties(MemoryPropertyBag()));

    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(g.host->Yields(), yields);  // nothing painted
    VantrelGrid& v = *g.grid;
    // The grid here falls back to the application font; a container with a font of its own is
    // covered by the last test.
    const QFont ambient = QApplication::font();
    EXPECT_EQ(v.Font(), ambient);
    EXPECT_EQ(v.FontFixed(), ambient);
    EXPECT_EQ(v.BorderStyle(), BorderStyleFixed);
    EXPECT_EQ(v.Appearance(), GridStyleThreeD);
    EXPECT_EQ(v.Rows(), 2);
    EXPECT_EQ(v.Cols(), 3);
    EXPECT_EQ(v.MousePointer(), GridMouseDefault);
    EXPECT_FALSE(v.RightToLeft());
    EXPECT_EQ(v.ScrollBars(), GridScrollBoth);
    EXPECT_EQ(v.CalendarBackColor(), 0x80000005u);
    EXPECT_EQ(v.CalendarForeColor(), 0x80000012u);
    EXPECT_EQ(v.CalendarTitleBackColor(), 0xE0E0E0u);
    EXPECT_EQ(v.CalendarTitleForeColor(), 0x80000012u);
    EXPECT_EQ(v.CalendarTrailingForeColor(), 0x80000011u);
    EXPECT_EQ(v.AllowUserResizing(), GridResizeNone);
    EXPECT_EQ(v.BackColor(), 0x80000005u);
    EXPECT_EQ(v.BackColorFixed(), 0x8000000Fu);
    EXPECT_EQ(v.ForeColorFixed(), 0u);
    EXPECT_EQ(v.BackColorSel(), 0x8000000Du);
    EXPECT_EQ(v.ForeColorSel(), 0x8000000Eu);
    EXPECT_EQ(v.FocusRect(), GridFocusLight);
    EXPECT_FALSE(v.WordWrap());
    // ChangeEverySetting left redrawing off as its last step, so true here comes from the read.
    EXPECT_TRUE(v.Redraw());
    EXPECT_EQ(v.ForeColor(), 0x80000008u);
    EXPECT_EQ(v.GridLines(), GridLineFlat);
    EXPECT_EQ(v.GridLinesFixed(), GridLineInset);
    EXPECT_EQ(v.GridLineWidth(), 1);
    EXPECT_EQ(v.GridLineWidthFixed(), 1);
    EXPECT_EQ(v.GridColor(), 0x80000012u);
    EXPECT_EQ(v.GridColorFixed(), 0xC0C0C0u);
    EXPECT_EQ(v.GridRowColor(), WhiteWhite);
    EXPECT_TRUE(v.AllowAddNew());
    EXPECT_TRUE(v.AllowDelete());
    EXPECT_TRUE(v.AllowSort());
    EXPECT_TRUE(v.AllowUpdate());
    EXPECT_EQ(v.Tag(), "");
    EXPECT_EQ(v.RowColor(), 0);
}

TEST(PersistenceTest, DefaultsLeaveKeysTwoToTwentyOneAndTwentyThreeToThirtySevenOut)
{
    GridOnHost g;
    // Reading an empty bag brings the settings to their stored defaults, including the fonts, so
    // the write below compares each default with itself.
    ASSERT_TRUE(g.grid->ReadProperties(MemoryPropertyBag()));
    RecordingBag bag;
    g.grid->WriteProperties(bag);

    // Every setting is written, in the write order.
    const QStringList order = {
        "Font", "BorderStyle", "Appearance", "MousePointer", "RightToLeft", "Rows", "Cols", "ScrollBars",
        "CalendarBackColor", "CalendarForeColor", "CalendarTitleBackColor", "CalendarTitleForeColor",
        "CalendarTrailingForeColor", "AllowUserResizing", "BackColor", "BackColorFixed", "ForeColorFixed",
        "BackColorSel", "ForeColorSel", "FocusRect", "WordWrap", "FontFixed", "Redraw", "ForeColor", "GridLines",
        "GridLinesFixed", "GridLineWidth", "GridLineWidthFixed", "GridColor", "GridColorFixed", "GridRowColor",
        "AllowAddNew", "AllowDelete", "AllowSort", "AllowUpdate", "Tag", "RowColor"};
    // The first check covers the calls really made, the second the published list; both have to
    // change together when a setting is added or moved.
    EXPECT_EQ(bag.written, order);
    EXPECT_EQ(SettingKeysInWriteOrder(), order);
    const QStringList readOrder = SettingKeysInReadOrder();
    // Fatal on purpose: the loop below picks out the two fonts by position, which means nothing if
    // the list has another length.
    ASSERT_EQ(readOrder.size(), 37);
    // The index counts from 0 and the key numbers from 1, so index 21 is key 22, FontFixed.
    for (int i = 0; i < readOrder.size(); ++i) {
        if (i == 0 || i == 21)
            continue;  // the two fonts, whose default is the ambient font
        EXPECT_FALSE(bag.Contains(readOrder.at(i))) << "key " << i + 1 << " " << readOrder.at(i).toStdString();
    }
    // A grid font equal to the ambient font is left out too.
    EXPECT_EQ(bag.Count(), 0) << bag.Keys().join(", ").toStdString();

    // The kinds written: 16-bit for the two line widths and RowColor, 32-bit for enumerations,
    // unsigned 32-bit for colours.
    EXPECT_EQ(bag.kinds["GridLineWidth"], QMetaType::Short);
    // The kinds are known although the bag stayed empty, because RecordingBag notes them before
    // the default is left out.
    EXPECT_EQ(bag.kinds["GridLineWidthFixed"], QMetaType::Short);
    EXPECT_EQ(bag.kinds["RowColor"], QMetaType::Short);
    EXPECT_EQ(bag.kinds["BorderStyle"], QMetaType::Int);
    // GridRowColor is written as a 32-bit enumeration while RowColor, which is given the same
    // scheme constants, is a 16-bit number; the two must not be unified by accident.
    EXPECT_EQ(bag.kinds["GridRowColor"], QMetaType::Int);
    EXPECT_EQ(bag.kinds["Rows"], QMetaType::Int);
    EXPECT_EQ(bag.kinds["BackColor"], QMetaType::UInt);
    EXPECT_EQ(bag.kinds["RightToLeft"], QMetaType::Bool);
    EXPECT_EQ(bag.kinds["Tag"], QMetaType::QString);
    EXPECT_EQ(bag.kinds["Font"], QMetaType::QFont);
}

TEST(PersistenceTest, EverySettingSurvivesAPropertyBagFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("window.grid.json");
    {
        GridOnHost g;
        g.grid->InitProperties();
        ChangeEverySetting(*g.grid);
        FilePropertyBag bag(path);
        g.grid->WriteProperties(bag);
        // All 37 keys are stored only if each setting really differs from its default. A new
        // setting that ChangeEverySetting does not touch would be left out and not be tested here.
        EXPECT_EQ(bag.Count(), 37) << bag.Keys().join(", ").toStdString();
        bag.Save();
    }
    // A new bag and, below, a new grid: the values can only have come through the file, not from
    // objects of the first half.
    FilePropertyBag bag(path);
    ASSERT_TRUE(bag.Load());
    GridOnHost g;
    ASSERT_TRUE(g.grid->ReadProperties(bag)) << g.grid->LastError().toStdString();
    // Writing the restored grid again and comparing the two bags checks all settings without
    // naming them. A setting lost on the way would be back at its default and its key would be
    // missing.
    MemoryPropertyBag again;
    g.grid->WriteProperties(again);
    EXPECT_EQ(again.Keys(), bag.Keys());
    for (const QString& key : bag.Keys())
        EXPECT_TRUE(PropertyBag::SameValue(again.Value(key), bag.Value(key))) << key.toStdString();
    // The comparison above only holds one bag against the other; these lines look at a few values
    // on the grid itself.
    EXPECT_EQ(g.grid->Font().family(), "DejaVu Serif");
    EXPECT_EQ(g.grid->GridRowColor(), WhiteRed);
    EXPECT_EQ(g.grid->Tag(), "kept");
    EXPECT_EQ(g.grid->Rows(), 7);
    EXPECT_EQ(g.grid->Cols(), 5);
}

TEST(PersistenceTest, ReadAppliesValuesStraightToTheGridOnly)
{
    GridOnHost g;
    g.grid->InitProperties();
    g.surface().SetRows(5);
    g.grid->SetCols(4);  // DataColCount 3, every column unlocked, rows painted white
    // A value unlike the usual single fixed column, so that a reset caused by applying Rows would
    // be noticed.
    g.surface().SetFixedCols(0);
    QSignalSpy changes(g.grid.get(), &VantrelGrid::PropertyChanged);
    MemoryPropertyBag bag;
    bag.SetValue("Rows", 5);
    bag.SetValue("MousePointer", 10);
    bag.SetValue("RightToLeft", true);
    bag.SetValue("AllowUpdate", false);
    bag.SetValue("GridRowColor", QVariant::fromValue(WhiteGray));  // an enumeration value counts as its number

    ASSERT_TRUE(g.grid->ReadProperties(bag));

    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(g.surface().Rows(), 5);
    EXPECT_EQ(g.surface().FixedCols(), 0);  // Rows applied without resetting the fixed parts
    EXPECT_EQ(g.surface().MousePointer(), 10);
    const EditorWidgets& e = *g.parts().editors;
    // The pointer and the text direction reach the surface but are not passed on to the inner
    // editors, which keep pointer 0 and left-to-right.
    EXPECT_EQ(e.ComboCtrl->property("MousePointer").toInt(), 0);
    EXPECT_EQ(e.DateCtrl->property("MousePointer").toInt(), 0);
    EXPECT_TRUE(g.surface().RightToLeft());
    EXPECT_EQ(e.TextCtrl->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(e.ComboCtrl->layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(g.state().AllowUpdate);
    EXPECT_FALSE(g.grid->ColumnLocked(1));  // stored without locking
    EXPECT_EQ(g.state().GridRowColor, WhiteGray);
    // RowColor is not in the bag and gets its own default 0; it does not follow GridRowColor.
    EXPECT_EQ(g.state().RowColor, 0);
    // Not repainted: row 2 still has the white of the last painting.
    g.surface().SetRow(2);
    g.surface().SetCol(1);
    // CellBackColor answers for the current cell, hence the row and column set first. The next
    // test but one shows that painting gives row 2 the scheme's colour, so white means the read
    // did not paint.
    EXPECT_EQ(g.surface().CellBackColor(), 0xFFFFFFu);
}

TEST(PersistenceTest, ColsSixFromTheBagChangesTheSurfaceOnly)
{
    GridOnHost g;
    MemoryPropertyBag bag;
    bag.SetValue("Cols", 6);
    ASSERT_TRUE(g.grid->ReadProperties(bag));
    EXPECT_EQ(g.grid->Cols(), 6);
    // SetCols(6) would size the column tables as well. A Cols value from the bag bypasses the
    // column model, so the grid has six columns on the surface but no data columns.
    EXPECT_EQ(g.state().DataColCount, 0);
    EXPECT_TRUE(g.state().ColTypes.empty());
    // The answer is prepared before the call, because ColumnType raises a warning for a column
    // that has no entry in the tables and then falls back to colTextBox.
    g.AnswerOk();
    EXPECT_EQ(g.grid->ColumnType(1), colTextBox);
    g.ExpectWarnings({"The Column # 1 not found.\n\nYou must load the Grid with Data.\nOr\n"
                      "Set the correct Columns of the Grid."});
}

TEST(PersistenceTest, GridRowColorTwoWithoutRowColorPaintsCyanWhileThePageShowsWhiteWhite)
{
    GridOnHost g;
    MemoryPropertyBag bag;
    bag.SetValue("GridRowColor", 2);
    ASSERT_TRUE(g.grid->ReadProperties(bag));
    EXPECT_EQ(g.grid->GridRowColor(), WhiteCyan);
    EXPECT_EQ(g.grid->RowColor(), 0);

    g.grid->InitProperties();  // puts GridRowColor back to 0 ...
    ASSERT_TRUE(g.grid->ReadProperties(bag));  // ... and the read sets it again
    g.grid->SetCols(3);  // a Cols assignment paints
    // The grid has the default two rows, 0 and 1, so this adds row 2 after SetCols has painted.
    // The explicit PaintRowColors is needed to colour it.
    g.surface().SetRows(3);
    PaintRowColors(g.parts());
    g.surface().SetRow(2);
    g.surface().SetCol(1);
    EXPECT_EQ(g.surface().CellBackColor(), SchemeColor(WhiteCyan));

    GridColorsPage page(g.grid.get());
    // The page agrees with RowColor, which is 0, and not with the GridRowColor of 2 that the
    // painting used.
    EXPECT_TRUE(page.ColorOption(0)->isChecked());
    EXPECT_EQ(page.SelectedScheme(), WhiteWhite);
}

TEST(PersistenceTest, WriteAfterALoadRecordsTheLoadedShape)
{
    GridOnHost g;
    g.grid->InitProperties();
    // A five-field load: Cols = 6 through the column model, one row per record.
    g.grid->SetCols(6);
    g.surface().SetRows(12);
    MemoryPropertyBag bag;
    g.grid->WriteProperties(bag);
    // The write takes the shape as it stands: six columns are the marker column and five fields,
    // twelve rows the header and eleven records.
    EXPECT_EQ(bag.Value("Cols").toInt(), 6);
    EXPECT_EQ(bag.Value("Rows").toInt(), 12);
}

TEST(PersistenceTest, AFailingValueStopsTheReadAndLeavesLaterSettingsAlone)
{
    struct Case {
        const char* what;
        const char* key;
        QVariant value;
        const char* message;  // a part of the error passed to the host
    };
    // The failing keys lie between BackColor and GridColorFixed, so each case has a setting before
    // it and settings after it. The 40 fits in 16 bits and is refused only by the surface, whereas
    // 70000 exceeds 32767 and fails in the conversion.
    const Case cases[] = {
        {"refused by the surface", "GridLineWidth", QVariant::fromValue<short>(40), "\"GridLineWidth\""},
        {"16-bit overflow", "GridLineWidthFixed", 70000, "Overflow"},
        {"not a number", "GridLines", QString("flat"), "Type mismatch"},
        {"not a font", "FontFixed", 12, "not a font"},
        {"unknown system colour", "ForeColor", QVariant::fromValue(0x800000FFu), "\"ForeColor\""},
    };
    for (const Case& c : cases) {
        // A stopped read leaves the grid partly changed, so each case needs a fresh one.
        GridOnHost g;
        g.grid->InitProperties();
        MemoryPropertyBag bag;
        bag.SetValue("BackColor", QVariant::fromValue(0x123456u));  // key 15, before every failing key
        bag.SetValue("GridColorFixed", QVariant::fromValue(0x654321u));  // key 30, after them
        bag.SetValue("Tag", QString("later"));                           // key 36
        bag.SetValue(c.key, c.value);
        QSignalSpy errors(g.grid.get(), &VantrelGrid::ErrorPassed);

        EXPECT_FALSE(g.grid->ReadProperties(bag)) << c.what;

        EXPECT_EQ(errors.count(), 1) << c.what;
        EXPECT_NE(g.grid->LastError().indexOf(c.message), -1) << c.what << ": " << g.grid->LastError().toStdString();
        // What was applied before the failure stays; the read does not roll back.
        EXPECT_EQ(g.grid->BackColor(), 0x123456u) << c.what;
        EXPECT_NE(g.grid->GridColorFixed(), 0x654321u) << c.what;
        EXPECT_EQ(g.grid->Tag(), "") << c.what;
        // The failure is reported through the signal and LastError only, without a message box.
        g.ExpectWarnings({});
    }
}

TEST(PersistenceTest, TheAmbientFontIsTheContainersFont)
{
    QWidget window;
    QFont containerFont("DejaVu Sans Mono", 17);
    window.setFont(containerFont);
    auto host = testing::StrictHost();
    // The window owns the grid as its child and deletes it. The window is declared first and so
    // outlives the spy below.
    auto* grid = new VantrelGrid(host, &window);
    ASSERT_TRUE(grid->ReadProperties(MemoryPropertyBag()));
    EXPECT_EQ(grid->Font().family(), "DejaVu Sans Mono");
    EXPECT_EQ(grid->Font().pointSize(), 17);

    MemoryPropertyBag bag;
    grid->WriteProperties(bag);
    EXPECT_FALSE(bag.Contains("Font"));
    // Only the grid's own font changes; the ambient font it is compared with remains the window's.
    // So Font is now stored, while FontFixed still equals the ambient font and is left out.
    grid->SetFont(QFont("DejaVu Serif", 9));
    grid->WriteProperties(bag);
    EXPECT_TRUE(bag.Contains("Font"));
    EXPECT_FALSE(bag.Contains("FontFixed"));

    // The Text assignment reports a change, yet the text is not among the saved settings.
    QSignalSpy changes(grid, &VantrelGrid::PropertyChanged);
    grid->SetText("typed");
    EXPECT_EQ(changes.count(), 1);
    // A fresh bag, so that only keys from this write are searched for the typed text.
    MemoryPropertyBag saved;
    grid->WriteProperties(saved);
    for (const QString& key : saved.Keys())
        EXPECT_NE(saved.Value(key).toString(), "typed") << key.toStdString();
}

} // namespace
} // namespace tamsel
