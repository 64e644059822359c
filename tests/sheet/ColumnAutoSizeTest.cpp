// Fitting the columns to their texts: widths against known text metrics, the marker column,
// the user's resize setting, the pointer, the measuring font and failures.

#include "control/ControlFixtures.h"

#include "platform/common/PlatformError.h"

#include <QApplication>
#include <QFont>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tamsel {
namespace {

// Text metrics the tests know: each character is one point of the font wide in pixels
// (10 pixels, 150 twips, in a 10-point font), so a font other than the measuring one shows.
// A text named in failOn makes the measuring fail.
class MeasuringHost : public host::ScriptedHost {
public:
    QSizeF MeasureText(const QString& text, const QFont& font) override
    {
        if (!failOn.isEmpty() && text == failOn)
            throw PlatformError("The text metrics are not available.");
        ++measured[text];
        return QSizeF(text.size() * font.pointSizeF(), font.pointSizeF());
    }
    QString failOn;
    std::map<QString, int> measured;
};

struct SheetOnHost {
    SheetOnHost()
    {
        host->SetFailureHandler([](const QString& description) { ADD_FAILURE() << description.toStdString(); });
        host->SetTwipsPerPixel(15);
        grid = std::make_unique<VantrelGrid>(host);
        QFont own = grid->font();
        own.setPointSizeF(10);
        grid->setFont(own);  // the control's own font, which measures
        QFont shown = own;
        shown.setPointSizeF(30);
        grid->SetFont(shown);  // the cells' font, which must not
    }
    grid::GridSurface& surface() const { return *grid->Parts().flxGrid; }
    // Pointer changes from now on: call Mark() before the operation.
    void Mark() { pointerMark = host->PointerChanges().size(); }
    std::vector<host::ScreenPointer> PointersSinceMark() const
    {
        const auto& all = host->PointerChanges();
        return {all.begin() + static_cast<std::ptrdiff_t>(pointerMark), all.end()};
    }
    // Fills rows 0..rows-1 of a column, header first.
    void Fill(int col, const QStringList& texts) const
    {
        for (int r = 0; r < texts.size(); ++r)
            surface().SetTextMatrix(r, col, texts[r]);
    }

    std::shared_ptr<MeasuringHost> host = std::make_shared<MeasuringHost>();
    std::unique_ptr<VantrelGrid> grid;
    std::size_t pointerMark = 0;
};

struct WidthCase {
    const char* name;
    bool checkBox;
    QStringList texts;  // header, then the data rows
    int expectedWidth;
};

TEST(ColumnAutoSizeTest, WidthsFollowTheWidestTextAndTheCheckBoxRule)
{
    const std::vector<WidthCase> cases = {
        {"header widest", false, {"Header", "ab", "abc"}, 6 * 150 + 240},
        {"data text widest", false, {"Id", "a longer text", ""}, 13 * 150 + 240},
        {"empty column", false, {"", "", ""}, 240},
        {"empty check-box column", true, {"", "", ""}, 540},
        {"check-box column, narrow header", true, {"A", "", ""}, 540},
        {"check-box column, header of 300 twips", true, {"AB", "", ""}, 300 + 240},
        {"check-box column, wide header", true, {"Paid", "", ""}, 4 * 150 + 240},
    };
    SheetOnHost g;
    g.grid->SetRows(3);
    g.grid->SetCols(static_cast<int>(cases.size()) + 1);
    for (int i = 0; i < static_cast<int>(cases.size()); ++i) {
        const int col = i + 1;
        if (cases[i].checkBox)
            g.grid->SetColumnType(col, colCheckBox);
        g.Fill(col, cases[i].texts);
    }

    g.grid->ResizeGridColumns();

    for (int i = 0; i < static_cast<int>(cases.size()); ++i)
        EXPECT_EQ(g.surface().ColWidth(i + 1), cases[i].expectedWidth) << cases[i].name;
    EXPECT_TRUE(g.host->Messages().empty());
    EXPECT_EQ(g.grid->LastError(), "");
}

TEST(ColumnAutoSizeTest, LeavesTheMarkerColumnAndRestoresTheUserSetting)
{
    for (const AllowResizeConst setting : {GridResizeNone, GridResizeRows, GridResizeBoth}) {
        SheetOnHost g;
        g.grid->SetRows(4);
        g.grid->SetCols(3);
        g.surface().SetColWidth(0, 330);  // whole pixels: the surface keeps widths in pixels
        g.surface().SetTextMatrix(1, 0, "a very long marker text");
        g.Fill(1, {"Name", "Smith"});
        g.grid->SetAllowUserResizing(setting);
        g.Mark();
        g.host->measured.clear();

        g.grid->ResizeGridColumns();

        EXPECT_EQ(g.surface().ColWidth(0), 330);
        EXPECT_EQ(g.surface().ColWidth(1), 5 * 150 + 240);
        EXPECT_EQ(g.grid->AllowUserResizing(), setting);
        EXPECT_EQ(g.PointersSinceMark(),
                  std::vector<host::ScreenPointer>({host::ScreenPointer::Hourglass, host::ScreenPointer::Default}));
        EXPECT_FALSE(g.grid->Parts().pb->isVisible());
        // Every row down to the entry row is measured, each distinct text once.
        EXPECT_EQ(g.host->measured.count("a very long marker text"), 0u);
        EXPECT_EQ(g.host->measured[""], 1);
        EXPECT_EQ(g.host->measured["Smith"], 1);
    }
}

TEST(ColumnAutoSizeTest, TheKeyboardGoesBackToTheGridAfterTheBarShowedTheProgress)
{
    SheetOnHost g;
    g.grid->SetRows(30);
    g.grid->SetCols(3);
    g.Fill(1, {"Name", "Smith"});
    g.grid->resize(400, 200);
    g.grid->show();
    g.grid->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(g.grid.get()));
    g.surface().SetFocus();
    ASSERT_TRUE(g.surface().hasFocus());

    g.grid->ResizeGridColumns();

    EXPECT_TRUE(g.surface().hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(g.grid->Row(), 2);
}

TEST(ColumnAutoSizeTest, AFailureIsShownAndKeepsTheColumnsDone)
{
    SheetOnHost g;
    g.grid->SetRows(3);
    g.grid->SetCols(4);
    g.Fill(1, {"Name", "Smith"});
    g.Fill(2, {"Town", "cannot measure"});
    g.surface().SetColWidth(2, 780);
    g.surface().SetColWidth(3, 885);
    g.grid->SetAllowUserResizing(GridResizeBoth);
    g.host->failOn = "cannot measure";
    g.Mark();
    g.host->QueueAnswer(host::MessageAnswer::Ok);

    g.grid->ResizeGridColumns();

    ASSERT_EQ(g.host->Messages().size(), 1u);
    const host::MessageBoxRequest& box = g.host->Messages().front();
    EXPECT_EQ(box.text, "The text metrics are not available.");
    EXPECT_EQ(box.title, "Vantrel_Grid");
    EXPECT_EQ(box.icon, host::MessageIcon::Exclamation);
    EXPECT_EQ(g.surface().ColWidth(1), 5 * 150 + 240);
    EXPECT_EQ(g.surface().ColWidth(2), 780);
    EXPECT_EQ(g.surface().ColWidth(3), 885);
    EXPECT_EQ(g.grid->AllowUserResizing(), GridResizeColumns);
    EXPECT_EQ(g.host->CurrentScreenPointer(), host::ScreenPointer::Default);
    EXPECT_FALSE(g.grid->Parts().pb->isVisible());
    EXPECT_EQ(g.grid->LastError(), "");
}

} // namespace
} // namespace tamsel
