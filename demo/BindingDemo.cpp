/*
 * Gives the demo window its ways to open a database and load the grid: a menu entry with two
 * dialogs, an SQL box with two load buttons, a reload button and the load at start-up. The menu,
 * SQL and start-up loads follow one path: BeforeLoad brings the grid into view, the grid loads,
 * and AfterLoad reads the outcome from the grid and updates the window. Code that adds another
 * load should keep these three calls together and in this order. The reload button calls the grid
 * directly and only reports an error.
 */
#include "demo/BindingDemo.h"

#include "binding/TableListing.h"
#include "control/VantrelGrid.h"
#include "demo/DemoWindow.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

namespace demo {

namespace {

QString firstTableOf(const QString& file)
{
    try {
        // A listing error ends in the same empty name as a file without tables, so the caller goes
        // on to the load and AfterLoad reports what came of it.
        const QStringList names = tamsel::binding::ListTablesAndViews(file);
        return names.isEmpty() ? QString() : names.first();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

QString SampleDatabase()
{
#ifdef TAMSEL_SAMPLE_DIR
    // The order is the preference: the .mdb wins when both files exist. Without TAMSEL_SAMPLE_DIR
    // the loop is not compiled and the result is empty.
    for (const char* name : {"Sample.mdb", "Sample.sqlite"}) {
        const QString path = QStringLiteral(TAMSEL_SAMPLE_DIR "/") + QLatin1String(name);
        if (QFileInfo(path).isFile())
            return path;
    }
#endif
    return {};
}

void AddBindingDemo(DemoWindow& window)
{
    tamsel::VantrelGrid& grid = window.Grid();
    DemoWindow* w = &window;

    QMenu* fileMenu = window.menuBar()->addMenu(QStringLiteral("&File"));
    QAction* open = fileMenu->addAction(QStringLiteral("&Open an Access database..."));
    open->setObjectName(QStringLiteral("actionOpen"));
    open->setShortcut(QKeySequence::Open);
    // grid is the context object, so the connection ends with it and the captured reference is not
    // used afterwards.
    QObject::connect(open, &QAction::triggered, &grid, [&grid, w] {
        const QString file = grid.OpenNewFile();
        // Leaving either dialog without a choice returns before BeforeLoad, so the page in view
        // stays as it was.
        if (file.isEmpty())
            return;
        const QString table = grid.GetNewTable(file);
        if (table.isEmpty())
            return;
        w->BeforeLoad();
        grid.LoadGridFromTable(file, table);
        w->AfterLoad(file, table, true);
    });
    fileMenu->addSeparator();
    QAction* quit = fileMenu->addAction(QStringLiteral("E&xit"));
    quit->setShortcut(QKeySequence::Quit);
    QObject::connect(quit, &QAction::triggered, &window, &QWidget::close);

    QMenu* helpMenu = window.menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* about = helpMenu->addAction(QStringLiteral("&About Vantrel Grid..."));
    QObject::connect(about, &QAction::triggered, &grid, [&grid] { grid.AboutBox(); });

    QToolBar* bar = window.addToolBar(QStringLiteral("SQL"));
    bar->setObjectName(QStringLiteral("sqlBar"));
    bar->setMovable(false);
    bar->addWidget(new QLabel(QStringLiteral(" SQL: "), bar));
    auto* sql = new QLineEdit(bar);
    sql->setObjectName(QStringLiteral("sqlStatement"));
    sql->setPlaceholderText(QStringLiteral("e.g. SELECT * FROM [Orders] WHERE Paid = True"));
    sql->setClearButtonEnabled(true);
    sql->setMinimumWidth(320);
    bar->addWidget(sql);
    const auto addButton = [bar](const QString& name, const QString& caption) {
        auto* button = new QPushButton(caption, bar);
        button->setObjectName(name);
        bar->addWidget(button);
        return button;
    };
    QPushButton* bySql = addButton(QStringLiteral("btnLoadBySql"), QStringLiteral("Load by SQL"));
    QPushButton* asQuery = addButton(QStringLiteral("btnLoadAsQuery"), QStringLiteral("Load as query"));
    bar->addSeparator();
    QPushButton* reload = addButton(QStringLiteral("btnReloadAfterErr"), QStringLiteral("Reload after error"));

    // The placeholder is an example, never a statement: an empty box runs nothing.
    const auto runStatement = [&grid, w, sql](void (tamsel::VantrelGrid::*load)(const QString&, const QString&)) {
        // Both load buttons share these checks; the member pointer passed in decides which of the
        // grid's loads runs.
        const QString statement = sql->text().trimmed();
        if (statement.isEmpty()) {
            w->Tell(QStringLiteral("Type an SQL statement first."));
            sql->setFocus();
            return;
        }
        if (w->CurrentFile().isEmpty()) {
            w->Tell(QStringLiteral("Open a database first (File > Open an Access database...)."));
            return;
        }
        w->BeforeLoad();
        (grid.*load)(w->CurrentFile(), statement);
        w->AfterLoad(w->CurrentFile(), statement);
    };
    // The lambda captures runStatement by value because the local one is gone when AddBindingDemo
    // returns.
    QObject::connect(bySql, &QPushButton::clicked, &grid, [runStatement] { runStatement(&tamsel::VantrelGrid::LoadGridFromSQL); });
    QObject::connect(asQuery, &QPushButton::clicked, &grid, [runStatement] { runStatement(&tamsel::VantrelGrid::LoadGridByQuery); });
    // Enter goes through the button's own click, so both routes run the same checks and the same
    // load.
    QObject::connect(sql, &QLineEdit::returnPressed, bySql, &QPushButton::click);
    // AfterLoad is not called here, so the file and source labels keep their texts. Line breaks in
    // the error become spaces to fit the one-line status bar.
    QObject::connect(reload, &QPushButton::clicked, &grid, [&grid, w] {
        grid.LoadGridAfterErr();
        if (!grid.LastError().isEmpty())
            w->Tell(QStringLiteral("Reload failed: ") + grid.LastError().split(QLatin1Char('\n')).join(QLatin1Char(' ')));
    });
}

void LoadStartFile(DemoWindow& window, const QString& file, const QString& startTable)
{
    // With no file the window stays on the page it already shows, since BeforeLoad is not reached.
    if (file.isEmpty())
        return;
    // The sample opens on its table of every field class; other files on their first table.
    QString table = startTable;
    if (table.isEmpty())
        table = file == SampleDatabase() ? QStringLiteral("Orders") : firstTableOf(file);
    tamsel::VantrelGrid& grid = window.Grid();
    window.BeforeLoad();
    grid.LoadGridFromTable(file, table);
    window.AfterLoad(file, table, true);
}

void GrabTableChooser(tamsel::VantrelGrid& grid, const QString& file, const QString& imageFile)
{
    // frmTables is modal: the picture is taken from inside its loop, then it is cancelled.
    QTimer::singleShot(300, &grid, [imageFile] {
        // The cast gives null when no modal dialog is open; then no picture is saved and nothing
        // is closed.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->grab().save(imageFile);
            dialog->reject();
        }
    });
    // This blocks until the dialog closes, so the timer has to be set up before it.
    grid.GetNewTable(file);
}

} // namespace demo
