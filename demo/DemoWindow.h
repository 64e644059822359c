#pragma once
// The demo's main window: the grid, the menus and tool bars of the other demo parts, a status
// bar naming the file, the table or statement and the record count (or why the last load
// failed), an empty state that says what to do while nothing is loaded, and the window's size,
// last file and the grid's settings remembered between runs.

#include <QMainWindow>
#include <QTimer>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;

namespace tamsel {
class VantrelGrid;
namespace host {
class HostServices;
}
}

namespace demo {

struct DemoOptions {
    QString startFile;   // loaded at start; empty: the remembered file, else the sample
    QString startTable;  // of the start file; empty: the remembered one, the sample's Orders or the first
    bool empty = false;  // start with nothing loaded (the empty state)
    // Where the window's settings live (a QSettings ini file; the grid's own settings go into
    // a property bag file beside it); empty: nothing is read or written.
    QString settingsFile;
    // The grid's host services from its creation on (a ScriptedHost automates the demo);
    // empty: the desktop's.
    std::shared_ptr<tamsel::host::HostServices> hostServices;
};

// The settings file of a normal run: the user's configuration folder.
QString DefaultSettingsFile();

// How the window names a source: a file by its name (full: its path), a database server by
// its connection string without the password.
QString SourceName(const QString& source, bool full);

class DemoWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit DemoWindow(DemoOptions options, QWidget* parent = nullptr);
    ~DemoWindow() override;

    tamsel::VantrelGrid& Grid() const { return *grid_; }
    // The file the SQL bar's statements run on and the status bar names.
    QString CurrentFile() const { return file_; }

    // The file loaded at start: the one given, the remembered one or the sample (none when
    // the window starts empty).
    QString StartFile() const;
    // Loads the start file (after the window is shown, so the first screen fits the grid).
    void Start();

    // Before any load: the grid is in view, so that the load can give it the keyboard focus.
    void BeforeLoad();
    // After any load: the grid or the empty state, and the status bar, follow its outcome;
    // the columns are fitted to their texts. A table load's table is remembered with its file
    // for the next run.
    void AfterLoad(const QString& file, const QString& source, bool isTable = false);
    // The grid holds an unbound sheet now.
    void AfterSheet();
    // Shows a message in the status bar until the next one.
    void Tell(const QString& message);
    // Writes the window's size, the last file and table and the grid's settings.
    void SaveSettings() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showRecordCount();
    void restoreSettings(DemoOptions& options);

    DemoOptions options_;
    tamsel::VantrelGrid* grid_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLabel* emptyState_ = nullptr;
    QLabel* fileLabel_ = nullptr;
    QLabel* sourceLabel_ = nullptr;
    QLabel* recordsLabel_ = nullptr;
    QString file_;
    QString source_;
    QString table_;  // the last table loaded (empty after a statement)
    std::function<void()> showRecordPosition_;
    // Ticks while a load is still streaming its records, so the count follows them.
    QTimer* streamWatch_ = nullptr;
};

} // namespace demo
