// What the grid surface paints: cell colours, pictures, selection, mirroring, and nothing at
// all while Redraw is False.
#include "platform/grid/GridSurface.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <functional>

namespace tamsel::grid {
namespace {

// These colours carry red in the lowest byte and blue in the third, the reverse of a QRgb.
// 0x0000FF is therefore red, and 0x800000 becomes (0, 0, 128).
QRgb Rgb(unsigned int oleColor)
{
    return qRgb(oleColor & 0xFF, (oleColor >> 8) & 0xFF, (oleColor >> 16) & 0xFF);
}

class GridPaintTest : public ::testing::Test {
protected:
    GridSurface g;

    void SetUp() override
    {
        // Four columns of 100 px and six rows of 30 px fill 400 by 180, which leaves a strip of 20
        // px on the right and at the bottom that belongs to no cell.
        g.resize(420, 200);
        g.SetBorderStyle(0);
        g.SetScrollBars(0);
        g.SetRows(6);
        g.SetCols(4);
        for (int c = 0; c < 4; ++c) g.SetColWidth(c, 1500);  // 100 px
        for (int r = 0; r < 6; ++r) g.SetRowHeight(r, 450);  // 30 px
        g.show();
    }
    QImage Render()
    {
        QImage image(g.size(), QImage::Format_RGB32);
        // The green is there before the grid paints, so a pixel that is still green was not
        // painted at all.
        image.fill(Qt::green);
        g.render(&image);
        return image;
    }
    // A point inside cell (row, col), away from its text and lines, as painted left to right.
    static QPoint Inside(int row, int col, bool mirrored = false, int width = 420)
    {
        // The point lies 85 px across and 25 px down in the cell: cell (2, 2) gives (285, 85).
        // Mirrored in a width of 420, the x becomes 419 - 285 = 134.
        const int x = col * 100 + 85;
        return QPoint(mirrored ? width - 1 - x : x, row * 30 + 25);
    }
};

TEST_F(GridPaintTest, CellColoursPicturesAndSelectionArePainted)
{
    g.SetRow(2);
    g.SetCol(2);
    g.SetCellBackColor(0x0000FF);  // red
    QImage blue(10, 10, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    g.SetRow(1);
    g.SetCol(1);
    g.SetCellPicture(Picture::FromImage(blue));
    g.SetCellPictureAlignment(4);  // centred
    g.SetRow(3);
    g.SetCol(1);
    // RowSel and ColSel come after Row and Col, since setting either of those would collapse the
    // selection again. The range is rows 3 to 4 and columns 1 to 2.
    g.SetRowSel(4);
    g.SetColSel(2);
    g.SetBackColor(0xFFFFFF);
    g.SetBackColorSel(0x800000);  // navy

    const QImage image = Render();
    EXPECT_EQ(image.pixel(Inside(2, 2)), Rgb(0x0000FF));
    // Cell (1, 1) spans x 100 to 199 and y 30 to 59, so a centred picture of 10 by 10 covers this
    // point.
    EXPECT_EQ(image.pixel(QPoint(150, 45)), qRgb(0, 0, 255)) << "picture centred in cell (1,1)";
    EXPECT_EQ(image.pixel(Inside(4, 2)), Rgb(0x800000)) << "selected cell";
    EXPECT_EQ(image.pixel(Inside(3, 1)), Rgb(0xFFFFFF)) << "the current cell is not highlighted";
    EXPECT_EQ(image.pixel(Inside(5, 3)), Rgb(0xFFFFFF));
    // At x 410 there is no cell, beside the header row or further down, so both points must show
    // the same background, and it is not the cells' white.
    EXPECT_EQ(image.pixel(QPoint(410, 100)), image.pixel(QPoint(410, 10))) << "beyond the last column";
    EXPECT_NE(image.pixel(QPoint(410, 100)), Rgb(0xFFFFFF));
}

TEST_F(GridPaintTest, RightToLeftMirrorsTheWholeGrid)
{
    g.SetRow(2);
    g.SetCol(1);
    g.SetCellBackColor(0x0000FF);
    // The current cell moves off the coloured one, so that nothing drawn for the current cell can
    // affect the check.
    g.SetRow(1);
    g.SetBackColorFixed(0x00FFFF);  // yellow fixed cells
    g.SetRightToLeft(true);
    const QImage image = Render();
    EXPECT_EQ(image.pixel(Inside(2, 1, true)), Rgb(0x0000FF));
    // Unmirrored, this point is x 185, which now lies in column 2, so the red must not be there.
    EXPECT_NE(image.pixel(Inside(2, 1)), Rgb(0x0000FF));
    EXPECT_EQ(image.pixel(Inside(3, 0, true)), Rgb(0x00FFFF)) << "the fixed column is on the right";
}

TEST_F(GridPaintTest, NothingIsPaintedWhileRedrawIsFalse)
{
    g.SetRow(2);
    g.SetCol(2);
    g.SetRedraw(false);
    // The colour is stored while painting is off. Once Redraw is true again it shows without being
    // set a second time.
    g.SetCellBackColor(0x0000FF);
    EXPECT_EQ(Render().pixel(Inside(2, 2)), qRgb(0, 255, 0)) << "the render left the image untouched";
    g.SetRedraw(true);
    EXPECT_EQ(Render().pixel(Inside(2, 2)), Rgb(0x0000FF));
}

// A filled, coloured grid with a picture, saved for a look (grid-surface.png in the build folder).
TEST_F(GridPaintTest, ScreenshotOfAFilledColouredGrid)
{
    g.resize(520, 260);
    g.SetBorderStyle(1);
    g.SetScrollBars(3);
    g.SetRows(40);
    g.SetCols(6);
    g.SetColWidth(0, 480);
    for (int c = 1; c < 6; ++c) g.SetColWidth(c, 1350);
    // Here -1 gives up the custom height, which the fixture had set for the first six rows.
    for (int r = 0; r < 40; ++r) g.SetRowHeight(r, -1);
    const char* names[] = {"Name", "City", "Amount", "Done", "Note"};
    for (int c = 1; c < 6; ++c) g.SetTextMatrix(0, c, QString::fromLatin1(names[c - 1]));
    for (int r = 1; r < 40; ++r) {
        g.SetTextMatrix(r, 1, QStringLiteral("Person %1").arg(r));
        g.SetTextMatrix(r, 2, r % 3 ? QStringLiteral("Tunis") : QStringLiteral("Sfax"));
        g.SetTextMatrix(r, 3, QString::number(r * 12.5, 'f', 2));
        g.SetTextMatrix(r, 5, r % 4 ? QString() : QStringLiteral("check"));
    }
    g.SetTextMatrix(3, 0, QStringLiteral(">>"));
    g.SetColAlignment(0, 4);
    // With fill style 1 a cell format goes to the whole selection. The bold header and the row
    // colours below rely on it, and it goes back to 0 before the picture is set in a single cell.
    g.SetFillStyle(1);
    g.SetRow(0);
    g.SetCol(0);
    g.SetColSel(5);
    g.SetCellFontBold(true);
    for (int r = 1; r < 40; ++r) {
        g.SetRow(r);
        g.SetCol(1);
        // ColSel has to be set last, because Row and Col each collapse the selection to one cell.
        g.SetColSel(5);
        g.SetCellBackColor(r % 2 ? 0xFFFFFF : 0xFFC0C0);  // white and the light blue scheme
    }
    g.SetFillStyle(0);
    g.SetBackColorFixed(0xD0D0D0);
    QImage tick(14, 14, QImage::Format_ARGB32);
    tick.fill(Qt::white);
    {
        // The inner block ends the painter before the image is turned into a picture.
        QPainter p(&tick);
        p.setPen(QPen(Qt::darkGreen, 2));
        p.drawRect(1, 1, 11, 11);
        p.drawLine(3, 7, 6, 10);
        p.drawLine(6, 10, 11, 3);
    }
    g.SetRow(2);
    g.SetCol(4);
    g.SetCellPicture(Picture::FromImage(tick));
    g.SetCellPictureAlignment(4);
    g.SetRow(3);
    g.SetCol(2);
    const QImage shot = g.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString path = QStringLiteral(TAMSEL_BINARY_DIR "/grid-surface.png");
    ASSERT_TRUE(shot.save(path));

    // Cells in pixels of the shot, two pixels in from their lines.
    auto inside = [&](int row, int col) {
        // Measuring moves the current cell, which does not matter for the checks because the shot
        // was taken before.
        g.SetRow(row);
        g.SetCol(col);
        const double tx = g.TwipsPerPixelX(), ty = g.TwipsPerPixelY();
        // The geometry comes in twips and is turned into pixels of the shot by rounding, which
        // suits any screen resolution that scales evenly.
        return QRect(qRound(g.CellLeft() / tx), qRound(g.CellTop() / ty), qRound(g.CellWidth() / tx),
                     qRound(g.CellHeight() / ty))
            .adjusted(2, 2, -2, -2);
    };
    auto count = [&](const QRect& r, const std::function<bool(QRgb)>& wanted) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += wanted(shot.pixel(x, y)) ? 1 : 0;
        return n;
    };
    // The point is near the right edge at mid-height, clear of text that starts on the left.
    auto rightEnd = [](const QRect& r) { return QPoint(r.right() - 3, r.center().y()); };
    EXPECT_EQ(shot.pixel(rightEnd(inside(1, 1))), qRgb(0xFF, 0xFF, 0xFF)) << "odd row";
    EXPECT_EQ(shot.pixel(rightEnd(inside(2, 1))), qRgb(0xC0, 0xC0, 0xFF)) << "even row";
    EXPECT_EQ(shot.pixel(rightEnd(inside(2, 5))), qRgb(0xC0, 0xC0, 0xFF)) << "even row, empty cell";
    EXPECT_EQ(shot.pixel(rightEnd(inside(0, 3))), qRgb(0xD0, 0xD0, 0xD0)) << "fixed row";
    EXPECT_EQ(shot.pixel(rightEnd(inside(5, 0))), qRgb(0xD0, 0xD0, 0xD0)) << "fixed column";
    // The fixed cells are a light grey of 208, so a grey value below 96 can come from the marker's
    // glyphs but not from the background.
    const auto dark = [](QRgb c) { return qGray(c) < 96; };
    EXPECT_GT(count(inside(3, 0), dark), 4) << "the marker is painted";
    EXPECT_EQ(count(inside(4, 0), dark), 0) << "no marker on another row";
    // This is exactly Qt::darkGreen, the colour of the pen that drew the tick.
    const auto tickGreen = [](QRgb c) { return c == qRgb(0, 128, 0); };
    EXPECT_GT(count(inside(2, 4), tickGreen), 20) << "the picture is painted";
    EXPECT_EQ(count(inside(3, 4), tickGreen), 0);
}

} // namespace
} // namespace tamsel::grid
