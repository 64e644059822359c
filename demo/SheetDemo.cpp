/*
 * Fills the grid with a small free sheet, offers the row commands for it and photographs the
 * header's sort menu. Each command is a single QAction shared by the menu and the tool bar. For
 * the picture, mouse events are sent to the grid's inner surface, so the menu opens through the
 * same handlers as a user's click, and the open menu is then painted over the window's image.
 */
#include "demo/SheetDemo.h"

#include "control/VantrelGrid.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QToolBar>

namespace demo {

namespace {

// The grid surface inside the control: the child that reports the mouse.
QWidget* gridSurface(tamsel::VantrelGrid& grid)
{
    // Looked up by object name; null when the control has no child of that name, which
    // GrabSortMenu checks.
    return grid.findChild<QWidget*>(QStringLiteral("flxGrid"));
}

} // namespace

void ShowSampleSheet(tamsel::VantrelGrid& grid)
{
    grid.ClearGrid();
    // Column 0 is not filled here, so six columns leave room for the five headers.
    grid.SetCols(6);
    grid.SetGridRowColor(tamsel::WhiteBlue);
    const QStringList headers = {"Item", "Qty", "Price", "Due", "Note"};
    for (int c = 1; c <= headers.size(); ++c)
        grid.SetColHeaderText(c, headers[c - 1]);
    grid.SetColumnType(4, tamsel::colDateControl);
    const QList<QStringList> rows = {
        {"Oak table, extendable", "2", "415.00", "03/14/2025", "delivered by van"},
        {"Chair", "8", "59.90", "01/09/2025", "oak, to match"},
        {"Lamp with a linen shade", "3", "34.50", "12/01/2024"},
        {"Bookshelf", "1", "129.00", "02/28/2025"},
    };
    // Typed into the entry row, which grows by one row after each, as a user's entries do.
    for (const QStringList& row : rows) {
        // The last row is the entry row. With 2 rows the entry goes into row 1; AddNewRow then
        // makes 3 rows, and the next entry goes into row 2. Rows with four values leave Note
        // blank.
        const int entry = grid.Rows() - 1;
        for (int c = 0; c < row.size(); ++c)
            grid.SetTextMatrix(entry, c + 1, row[c]);
        grid.AddNewRow();
    }
    grid.SetRow(1);
    grid.SetCol(1);
    // Comes last because the widths are fitted to the texts already in the cells.
    grid.ResizeGridColumns();
}

void AddSheetDemo(QMainWindow& window, tamsel::VantrelGrid& grid)
{
    QMenu* menu = window.menuBar()->addMenu(QStringLiteral("&Sheet"));
    window.addToolBarBreak();
    QToolBar* bar = window.addToolBar(QStringLiteral("Sheet"));
    bar->setObjectName(QStringLiteral("sheetBar"));
    bar->setMovable(false);
    // Used only within this function, so it may capture by reference; the action passed in is
    // copied into the connection.
    const auto add = [&](const char* name, const QString& caption, auto action) {
        QAction* entry = menu->addAction(caption);
        entry->setObjectName(QLatin1String(name));
        bar->addAction(entry);
        QObject::connect(entry, &QAction::triggered, &grid, action);
        return entry;
    };
    add("actUnboundSheet", QStringLiteral("Unbound sheet"), [&grid] { ShowSampleSheet(grid); });
    menu->addSeparator();
    bar->addSeparator();
    add("actAddRow", QStringLiteral("Add row"), [&grid] { grid.AddNewRow(); });
    add("actInsertRow", QStringLiteral("Insert row"), [&grid] { grid.InsertRow(); });
    add("actDeleteRow", QStringLiteral("Delete row"), [&grid] { grid.DeleteRow(); });
    add("actFitColumns", QStringLiteral("Fit columns"), [&grid] { grid.ResizeGridColumns(); });
}

void GrabSortMenu(QMainWindow& window, tamsel::VantrelGrid& grid, int col, const QString& imageFile)
{
    QWidget* surface = gridSurface(grid);
    if (!surface)
        return;
    // The header cell's centre: the header row's height and the columns' widths, in pixels.
    const int oldRow = grid.Row();
    const int oldCol = grid.Col();
    // CellLeft, CellTop and the cell sizes describe the current cell, so the header cell is made
    // current for the measurement and the old cell is put back before the click.
    grid.SetRow(0);
    grid.SetCol(col);
    // The cell measures are in twips, 1440 to the inch. At 96 dpi that is 15 to a pixel: a left of
    // 1500 and a width of 900 put the centre at 1950 / 15 = 130 pixels.
    const double twips = 1440.0 / surface->logicalDpiX();
    const QPoint centre(static_cast<int>((grid.CellLeft() + grid.CellWidth() / 2) / twips),
                        static_cast<int>((grid.CellTop() + grid.CellHeight() / 2) / twips));
    grid.SetRow(oldRow);
    grid.SetCol(oldCol);
    QMouseEvent press(QEvent::MouseButtonPress, centre, surface->mapToGlobal(centre), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    // sendEvent returns only after the event is handled, so the menu has to be open without
    // blocking by the time the picture is taken.
    QApplication::sendEvent(surface, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, surface->mapToGlobal(centre), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &release);

    // Grabbing the window leaves out popups, which are top-level widgets of their own.
    QPixmap picture = window.grab();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* popup = qobject_cast<QMenu*>(top);
        if (!popup || !popup->isVisible())
            continue;
        QPainter painter(&picture);
        // A popup's position is in screen coordinates: with the window's contents starting at
        // (100, 100), a menu at (250, 180) is drawn at (150, 80).
        painter.drawPixmap(window.mapFromGlobal(popup->pos()), popup->grab());
        popup->hide();
    }
    picture.save(imageFile);
}

} // namespace demo
