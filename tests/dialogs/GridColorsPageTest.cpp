// The GridColors page: its layout at the twip positions, the option of the control's
// RowColor, the changed mark, Apply and OK writing RowColor of the first selected control,
// and samples painted in the scheme colours. Saves a screenshot under the build folder.
#include "control/ControlFixtures.h"

#include "core/RowColors.h"
#include "dialogs/GridColorsPage.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace tamsel {
namespace {

using testing::GridOnHost;

struct PageGrid : GridOnHost {
    PageGrid()
    {
        grid->InitProperties();
        grid->SetCols(3);
        surface().SetRows(5);
    }
};

// Twips at 96 DPI (the offscreen screen): 15 twips per pixel.
QRect twips(int left, int top, int width, int height)
{
    return {left / 15, top / 15, width / 15, height / 15};
}

TEST(GridColorsPageTest, ControlsSitAtTheirTwipPositions)
{
    GridColorsPage page;
    ASSERT_EQ(page.logicalDpiX(), 96);
    EXPECT_EQ(page.windowTitle(), "Grid Row Color");
    EXPECT_EQ(page.Label1()->geometry(), twips(1875, 240, 2055, 255));
    EXPECT_EQ(page.Label1()->text(), "Select Grid Row Color");
    EXPECT_EQ(page.Label1()->alignment(), Qt::AlignCenter);
    EXPECT_EQ(page.Label2()->geometry(), twips(1950, 300, 2040, 255));
    EXPECT_EQ(page.Label2()->text(), "");
    const char* captions[] = {"WhiteWhite", "WhiteBlue", "WhiteCyan", "WhiteGreen",
                              "WhiteGray",  "WhiteOrange", "WhiteRed", "WhiteYellow"};
    for (int i = 0; i < 8; ++i) {
        const int line = i % 4;
        EXPECT_EQ(page.ColorOption(i)->text(), captions[i]);
        // At its place and height; at least its design width (wider when the caption needs it).
        const QRect design = twips(i < 4 ? 1440 : 4320, 960 + 600 * line, 1335, 255);
        const QRect option = page.ColorOption(i)->geometry();
        EXPECT_EQ(option.topLeft(), design.topLeft()) << i;
        EXPECT_EQ(option.height(), design.height()) << i;
        EXPECT_GE(option.width(), design.width()) << i;
        EXPECT_GE(option.width(), page.ColorOption(i)->sizeHint().width()) << i;
        EXPECT_LE(option.right(), page.width()) << i;
        EXPECT_EQ(page.PicRowColor(i)->geometry(), twips(i < 4 ? 240 : 3120, 840 + 600 * line, 1155, 495)) << i;
        EXPECT_EQ(page.findChild<QRadioButton*>(QString("ColorOption(%1)").arg(i)), page.ColorOption(i));
    }
    // The page area, with the dialog's buttons below it.
    EXPECT_EQ(page.width(), 5925 / 15);
    EXPECT_GT(page.height(), 3495 / 15);
}

TEST(GridColorsPageTest, OpensOnTheRowColorOfTheControlOrOnNoOption)
{
    struct Case {
        short rowColor;
        int selected;
    };
    const Case cases[] = {{0, 0}, {3, 3}, {7, 7}, {9, -1}, {-2, -1}};
    for (const Case& c : cases) {
        PageGrid g;
        g.state().RowColor = c.rowColor;
        g.state().GridRowColor = WhiteWhite;  // the page follows RowColor, not GridRowColor
        GridColorsPage page(g.grid.get());
        EXPECT_EQ(page.SelectedScheme(), c.selected) << c.rowColor;
        EXPECT_FALSE(page.Changed());
        EXPECT_FALSE(page.ApplyButton()->isEnabled());
    }
}

TEST(GridColorsPageTest, ApplyWritesRowColorOfTheFirstSelectedControl)
{
    PageGrid first;
    PageGrid second;
    GridColorsPage page;
    page.SetSelectedControls({first.grid.get(), second.grid.get()});
    QSignalSpy changes(first.grid.get(), &VantrelGrid::PropertyChanged);

    QTest::mouseClick(page.ColorOption(4), Qt::LeftButton);
    EXPECT_TRUE(page.Changed());
    EXPECT_TRUE(page.ApplyButton()->isEnabled());
    EXPECT_EQ(first.grid->RowColor(), 0);  // nothing happens before Apply

    QTest::mouseClick(page.ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(first.grid->RowColor(), WhiteGray);
    EXPECT_EQ(first.grid->GridRowColor(), WhiteGray);
    EXPECT_EQ(second.grid->RowColor(), 0);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toString(), "RowColor");
    EXPECT_FALSE(page.Changed());
    EXPECT_FALSE(page.ApplyButton()->isEnabled());
    // Repainted: the second data row in gray.
    first.surface().SetRow(2);
    first.surface().SetCol(1);
    EXPECT_EQ(first.surface().CellBackColor(), 0xE0E0E0u);

    // OK applies a pending change and closes; Cancel drops it.
    QTest::mouseClick(page.ColorOption(6), Qt::LeftButton);
    page.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(page.result(), QDialog::Accepted);
    EXPECT_EQ(first.grid->RowColor(), WhiteRed);
    page.SetSelectedControls({first.grid.get()});
    QTest::mouseClick(page.ColorOption(1), Qt::LeftButton);
    page.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(page.result(), QDialog::Rejected);
    EXPECT_EQ(first.grid->RowColor(), WhiteRed);
}

TEST(GridColorsPageTest, SamplesShowTheirSchemeAndAScreenshotIsSaved)
{
    PageGrid g;
    g.state().RowColor = WhiteCyan;
    GridColorsPage page(g.grid.get());
    page.show();
    const QImage shot = page.grab().toImage();
    const QString folder = QString(TAMSEL_BINARY_DIR) + "/screenshots";
    QDir().mkpath(folder);
    ASSERT_TRUE(shot.save(folder + "/grid-colors-page.png"));
    const qreal ratio = shot.devicePixelRatio();
    // The even rows' colour of each scheme, as painted.
    const QRgb evenRows[] = {qRgb(0xFF, 0xFF, 0xFF), qRgb(0xC0, 0xC0, 0xFF), qRgb(0xC0, 0xFF, 0xFF),
                             qRgb(0xC0, 0xFF, 0xC0), qRgb(0xE0, 0xE0, 0xE0), qRgb(0xFF, 0xE0, 0xC0),
                             qRgb(0xFF, 0xC0, 0xC0), qRgb(0xFF, 0xFF, 0xC0)};
    for (int i = 0; i < 8; ++i) {
        const QRect r = page.PicRowColor(i)->geometry();
        // Second of the four sample rows, right of the marker column.
        const QPoint p(r.left() + r.width() * 2 / 3, r.top() + r.height() * 3 / 8);
        EXPECT_EQ(shot.pixel(qRound(p.x() * ratio), qRound(p.y() * ratio)), evenRows[i]) << i;
        // First sample row: white.
        const QPoint w(r.left() + r.width() * 2 / 3, r.top() + r.height() / 8);
        EXPECT_EQ(shot.pixel(qRound(w.x() * ratio), qRound(w.y() * ratio)), qRgb(255, 255, 255)) << i;
    }
}

} // namespace
} // namespace tamsel
