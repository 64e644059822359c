// Row colouring: the eight schemes and a value that is none, the header row, the marker
// column, the check-box pictures, the current cell after each pass, the yields, a pass that an
// error stops, PrepareNewRow, the two scheme properties, and the check-box pictures' images.
#include "control/ControlFixtures.h"

#include "core/CheckPictures.h"
#include "core/RowColors.h"
#include "platform/grid/GridSurface.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>

#include <functional>
#include <iterator>

#include <gtest/gtest.h>

namespace tamsel {
namespace {

using testing::GridOnHost;

// A control with Cols = 4 (data columns 1..3) and `rows` rows, its cells filled.
struct PaintedGrid : GridOnHost {
    explicit PaintedGrid(int rows = 6)
    {
        state().AllowUpdate = true;
        grid->SetCols(4);
        surface().SetRows(rows);
        for (int r = 1; r < rows; ++r)
            for (int c = 1; c < 4; ++c)
                surface().SetTextMatrix(r, c, QString("r%1c%2").arg(r).arg(c));
    }

    unsigned int backColor(int row, int col) const
    {
        surface().SetRow(row);
        surface().SetCol(col);
        return surface().CellBackColor();
    }
    bool bold(int row, int col) const
    {
        surface().SetRow(row);
        surface().SetCol(col);
        return surface().CellFontBold();
    }
    short pictureAlignment(int row, int col) const
    {
        surface().SetRow(row);
        surface().SetCol(col);
        return surface().CellPictureAlignment();
    }
};

TEST(RowColorsTest, EverySchemePaintsOddRowsWhiteAndEvenRowsInItsColour)
{
    struct Case {
        int scheme;
        unsigned int even;
    };
    const Case cases[] = {
        {WhiteWhite, 0xFFFFFF}, {WhiteBlue, 0xFFC0C0},   {WhiteCyan, 0xFFFFC0}, {WhiteGreen, 0xC0FFC0},
        {WhiteGray, 0xE0E0E0},  {WhiteOrange, 0xC0E0FF}, {WhiteRed, 0xC0C0FF},  {WhiteYellow, 0xC0FFFF},
        {9, 0x000000},  // not a scheme: black
        {-1, 0x000000},
    };
    for (const Case& c : cases) {
        PaintedGrid g(7);  // data rows 1..6
        // A grid BackColor of its own does not change the odd rows' white.
        g.surface().SetBackColor(0x123456);
        g.grid->SetGridRowColor(static_cast<RowColorOption>(c.scheme));
        EXPECT_EQ(g.grid->LastError(), "") << c.scheme;
        EXPECT_EQ(g.state().GridRowColor, c.scheme);
        EXPECT_EQ(g.state().RowColor, c.scheme);
        for (int r = 1; r <= 6; ++r)
            for (int col = 1; col <= 3; ++col)
                EXPECT_EQ(g.backColor(r, col), r % 2 == 1 ? 0xFFFFFFu : c.even)
                    << "scheme " << c.scheme << " row " << r << " col " << col;
    }
}

TEST(RowColorsTest, HeaderBoldMarkerColumnUncolouredCurrentCellOneOne)
{
    PaintedGrid g(5);
    g.grid->SetGridRowColor(WhiteGray);
    grid::GridSurface& s = g.surface();
    EXPECT_EQ(s.Row(), 1);
    EXPECT_EQ(s.Col(), 1);
    EXPECT_EQ(s.RowSel(), 1);
    EXPECT_EQ(s.ColSel(), 1);
    for (int col = 0; col < 4; ++col)
        EXPECT_TRUE(g.bold(0, col)) << "header col " << col;
    for (int r = 1; r < 5; ++r) {
        EXPECT_FALSE(g.bold(r, 1)) << r;
        // The marker column keeps the surface's fixed-cell colour.
        EXPECT_EQ(g.backColor(r, 0), s.BackColorFixed()) << r;
    }
    // The pass leaves the surface shown, drawing, single-cell formatting, no big selection.
    EXPECT_TRUE(s.Visible());
    EXPECT_TRUE(s.Redraw());
    EXPECT_EQ(s.FillStyle(), 0);
    EXPECT_FALSE(s.AllowBigSelection());
}

TEST(RowColorsTest, OneDataRowIsWhiteAndNothingGetsTheSchemeColour)
{
    PaintedGrid g(2);
    g.grid->SetGridRowColor(WhiteRed);
    EXPECT_EQ(g.backColor(1, 1), 0xFFFFFFu);
    EXPECT_EQ(g.backColor(1, 3), 0xFFFFFFu);
}

TEST(RowColorsTest, PaintCentresBoolFieldPicturesAndYieldsPerRowAndColumn)
{
    PaintedGrid g(6);
    g.state().BoolFieldList = "3; 1";
    g.state().BoolFields = QStringList{"3", " 1"};
    const int yieldsBefore = g.host->Yields();
    PaintRowColors(g.parts());
    // Five data rows, two boolean columns.
    EXPECT_EQ(g.host->Yields() - yieldsBefore, 5 + 2);
    for (int r = 1; r <= 5; ++r) {
        EXPECT_EQ(g.pictureAlignment(r, 1), 4) << r;
        EXPECT_EQ(g.pictureAlignment(r, 2), 0) << r;
        EXPECT_EQ(g.pictureAlignment(r, 3), 4) << r;
    }
    EXPECT_EQ(g.pictureAlignment(0, 1), 0);
}

TEST(RowColorsTest, RepaintCentresCheckBoxColumnsAndStopsInTheLastOne)
{
    PaintedGrid g(6);
    g.grid->SetColumnType(1, colCheckBox);
    g.grid->SetColumnType(2, colCheckBox);
    // The boolean list is not consulted by the repaint.
    g.state().BoolFieldList = "3";
    g.state().BoolFields = QStringList{"3"};
    g.surface().SetRow(2);
    g.surface().SetCol(1);
    g.surface().SetCellPictureAlignment(0);
    g.state().GridRowColor = WhiteBlue;

    RepaintRowColors(g.parts());

    EXPECT_EQ(g.surface().Row(), 5);  // last data row
    EXPECT_EQ(g.surface().Col(), 2);  // of the last check-box column
    EXPECT_EQ(g.backColor(2, 3), 0xFFC0C0u);
    for (int r = 1; r <= 5; ++r) {
        EXPECT_EQ(g.pictureAlignment(r, 1), 4) << r;
        EXPECT_EQ(g.pictureAlignment(r, 2), 4) << r;
        EXPECT_EQ(g.pictureAlignment(r, 3), 0) << r;
    }
}

TEST(RowColorsTest, PassStoppedByAnErrorShowsTheGridAgainAndReportsNothing)
{
    PaintedGrid g(4);
    // A boolean list naming a column the grid does not have makes the picture step fail.
    g.state().BoolFieldList = "9";
    g.state().BoolFields = QStringList{"9"};
    QSignalSpy changes(g.grid.get(), &VantrelGrid::PropertyChanged);
    g.grid->SetGridRowColor(WhiteGreen);
    EXPECT_NE(g.grid->LastError(), "");
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(g.state().GridRowColor, WhiteGreen);
    EXPECT_TRUE(g.surface().Visible());
    EXPECT_TRUE(g.surface().Redraw());
    EXPECT_EQ(g.surface().FillStyle(), 0);
    // The rows were painted before the failing step.
    EXPECT_EQ(g.backColor(2, 1), 0xC0FFC0u);
}

// A host whose yield runs a host call once, at a given yield.
class HostCallingDuringYield : public host::ScriptedHost {
public:
    void Yield() override
    {
        ScriptedHost::Yield();
        if (Yields() == atYield && call)
            call();
    }
    int atYield = 0;
    std::function<void()> call;
};

TEST(RowColorsTest, HostCallDuringAYieldThatRemovesRowsEndsThePassCleanly)
{
    auto host = std::make_shared<HostCallingDuringYield>();
    host->SetFailureHandler([](const QString& d) { ADD_FAILURE() << d.toStdString(); });
    VantrelGrid grid(host);
    grid.SetCols(3);
    grid.SetRows(11);  // data rows 1..10
    host->atYield = host->Yields() + 3;  // while painting the odd row 5
    host->call = [&] { grid.SetRows(4); };

    grid.SetGridRowColor(WhiteBlue);

    EXPECT_EQ(grid.LastError(), "");
    grid::GridSurface& s = *grid.Parts().flxGrid;
    EXPECT_EQ(s.Rows(), 4);
    EXPECT_TRUE(s.Visible());
    EXPECT_TRUE(s.Redraw());
    s.SetRow(2);
    s.SetCol(1);
    EXPECT_EQ(s.CellBackColor(), 0xFFC0C0u);
    EXPECT_EQ(s.Row(), 2);
}

TEST(RowColorsTest, PrepareNewRowGivesTheNewRowEmptyCheckBoxes)
{
    PaintedGrid g(5);
    g.grid->SetColumnType(2, colCheckBox);
    g.surface().SetRows(6);  // a row appended, not yet painted
    g.state().NewRowIndex = 5;
    g.state().GridRowColor = WhiteGray;

    PrepareNewRow(g.parts());

    g.ExpectWarnings({});
    g.surface().SetRow(5);
    g.surface().SetCol(2);
    EXPECT_TRUE(g.surface().CellPicture() == g.parts().uncheckedPicture);
    EXPECT_EQ(g.surface().CellPictureAlignment(), 4);
    g.surface().SetCol(1);
    EXPECT_TRUE(g.surface().CellPicture().IsNone());
    EXPECT_EQ(g.backColor(4, 3), 0xE0E0E0u);
    EXPECT_EQ(g.backColor(5, 3), 0xFFFFFFu);

    // A row that does not exist: the surface's error in a warning box, nothing thrown.
    g.state().NewRowIndex = 40;
    g.AnswerOk();
    PrepareNewRow(g.parts());
    ASSERT_EQ(g.host->Messages().size(), 1u);
    EXPECT_NE(g.host->Messages().front().text.indexOf("40"), -1) << g.host->Messages().front().text.toStdString();
    g.host->ClearMessages();
}

TEST(RowColorsTest, GridRowColorAndRowColorAlwaysHoldTheSameValue)
{
    PaintedGrid g(4);
    QSignalSpy changes(g.grid.get(), &VantrelGrid::PropertyChanged);

    g.grid->SetRowColor(3);
    EXPECT_EQ(g.grid->GridRowColor(), WhiteGreen);
    EXPECT_EQ(g.backColor(2, 1), 0xC0FFC0u);
    g.grid->SetGridRowColor(WhiteYellow);
    EXPECT_EQ(g.grid->RowColor(), 7);
    EXPECT_EQ(g.backColor(2, 1), 0xC0FFFFu);
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(0).at(0).toString(), "RowColor");
    EXPECT_EQ(changes.at(1).at(0).toString(), "GridRowColor");

    // Outside 16 bits: GridRowColor keeps the value, RowColor does not, no painting, no report.
    const int yields = g.host->Yields();
    g.grid->SetGridRowColor(static_cast<RowColorOption>(70000));
    EXPECT_NE(g.grid->LastError().indexOf("Overflow"), -1);
    EXPECT_EQ(static_cast<int>(g.grid->GridRowColor()), 70000);
    EXPECT_EQ(g.grid->RowColor(), 7);
    EXPECT_EQ(g.host->Yields(), yields);
    EXPECT_EQ(changes.count(), 2);
}

TEST(CheckPicturesTest, FifteenLogicalPixelsAtEveryRatioWithASharpBorder)
{
    for (const qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
        const QPixmap unchecked = DrawCheckBoxPicture(false, ratio);
        const QPixmap checked = DrawCheckBoxPicture(true, ratio);
        EXPECT_EQ(unchecked.devicePixelRatio(), ratio);
        EXPECT_EQ(unchecked.width(), qRound(15 * ratio)) << ratio;
        // Whole device pixels: within one device pixel of 15 logical pixels.
        EXPECT_NEAR(unchecked.deviceIndependentSize().width(), 15, 1 / ratio) << ratio;
        const QImage a = unchecked.toImage();
        const QImage b = checked.toImage();
        const int mid = a.width() / 2;
        // The border is opaque dark grey on its first device pixel, the inside pure white.
        const int edge = qRound(1 * ratio);
        EXPECT_EQ(qAlpha(a.pixel(mid, edge)), 255) << ratio;
        EXPECT_LT(qRed(a.pixel(mid, edge)), 0x70) << ratio;
        EXPECT_EQ(a.pixel(mid, a.height() / 2), qRgb(255, 255, 255)) << ratio;
        // Sharp: no blended pixel on either side of the border.
        const int border = std::max(1, static_cast<int>(ratio));
        EXPECT_EQ(qAlpha(a.pixel(mid, edge - 1)), 0) << ratio;
        EXPECT_EQ(a.pixel(mid, edge + border - 1), a.pixel(mid, edge)) << ratio;
        EXPECT_EQ(a.pixel(mid, edge + border), qRgb(255, 255, 255)) << ratio;
        // Outside the box: transparent.
        EXPECT_EQ(qAlpha(a.pixel(0, 0)), 0) << ratio;
        // The tick darkens the middle of the ticked box only.
        EXPECT_LT(qGray(b.pixel(qRound(6.4 * ratio), qRound(9.9 * ratio))), 100) << ratio;
        EXPECT_EQ(a.pixel(qRound(6.4 * ratio), qRound(9.9 * ratio)), qRgb(255, 255, 255)) << ratio;
    }
}

TEST(CheckPicturesTest, ControlHoldsOnePictureOfEachKindDrawnForItsScreen)
{
    GridOnHost g;
    EXPECT_FALSE(g.parts().checkedPicture.IsNone());
    EXPECT_FALSE(g.parts().uncheckedPicture.IsNone());
    EXPECT_TRUE(g.parts().checkedPicture != g.parts().uncheckedPicture);
    EXPECT_EQ(g.parts().checkedPicture.Pixmap().deviceIndependentSize(), QSizeF(15, 15));
    EXPECT_EQ(g.parts().checkedPicture.Pixmap().devicePixelRatio(), g.grid->devicePixelRatioF());
}

// Screenshots of a grid in each scheme, kept under the build folder; the painted even rows
// must show the scheme colour.
TEST(RowColorsTest, ScreenshotOfAGridInEachScheme)
{
    const QString folder = QString(TAMSEL_BINARY_DIR) + "/screenshots";
    QDir().mkpath(folder);
    const char* names[] = {"WhiteWhite", "WhiteBlue", "WhiteCyan", "WhiteGreen",
                           "WhiteGray",  "WhiteOrange", "WhiteRed", "WhiteYellow"};
    // The even rows' colour of each scheme, as painted.
    const QRgb evenRows[] = {qRgb(0xFF, 0xFF, 0xFF), qRgb(0xC0, 0xC0, 0xFF), qRgb(0xC0, 0xFF, 0xFF),
                             qRgb(0xC0, 0xFF, 0xC0), qRgb(0xE0, 0xE0, 0xE0), qRgb(0xFF, 0xE0, 0xC0),
                             qRgb(0xFF, 0xC0, 0xC0), qRgb(0xFF, 0xFF, 0xC0)};
    static_assert(std::size(evenRows) == std::size_t(kSchemeCount));
    for (int scheme = 0; scheme < kSchemeCount; ++scheme) {
        PaintedGrid g(8);
        g.grid->resize(420, 220);
        g.grid->SetColumnType(3, colCheckBox);
        for (int r = 1; r < 8; ++r)
            g.surface().SetTextMatrix(r, 3, "");
        g.surface().SetRow(2);
        g.surface().SetCol(3);
        g.surface().SetCellPicture(g.parts().checkedPicture);
        g.grid->SetGridRowColor(static_cast<RowColorOption>(scheme));
        g.grid->show();
        const QImage shot = g.grid->grab().toImage();
        ASSERT_TRUE(shot.save(QString("%1/grid-scheme-%2-%3.png").arg(folder).arg(scheme).arg(names[scheme])));
        // Middle of data row 2, column 2 (twips to pixels at 15 twips per pixel).
        g.surface().SetRow(2);
        g.surface().SetCol(2);
        const int x = (g.surface().CellLeft() + g.surface().CellWidth() / 2) / 15;
        const int y = (g.surface().CellTop() + 20) / 15 + 1;
        const QRgb painted = shot.pixel(qRound(x * shot.devicePixelRatio()), qRound(y * shot.devicePixelRatio()));
        EXPECT_EQ(painted, evenRows[scheme]) << names[scheme];
    }
}

} // namespace
} // namespace tamsel
