/*
 * Puts SaveGrid behind two File menu entries and takes a picture of its dialog. SaveGrid blocks
 * while the modal dialog is open, so whatever has to touch the dialog is scheduled before the
 * call. A timer then polls from within the dialog's own event loop until the dialog is the active
 * modal widget, and hands it to a callback.
 */
#include "demo/SaveDemo.h"

#include "control/VantrelGrid.h"
#include "export/SaveFileDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QRadioButton>
#include <QTimer>

#include <functional>

namespace demo {

namespace {

// The match is on the exact text, mnemonic included; a menu bar without such a menu gets a new one
// at its end.
QMenu* FileMenu(QMainWindow& window)
{
    for (QAction* action : window.menuBar()->actions())
        if (action->menu() && action->text() == QStringLiteral("&File"))
            return action->menu();
    return window.menuBar()->addMenu(QStringLiteral("&File"));
}

// Acts on the save dialog once it is open (it is modal: SaveGrid returns when it closes).
void WhenSaveDialogOpens(QObject* context, std::function<void(tamsel::SaveFileDialog&)> act, int attempts = 50)
{
    // Each try waits 20 ms. The default of 50 attempts allows 51 tries, about one second, after
    // which act is dropped without a message. Destroying context cancels the wait.
    QTimer::singleShot(20, context, [context, act, attempts] {
        if (auto* dialog = qobject_cast<tamsel::SaveFileDialog*>(QApplication::activeModalWidget()))
            act(*dialog);
        else if (attempts > 0)
            WhenSaveDialogOpens(context, act, attempts - 1);
    });
}

} // namespace

void AddSaveDemo(QMainWindow& window, tamsel::VantrelGrid& grid)
{
    QMenu* fileMenu = FileMenu(window);
    // Before Exit, which ends the menu.
    QAction* before = fileMenu->actions().isEmpty() ? nullptr : fileMenu->actions().constLast();
    if (before && before->text() == QStringLiteral("E&xit") && fileMenu->actions().size() >= 2)
        before = fileMenu->actions().at(fileMenu->actions().size() - 2);  // the separator above Exit
    auto* save = new QAction(QStringLiteral("&Save sheet as..."), fileMenu);
    save->setShortcut(QKeySequence::SaveAs);
    auto* html = new QAction(QStringLiteral("Export &HTML..."), fileMenu);
    // Both entries go in front of the same action, so they keep this order. With an empty menu
    // before is null and insertAction appends.
    fileMenu->insertAction(before, save);
    fileMenu->insertAction(before, html);
    QObject::connect(save, &QAction::triggered, &grid, [&grid] { grid.SaveGrid(); });
    QObject::connect(html, &QAction::triggered, &grid, [&grid] {
        // Must come before SaveGrid: placed after it, the wait would start only once the dialog
        // had closed.
        WhenSaveDialogOpens(&grid, [](tamsel::SaveFileDialog& dialog) { dialog.Option2()->setChecked(true); });
        grid.SaveGrid();
    });
}

void GrabSaveDialog(tamsel::VantrelGrid& grid, const QString& imageFile)
{
    grid.ClearGrid();
    grid.SetCols(4);
    grid.SetRows(4);
    const QStringList cells = {"Name", "Unit Price", "Paid", "Ann", "12.50", "", "Bob", "7", ""};
    // Three cells to a row, starting at column 1: i = 4 puts "12.50" into row 1, column 2. Row 3
    // stays blank.
    for (int i = 0; i < cells.size(); ++i)
        grid.SetTextMatrix(i / 3, 1 + i % 3, cells[i]);
    grid.SetColumnType(3, tamsel::colCheckBox);
    WhenSaveDialogOpens(&grid, [imageFile](tamsel::SaveFileDialog& dialog) {
        dialog.txtFileName()->setText(QStringLiteral("orders"));
        dialog.txtTableName()->setText(QStringLiteral("Orders"));
        // Let the folder tree read its folders before the picture is taken.
        QTimer::singleShot(400, &dialog, [&dialog, imageFile] {
            // Rejecting the dialog ends its event loop, which lets the SaveGrid call below return.
            // The dialog is also the timer's context, so this does not run once the dialog is
            // destroyed.
            dialog.grab().save(imageFile);
            dialog.reject();
        });
    });
    grid.SaveGrid();
}

} // namespace demo
