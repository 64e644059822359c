#include "demo/BindingDemo.h"

#include "binding/TableListing.h"
#include "control/VantrelGrid.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace demo {

namespace {

// The file the SQL bar's statements run on: the last one opened.
struct CurrentFile {
    QString path;
    QLabel* label = nullptr;

    void set(const QString& file)
    {
        path = file;
        if (label)
            label->setText(file.isEmpty() ? QStringLiteral("No file") : QFileInfo(file).fileName());
    }
};

QString firstTableOf(const QString& file)
{
    try {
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
    for (const char* name : {"Sample.mdb", "Sample.sqlite"}) {
        const QString path = QStringLiteral(TAMSEL_SAMPLE_DIR "/") + QLatin1String(name);
        if (QFileInfo(path).isFile())
            return path;
    }
#endif
    return {};
}

void AddBindingDemo(QMainWindow& window, tamsel::VantrelGrid& grid, const QString& startFile,
                    const QString& startTable)
{
    auto current = std::make_shared<CurrentFile>();

    QMenu* fileMenu = window.menuBar()->addMenu(QStringLiteral("&File"));
    QAction* open = fileMenu->addAction(QStringLiteral("&Open..."));
    open->setShortcut(QKeySequence::Open);
    QObject::connect(open, &QAction::triggered, &grid, [&grid, current] {
        const QString file = grid.OpenNewFile();
        if (file.isEmpty())
            return;
        const QString table = grid.GetNewTable(file);
        if (table.isEmpty())
            return;
        grid.LoadGridFromTable(file, table);
        grid.ResizeGridColumns();
        current->set(file);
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
    current->label = new QLabel(bar);
    current->label->setObjectName(QStringLiteral("currentFile"));
    bar->addWidget(current->label);
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral(" SQL: "), bar));
    auto* sql = new QLineEdit(bar);
    sql->setObjectName(QStringLiteral("sqlStatement"));
    sql->setPlaceholderText(QStringLiteral("SELECT * FROM [Orders] WHERE Paid = 1"));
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

    const auto statement = [sql] { return sql->text().isEmpty() ? sql->placeholderText() : sql->text(); };
    QObject::connect(bySql, &QPushButton::clicked, &grid,
                     [&grid, current, statement] {
                         grid.LoadGridFromSQL(current->path, statement());
                         grid.ResizeGridColumns();
                     });
    QObject::connect(asQuery, &QPushButton::clicked, &grid,
                     [&grid, current, statement] {
                         grid.LoadGridByQuery(current->path, statement());
                         grid.ResizeGridColumns();
                     });
    QObject::connect(sql, &QLineEdit::returnPressed, bySql, &QPushButton::click);
    QObject::connect(reload, &QPushButton::clicked, &grid, [&grid] { grid.LoadGridAfterErr(); });

    current->set(startFile);
    if (startFile.isEmpty())
        return;
    // The sample opens on its table of every field class; other files on their first table.
    QString table = startTable;
    if (table.isEmpty())
        table = startFile == SampleDatabase() ? QStringLiteral("Orders") : firstTableOf(startFile);
    window.statusBar()->showMessage(QFileInfo(startFile).fileName() + QStringLiteral(" - ") + table);
    grid.LoadGridFromTable(startFile, table);
    // The first screen shows every text whole.
    grid.ResizeGridColumns();
}

void GrabTableChooser(tamsel::VantrelGrid& grid, const QString& file, const QString& imageFile)
{
    // frmTables is modal: the picture is taken from inside its loop, then it is cancelled.
    QTimer::singleShot(300, &grid, [imageFile] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->grab().save(imageFile);
            dialog->reject();
        }
    });
    grid.GetNewTable(file);
}

} // namespace demo
