// Demo host application: a main window holding one grid control.
#include "control/VantrelGrid.h"
#include "demo/BindingDemo.h"
#include "demo/DemoWindow.h"
#include "demo/SaveDemo.h"
#include "demo/SheetDemo.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

// Parses the options, shows the window and loads the start file. The picture modes do their work
// in single-shot timers, so that it happens once the event loop is running and the window has had
// time to paint, and then quit the program.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    QCommandLineOption screenshot("screenshot",
                                  "Write a screenshot of the window to <file> and quit (nothing remembered is read "
                                  "or written).",
                                  "file");
    options.addOption(screenshot);
    QCommandLineOption database("database", "Open <file> at start instead of the last file or the sample database.", "file");
    QCommandLineOption table("table", "Load <name> of the start file (default: its first table or view).", "name");
    QCommandLineOption empty("empty", "Start with nothing loaded.");
    QCommandLineOption tablesShot("tables-screenshot", "Write a picture of frmTables for the start file to <file> and quit.", "file");
    options.addOption(database);
    options.addOption(table);
    options.addOption(empty);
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
    // Has to follow the addOption calls: process ends the program on an option it does not know,
    // and also after printing the help.
    options.process(app);

    // A picture is of the given start, never of what an earlier run remembered.
    const bool picture = options.isSet(screenshot) || options.isSet(tablesShot) || options.isSet(saveShot) ||
                         options.isSet(sortShot);
    demo::DemoOptions start;
    start.startFile = options.value(database);
    start.startTable = options.value(table);
    // An unbound start counts as empty too, so no database is loaded just to be replaced by the
    // sheet.
    start.empty = options.isSet(empty) || options.isSet(unbound);
    start.settingsFile = picture ? QString() : demo::DefaultSettingsFile();
    demo::DemoWindow window(start);
    tamsel::VantrelGrid* grid = &window.Grid();
    window.show();
    window.Start();
    // StartFile is empty when the window starts empty, yet the table chooser and sort menu
    // pictures still need a database: --empty with --tables-screenshot uses the sample.
    const QString startFile = window.StartFile().isEmpty() ? demo::SampleDatabase() : window.StartFile();

    if (options.isSet(saveShot)) {
        // GrabSaveDialog returns only after its dialog has closed, so quit cannot cut the picture
        // short. The locals captured by reference live until exec returns.
        QTimer::singleShot(100, [&] {
            demo::GrabSaveDialog(*grid, options.value(saveShot));
            app.quit();
        });
    }
    if (options.isSet(unbound)) {
        demo::ShowSampleSheet(*grid);
        // ShowSampleSheet knows only the grid, so the window has to be told separately that a
        // sheet has replaced its records.
        window.AfterSheet();
    }
    if (options.isSet(sortShot)) {
        QTimer::singleShot(200, [&] {
            // A load is framed by BeforeLoad and AfterLoad, which bring the grid into view and
            // then make the status bar follow the outcome. Leaving isTable false marks this as a
            // statement, so no table is remembered for it.
            window.BeforeLoad();
            grid->LoadGridByQuery(startFile, QStringLiteral("SELECT * FROM [Orders]"));
            window.AfterLoad(startFile, QStringLiteral("SELECT * FROM [Orders]"));
            // Column 2 is the second data column, as column 0 holds the record markers.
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
