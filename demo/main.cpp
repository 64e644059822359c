// Demo host application: a main window holding one grid control.
#include "control/VantrelGrid.h"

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
    options.process(app);

    QMainWindow window;
    window.setWindowTitle("Tamsel demo");
    auto* grid = new tamsel::VantrelGrid(&window);
    grid->setObjectName("grid");
    window.setCentralWidget(grid);
    window.resize(900, 600);
    window.show();

    if (options.isSet(screenshot)) {
        const QString file = options.value(screenshot);
        QTimer::singleShot(200, [&] {
            window.grab().save(file);
            app.quit();
        });
    }
    return app.exec();
}
