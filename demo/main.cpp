// Demo host application: a main window holding one grid control.
#include "control/VantrelGrid.h"
#include "demo/BindingDemo.h"
#include "demo/RecordBar.h"
#include "demo/SaveDemo.h"
#include "demo/SheetDemo.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    QCommandLineOption screenshot("screenshot", "Write a screenshot of the window to <file> and quit.", "file");
    options.addOption(screenshot);
    QCommandLineOption database("database", "Open <file> at start instead of the sample database.", "file");
    QCommandLineOption table("table", "Load <name> of the start file (default: its first table or view).", "name");
    QCommandLineOption tablesShot("tables-screenshot", "Write a picture of frmTables for the start file to <file> and quit.", "file");
    options.addOption(database);
    options.addOption(table);
    options.addOption(tablesShot);
    QCommandLineOption saveShot("save-screenshot", "Write a picture of the save dialog over a small sheet to <file> and quit.", "file");
    options.addOption(saveShot);
    QCommandLineOption unbound("unbound", "Start with the unbound sample sheet instead of the database.");
    QCommandLineOption sortShot("sort-menu-screenshot",
                                "Load the start file as a sortable query, open the header sort menu, write a picture "
                                "of the window with it to <file> and quit.",
                                "file");
    options.addOption(unbound);
    options.addOption(sortShot);
    options.process(app);

    QMainWindow window;
    window.setWindowTitle("Tamsel demo");
    auto* grid = new tamsel::VantrelGrid(&window);
    grid->setObjectName("grid");
    window.setCentralWidget(grid);
    window.resize(900, 600);
    window.show();
    const QString startFile = options.isSet(database) ? options.value(database) : demo::SampleDatabase();
    demo::AddBindingDemo(window, *grid, startFile, options.value(table));
    demo::AddRecordBar(window, *grid);
    demo::AddSaveDemo(window, *grid);
    if (options.isSet(saveShot)) {
        QTimer::singleShot(100, [&] {
            demo::GrabSaveDialog(*grid, options.value(saveShot));
            app.quit();
        });
    }
    demo::AddSheetDemo(window, *grid);
    if (options.isSet(unbound))
        demo::ShowSampleSheet(*grid);
    if (options.isSet(sortShot)) {
        QTimer::singleShot(200, [&] {
            grid->LoadGridByQuery(startFile, QStringLiteral("SELECT * FROM [Orders]"));
            grid->ResizeGridColumns();
            demo::GrabSortMenu(window, *grid, 2, options.value(sortShot));
            app.quit();
        });
    }
    if (options.isSet(tablesShot)) {
        QTimer::singleShot(100, [&] {
            demo::GrabTableChooser(*grid, startFile, options.value(tablesShot));
            app.quit();
        });
    }

    if (options.isSet(screenshot)) {
        const QString file = options.value(screenshot);
        QTimer::singleShot(200, [&] {
            window.grab().save(file);
            app.quit();
        });
    }
    return app.exec();
}
