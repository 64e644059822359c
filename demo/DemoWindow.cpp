/*
 * The demo's main window, which switches between an empty-state page and the grid and keeps the
 * status bar in step with what is loaded. The constructor builds the pages, lets the demo parts
 * add their menus and bars, connects the signals and then restores saved settings; Start performs
 * the first load. Loads are bracketed by BeforeLoad and AfterLoad, sheet commands end in
 * AfterSheet, and both lead to showRecordCount, which also runs the timer that follows a load
 * still streaming. Closing the window saves its size, the last file and table, and the grid's
 * properties.
 */
#include "demo/DemoWindow.h"

#include "control/VantrelGrid.h"
#include "core/FilePropertyBag.h"
#include "demo/BindingDemo.h"
#include "demo/RecordBar.h"
#include "demo/SaveDemo.h"
#include "demo/SheetDemo.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/PostgresStorage.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>

namespace demo {

namespace {

// SaveSettings writes these keys and restoreSettings reads them, so renaming one loses the value
// users already have stored.
const QString kSizeKey = QStringLiteral("window/size");
const QString kFileKey = QStringLiteral("last/file");
const QString kTableKey = QStringLiteral("last/table");

QString gridSettingsFile(const QString& settingsFile)
{
    const QFileInfo info(settingsFile);
    // Only the last suffix is dropped: demo.ini gives demo-grid.json and a.b.ini gives
    // a.b-grid.json, both in the folder of the settings file.
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-grid.json"));
}

QString oneLine(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

QLabel* addStatusField(QStatusBar& bar, const char* name)
{
    auto* label = new QLabel(&bar);
    label->setObjectName(QLatin1String(name));
    label->setContentsMargins(6, 0, 6, 0);
    // Permanent widgets are not covered by showMessage, so the fields stay readable while Tell
    // shows a text.
    bar.addPermanentWidget(label);
    return label;
}

} // namespace

QString SourceName(const QString& source, bool full)
{
    const std::string text = source.toStdString();
    // A path gives its file name, or the whole path when full is set. For a server the flag has no
    // effect: the label and the tool tip both get the text without the password.
    if (!tamsel::data::isServerConnectionString(text))
        return full ? source : QFileInfo(source).fileName();
    try {
        return QString::fromStdString(tamsel::data::isPostgresUri(text)
                                          ? tamsel::data::uriWithoutPassword(text)
                                          : tamsel::data::parseConnectionString(text).text(false));
    } catch (const std::exception&) {
        // A string that cannot be parsed is not shown at all, because a password in it could not
        // be found and removed.
        return QStringLiteral("a database server");
    }
}

QString DefaultSettingsFile()
{
    // The QSettings object is built only to ask for the path of its file.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tamsel"), QStringLiteral("tamsel-demo"))
        .fileName();
}

DemoWindow::DemoWindow(DemoOptions options, QWidget* parent) : QMainWindow(parent), options_(std::move(options))
{
    setWindowTitle(QStringLiteral("Tamsel demo"));
    pages_ = new QStackedWidget(this);
    emptyState_ = new QLabel(QStringLiteral("<p style='font-size:large'>No database is open.</p>"
                                            "<p>Choose <b>File \u25B8 Open an Access database...</b> (Ctrl+O)<br>"
                                            "or <b>Sheet \u25B8 Unbound sheet</b> for a free sheet.</p>"),
                             pages_);
    emptyState_->setObjectName(QStringLiteral("emptyState"));
    emptyState_->setAlignment(Qt::AlignCenter);
    emptyState_->setTextFormat(Qt::RichText);
    grid_ = options_.hostServices ? new tamsel::VantrelGrid(options_.hostServices, pages_)
                                  : new tamsel::VantrelGrid(pages_);
    grid_->setObjectName(QStringLiteral("grid"));
    pages_->addWidget(emptyState_);
    pages_->addWidget(grid_);
    setCentralWidget(pages_);
    resize(900, 600);

    // The user may widen a column by its header border (and fit it with a double-click).
    grid_->SetAllowUserResizing(tamsel::GridResizeColumns);

    fileLabel_ = addStatusField(*statusBar(), "statusFile");
    sourceLabel_ = addStatusField(*statusBar(), "statusSource");
    recordsLabel_ = addStatusField(*statusBar(), "statusRecords");

    // The parts are added before the loops below, which find the Sheet menu and tool bar by title.
    // A changed title in the sheet demo would leave AfterSheet unconnected.
    AddBindingDemo(*this);
    showRecordPosition_ = AddRecordBar(*this, *grid_);
    AddSaveDemo(*this, *grid_);
    AddSheetDemo(*this, *grid_);
    // Whatever the Sheet entries do, they do it on the grid, which has to be in view.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
        if (menu->title() == QStringLiteral("&Sheet"))
            connect(menu, &QMenu::triggered, this, [this] { AfterSheet(); });
    for (QToolBar* bar : findChildren<QToolBar*>())
        if (bar->windowTitle() == QStringLiteral("Sheet"))
            connect(bar, &QToolBar::actionTriggered, this, [this] { AfterSheet(); });

    connect(grid_, &tamsel::VantrelGrid::ErrorPassed, this, [this](const QString& description) { Tell(oneLine(description)); });
    connect(grid_, &tamsel::VantrelGrid::RowColChange, this, [this] { showRecordCount(); });
    // showRecordCount alone starts and stops this timer, and each timeout calls it again.
    streamWatch_ = new QTimer(this);
    streamWatch_->setInterval(250);
    connect(streamWatch_, &QTimer::timeout, this, [this] { showRecordCount(); });

    // Comes after the grid and status bar exist, since it fills the one and may report through the
    // other. It passes options_ itself, so the start file and table it fills in are there when
    // Start runs.
    restoreSettings(options_);
    pages_->setCurrentWidget(emptyState_);
    fileLabel_->setText(QStringLiteral("No file"));
}

DemoWindow::~DemoWindow() = default;

void DemoWindow::restoreSettings(DemoOptions& options)
{
    if (options.settingsFile.isEmpty())
        return;
    const QSettings settings(options.settingsFile, QSettings::IniFormat);
    const QSize size = settings.value(kSizeKey).toSize();
    // A missing entry gives an invalid size, and the 900 by 600 set in the constructor stays.
    if (size.isValid())
        resize(size);
    if (options.startFile.isEmpty()) {
        const QString last = settings.value(kFileKey).toString();
        // A remembered file that is gone is skipped, and StartFile falls back to the sample. The
        // saved table is read only together with its file, so it is not applied to a start file
        // given in the options.
        if (!last.isEmpty() && QFileInfo(last).isFile()) {
            options.startFile = last;
            if (options.startTable.isEmpty())
                options.startTable = settings.value(kTableKey).toString();
        }
    }
    tamsel::FilePropertyBag bag(gridSettingsFile(options.settingsFile));
    try {
        if (bag.Load() && !grid_->ReadProperties(bag))
            Tell(QStringLiteral("The grid's saved settings were not all taken: ") + oneLine(grid_->LastError()));
    } catch (const std::exception& error) {
        // An unreadable settings file is reported but does not keep the window from opening.
        Tell(QString::fromUtf8(error.what()));
    }
}

QString DemoWindow::StartFile() const
{
    // The empty option overrides even a given or remembered file; LoadStartFile then returns at
    // once.
    if (options_.empty)
        return {};
    return options_.startFile.isEmpty() ? SampleDatabase() : options_.startFile;
}

void DemoWindow::Start()
{
    LoadStartFile(*this, StartFile(), options_.startTable);
}

void DemoWindow::BeforeLoad()
{
    pages_->setCurrentWidget(grid_);
}

void DemoWindow::AfterLoad(const QString& file, const QString& source, bool isTable)
{
    // What the load passed on is read before any other member call clears it.
    const QString passed = grid_->LastError();
    // The empty page comes back only when no file was loaded, the grid is unbound and the source
    // field is blank, so a table or sheet already in use stays in view. file_, source_ and table_
    // keep describing the last good load.
    if (!grid_->LoadOk()) {
        // The grid keeps what it showed; the status bar says why the load failed.
        if (file_.isEmpty() && !grid_->IsBoundGrid() && sourceLabel_->text().isEmpty())
            pages_->setCurrentWidget(emptyState_);
        Tell(QStringLiteral("Load failed: ") + oneLine(passed));
        return;
    }
    // The first screen shows every text whole; fitting a load still streaming would wait for
    // all of its records first, so its columns keep their widths (a double-click on a header
    // border fits one).
    if (grid_->RowsComplete())
        grid_->ResizeGridColumns();
    file_ = file;
    source_ = source;
    // An SQL statement is not kept as a table name. The next start then finds an empty table and
    // LoadStartFile picks one.
    table_ = isTable ? source : QString();
    pages_->setCurrentWidget(grid_);
    fileLabel_->setText(SourceName(file, false));
    fileLabel_->setToolTip(SourceName(file, true));
    sourceLabel_->setText(source);
    showRecordCount();
    // A fill that reported a problem still shows its records; the status bar says what it was.
    if (passed.isEmpty())
        Tell(QStringLiteral("Loaded %1 from %2").arg(source, SourceName(file, false)));
    else
        Tell(oneLine(passed));
}

void DemoWindow::AfterSheet()
{
    pages_->setCurrentWidget(grid_);
    // file_ stays, so it is still saved on closing. The label text also tells AfterLoad that a
    // sheet is in use if a later load fails.
    if (!grid_->IsBoundGrid()) {
        source_.clear();
        sourceLabel_->setText(QStringLiteral("Unbound sheet"));
    }
    showRecordCount();
}

void DemoWindow::Tell(const QString& message)
{
    statusBar()->showMessage(message);
}

void DemoWindow::showRecordCount()
{
    if (showRecordPosition_)
        showRecordPosition_();
    // The empty page has no count, and the timer need not run for it.
    if (pages_->currentWidget() != grid_) {
        recordsLabel_->clear();
        streamWatch_->stop();
        return;
    }
    if (grid_->IsBoundGrid()) {
        // Counted without waiting: while records still arrive, those the grid has so far.
        const bool complete = grid_->RowsComplete();
        // One row is the header: 101 rows give 100 records.
        const int records = (complete ? grid_->Rows() : grid_->RowsPresent()) - 1;
        if (!complete)
            recordsLabel_->setText(QStringLiteral("%1 records so far").arg(records));
        else
            recordsLabel_->setText(records == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(records));
        // An active timer is not started again, because start() would begin the 250 ms anew and
        // frequent cell changes could keep delaying the timeout.
        if (complete)
            streamWatch_->stop();
        else if (!streamWatch_->isActive())
            streamWatch_->start();
    } else {
        // The sheet's last row is its empty entry row.
        const int rows = std::max(0, grid_->Rows() - 2);
        // Header and entry row are both taken off, so 12 rows give 10; the lower bound keeps a
        // grid of fewer than two rows from showing a negative count.
        recordsLabel_->setText(rows == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(rows));
    }
}

void DemoWindow::SaveSettings() const
{
    if (options_.settingsFile.isEmpty())
        return;
    QSettings settings(options_.settingsFile, QSettings::IniFormat);
    settings.setValue(kSizeKey, size());
    // Only a file is remembered: a server's connection string may hold its password.
    if (QFileInfo(file_).isFile()) {
        // Both values come from the last load that succeeded. When there is no such file, the
        // entries of an earlier run stay in place.
        settings.setValue(kFileKey, file_);
        settings.setValue(kTableKey, table_);
    }
    settings.sync();
    tamsel::FilePropertyBag bag(gridSettingsFile(options_.settingsFile));
    grid_->WriteProperties(bag);
    try {
        bag.Save();
    } catch (const std::exception& error) {
        // The window is closing, so the failure goes to the log instead of the status bar and
        // closing carries on.
        qWarning("tamsel-demo: %s", error.what());
    }
}

void DemoWindow::closeEvent(QCloseEvent* event)
{
    // The destructor saves nothing, so settings are written only when the window receives a close
    // event or another caller asks for it.
    SaveSettings();
    QMainWindow::closeEvent(event);
}

} // namespace demo
