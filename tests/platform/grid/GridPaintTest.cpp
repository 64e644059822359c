// What the grid surface paints: cell colours, pictures, selection, mirroring, and nothing at
// all while Redraw is False.
#include "platform/grid/GridSurface.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace tamsel::grid {
namespace {

QRgb Rgb(unsigned int oleColor)
{
    return qRgb(oleColor & 0xFF, (oleColor >> 8) & 0xFF, (oleColor >> 16) & 0xFF);
}

class GridPaintTest : public ::testing::Test {
protected:
    GridSurface g;

    void SetUp() override
    {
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
        image.fill(Qt::green);
        g.render(&image);
        return image;
    }
    // A point inside cell (row, col), away from its text and lines, as painted left to right.
    static QPoint Inside(int row, int col, bool mirrored = false, int width = 420)
    {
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
    g.SetRowSel(4);
    g.SetColSel(2);
    g.SetBackColor(0xFFFFFF);
    g.SetBackColorSel(0x800000);  // navy

    const QImage image = Render();
    EXPECT_EQ(image.pixel(Inside(2, 2)), Rgb(0x0000FF));
    EXPECT_EQ(image.pixel(QPoint(150, 45)), qRgb(0, 0, 255)) << "picture centred in cell (1,1)";
    EXPECT_EQ(image.pixel(Inside(4, 2)), Rgb(0x800000)) << "selected cell";
    EXPECT_EQ(image.pixel(Inside(3, 1)), Rgb(0xFFFFFF)) << "the current cell is not highlighted";
    EXPECT_EQ(image.pixel(Inside(5, 3)), Rgb(0xFFFFFF));
    EXPECT_EQ(image.pixel(QPoint(410, 100)), image.pixel(QPoint(410, 10))) << "beyond the last column";
    EXPECT_NE(image.pixel(QPoint(410, 100)), Rgb(0xFFFFFF));
}

TEST_F(GridPaintTest, RightToLeftMirrorsTheWholeGrid)
{
    g.SetRow(2);
    g.SetCol(1);
    g.SetCellBackColor(0x0000FF);
    g.SetRow(1);
    g.SetBackColorFixed(0x00FFFF);  // yellow fixed cells
    g.SetRightToLeft(true);
    const QImage image = Render();
    EXPECT_EQ(image.pixel(Inside(2, 1, true)), Rgb(0x0000FF));
    EXPECT_NE(image.pixel(Inside(2, 1)), Rgb(0x0000FF));
    EXPECT_EQ(image.pixel(Inside(3, 0, true)), Rgb(0x00FFFF)) << "the fixed column is on the right";
}

TEST_F(GridPaintTest, NothingIsPaintedWhileRedrawIsFalse)
{
    g.SetRow(2);
    g.SetCol(2);
    g.SetRedraw(false);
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
    g.SetFillStyle(1);
    g.SetRow(0);
    g.SetCol(0);
    g.SetColSel(5);
    g.SetCellFontBold(true);
    for (int r = 1; r < 40; ++r) {
        g.SetRow(r);
        g.SetCol(1);
        g.SetColSel(5);
        g.SetCellBackColor(r % 2 ? 0xFFFFFF : 0xFFC0C0);  // white and the light blue scheme
    }
    g.SetFillStyle(0);
    QImage tick(14, 14, QImage::Format_ARGB32);
    tick.fill(Qt::white);
    {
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
    const QString path = QStringLiteral(TAMSEL_BINARY_DIR "/grid-surface.png");
    ASSERT_TRUE(g.grab().save(path));
}

} // namespace
} // namespace tamsel::grid
