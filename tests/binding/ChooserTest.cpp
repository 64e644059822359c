// Choosing the file and the table: OpenNewFile's dialog and folder memory, GetNewTable and its
// frmTables dialog (listing, preselection, the pick rule, Cancel), CenterForm's rule.
#include "BindingFixtures.h"

#include "binding/FileChooser.h"
#include "binding/TableChooser.h"
#include "binding/TableListing.h"
#include "control/VantrelGrid.h"
#include "core/CenterForm.h"
#include "core/ControlParts.h"
#include "core/ProcessWide.h"
#include "platform/widgets/FileOpenDialog.h"
#include "support/FileRecords.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTimer>

namespace tamsel::binding {
namespace {

using testing::FixturePath;
using testing::MakeSqliteFile;
using testing::StrictHost;

// The line break here is \r\n, while the file-check messages in this file use a bare \n. The texts
// are compared whole, so the two kinds must stay as they are.
const QString kPickMessage = QStringLiteral("No tables selected,\r\nplease select one table to load.");

// Gives each test its own folder, database and grid on a strict host. A test queues a script for
// the coming dialog and then calls GetNewTable or OpenNewFile; the script acts on the dialog as a
// user would. What a script sees of the table chooser is copied into locals of the test, because
// that dialog is gone once GetNewTable has returned.
class ChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // These variables are shared by the whole process, so without the reset a folder or a pick
        // left by an earlier test would reach this one.
        ProcessChooserVariables() = {};
        file_ = FixturePath(dir_, "Shop.db");
        // The names are created in another order than the listing is expected to have, with the
        // view last, so a listing in creation order, or one that puts views after the tables, does
        // not match Alpha, beta_view, mid, zeta.
        MakeSqliteFile(file_, {"CREATE TABLE zeta (id INTEGER, name TEXT)",
                               "CREATE TABLE Alpha (id INTEGER, name TEXT)",
                               "CREATE TABLE mid (id INTEGER)",
                               "CREATE VIEW beta_view AS SELECT id FROM Alpha"});
    }

    // Queues the script for the next dialog, then runs GetNewTable on file_; a test turns to
    // another database by assigning file_ first. The script is captured by reference, which holds
    // as long as the dialog runs within that call.
    QString chooseWith(const std::function<void(TableChooser&)>& script)
    {
        host_->QueueDialog([&](QDialog& dialog) {
            auto* chooser = dynamic_cast<TableChooser*>(&dialog);
            // A failed assertion leaves this lambda only: the script is not run on a dialog of
            // another type, and the test goes on after GetNewTable.
            ASSERT_NE(chooser, nullptr);
            script(*chooser);
        });
        return GetNewTable(grid_.Parts(), file_);
    }

    QTemporaryDir dir_;
    QString file_;
    // The order of these members matters: grid_ is built from host_, and state_ refers into grid_.
    // As dir_ comes first, the folder is removed after the grid is gone.
    std::shared_ptr<host::ScriptedHost> host_ = StrictHost();
    VantrelGrid grid_{host_};
    ControlState& state_ = grid_.Parts().state;
};

// Reads the entries in row order without sorting them, so that a comparison also checks the order
// on screen.
QStringList listed(const TableChooser& chooser)
{
    QStringList names;
    for (int i = 0; i < chooser.TableList()->count(); ++i)
        names << chooser.TableList()->item(i)->text();
    return names;
}

TEST_F(ChooserTest, ListsTablesAndViewsAlphabeticallyWithTheFirstPreselectedSoOkPicksIt)
{
    const QStringList expected{"Alpha", "beta_view", "mid", "zeta"};
    EXPECT_EQ(ListTablesAndViews(file_), expected);

    QStringList shown;
    QString choiceBeforeOk;
    // The script selects nothing before it clicks OK, so the pick can only come from the
    // preselected row 0.
    const QString picked = chooseWith([&](TableChooser& chooser) {
        shown = listed(chooser);
        EXPECT_EQ(chooser.TableList()->currentRow(), 0);
        EXPECT_EQ(chooser.FileNameLabel()->text(), file_);
        choiceBeforeOk = chooser.ChoiceLabel()->text();
        chooser.OkButton()->click();
    });
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(choiceBeforeOk, "Alpha");
    EXPECT_EQ(picked, "Alpha");
    EXPECT_TRUE(ProcessChooserVariables().TableChosen);
    EXPECT_EQ(ProcessChooserVariables().ChooserDataFile, file_);
    // GetNewTable sets this after a successful pick too, not just after a failed file check.
    EXPECT_TRUE(state_.QuietReload);
    EXPECT_EQ(host_->DialogsShown(), QStringList{"frmTables"});
    EXPECT_TRUE(host_->Messages().empty());
    EXPECT_EQ(host_->CurrentScreenPointer(), host::ScreenPointer::Default);
}

TEST_F(ChooserTest, SavedQueriesAreMarkedApartFromTablesAndPickedByTheirBareName)
{
    QString picked = chooseWith([&](TableChooser& chooser) {
        QListWidget& list = *chooser.TableList();
        for (int i = 0; i < list.count(); ++i) {
            const QListWidgetItem& item = *list.item(i);
            SCOPED_TRACE(item.text().toStdString());
            // The mark is carried by font, tool tip and icon, while the item's text stays the bare
            // name. A mark put into the text would end up in the picked name and make it useless
            // for a load.
            const bool query = item.text() == "beta_view";
            EXPECT_EQ(item.font().italic(), query);
            EXPECT_EQ(item.toolTip(), query ? "Saved query" : "");
            EXPECT_EQ(!item.icon().isNull(), query);
        }
        // Row 1 is beta_view in the sorted listing, after Alpha in row 0.
        list.setCurrentRow(1);
        chooser.OkButton()->click();
    });
    EXPECT_EQ(picked, "beta_view");
}

TEST_F(ChooserTest, ClickAndDoubleClickShowTheEntryAndDoubleClickPicksIt)
{
    const QString picked = chooseWith([](TableChooser& chooser) {
        QListWidget& list = *chooser.TableList();
        // Selecting a row in code does not send itemClicked, so the test emits that signal itself.
        // Rows 2 and 3 are mid and zeta.
        list.setCurrentRow(2);
        emit list.itemClicked(list.item(2));
        EXPECT_EQ(chooser.ChoiceLabel()->text(), "mid");
        EXPECT_TRUE(chooser.isVisible());
        list.setCurrentRow(3);
        emit list.itemDoubleClicked(list.item(3));
        // The double click has to close the dialog by itself; no button is clicked in this script.
        EXPECT_FALSE(chooser.isVisible());
    });
    EXPECT_EQ(picked, "zeta");
}

TEST_F(ChooserTest, CancelAndTheCloseBoxReturnEmptyAndEachCallGetsAFreshDialog)
{
    // A QPointer turns null when its object is destroyed, so it can be asked about the dialog
    // after the call without touching freed memory.
    QPointer<TableChooser> first;
    EXPECT_EQ(chooseWith([&](TableChooser& chooser) {
                  first = &chooser;
                  chooser.CancelButton()->click();
              }),
              QString());
    EXPECT_TRUE(first.isNull());  // released when GetNewTable returned
    EXPECT_FALSE(ProcessChooserVariables().TableChosen);

    // An earlier pick is not returned again by a later dialog closed with its close box.
    EXPECT_EQ(chooseWith([](TableChooser& chooser) { chooser.OkButton()->click(); }), "Alpha");
    EXPECT_EQ(chooseWith([](TableChooser& chooser) { chooser.close(); }), QString());
}

TEST_F(ChooserTest, AnEmptyPickWarnsKeepsTheDialogOpenAndFocusesTheList)
{
    const QString empty = FixturePath(dir_, "Empty.db");
    MakeSqliteFile(empty, {"PRAGMA user_version = 1"});
    file_ = empty;

    host_->QueueAnswer(host::MessageAnswer::Ok);  // the listing's own failure: nothing to list
    host_->QueueAnswer(host::MessageAnswer::Ok);  // the pick rule
    bool stayedOpen = false;
    bool listFocused = false;
    const QString picked = chooseWith([&](TableChooser& chooser) {
        EXPECT_EQ(chooser.TableList()->count(), 0);
        chooser.activateWindow();
        chooser.OkButton()->click();
        // Both observations are taken before Cancel is clicked, since that click closes the dialog
        // and would change the answers.
        stayedOpen = chooser.isVisible();
        listFocused = chooser.focusWidget() == chooser.TableList();
        chooser.CancelButton()->click();
    });
    EXPECT_EQ(picked, QString());
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(listFocused);
    // This one is an assertion because the lines below index the messages; with fewer than two
    // they would read past the end.
    ASSERT_EQ(host_->Messages().size(), 2u);
    // The two boxes are told apart by their titles: the listing's failure carries the
    // application's display name, the pick rule its own title.
    EXPECT_EQ(host_->Messages()[0].title, QApplication::applicationDisplayName());
    EXPECT_EQ(host_->Messages()[0].icon, host::MessageIcon::Exclamation);
    const host::MessageBoxRequest pickWarning{kPickMessage, "Table selection...", host::MessageIcon::Exclamation,
                                              host::MessageButtons::Ok};
    EXPECT_EQ(host_->Messages()[1], pickWarning);
}

TEST_F(ChooserTest, AMissingOrEmptyFileNameWarnsBeforeAnyDialogAndSetsQuietReload)
{
    struct Case {
        QString file;
        QString message;
    };
    const Case cases[] = {
        {QString(), "No database file was given."},
        {FixturePath(dir_, "Nowhere.mdb"), "The MDB file not found.\nPlease verify the correct file name was given."},
    };
    for (const auto& c : cases) {
        // Cleared in each round, so that the value set by the round before cannot satisfy the
        // check below.
        state_.QuietReload = false;
        host_->ClearMessages();
        host_->QueueAnswer(host::MessageAnswer::Ok);
        EXPECT_EQ(GetNewTable(grid_.Parts(), c.file), QString());
        EXPECT_TRUE(state_.QuietReload);
        ASSERT_EQ(host_->Messages().size(), 1u);
        const host::MessageBoxRequest expected{c.message, "Vantrel_Grid", host::MessageIcon::Exclamation,
                                               host::MessageButtons::Ok};
        EXPECT_EQ(host_->Messages()[0], expected);
    }
    // No dialog was queued in either round, and none may have been shown.
    EXPECT_TRUE(host_->DialogsShown().isEmpty());
}

TEST_F(ChooserTest, TheDialogIsLaidOutInTwipsAndCentredOnTheScreen)
{
    chooseWith([&](TableChooser& chooser) {
        EXPECT_EQ(chooser.objectName(), "frmTables");
        EXPECT_EQ(chooser.windowTitle(), "Data Tables...");
        EXPECT_EQ(chooser.size(), QSize(361, 208));  // 5415 x 3120 twips at 15 twips a pixel
        EXPECT_FALSE(chooser.windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(chooser.windowFlags() & Qt::WindowMaximizeButtonHint);
        struct Expected {
            const char* name;
            QRect pixels;
        };
        // The expected rectangles are in pixels, at 15 twips each: Label2 at x 24 and width 73
        // stands for 360 and 1095 twips.
        const Expected children[] = {
            {"Label2", {24, 8, 73, 17}},       {"Label1", {24, 56, 113, 17}},
            {"LstTables", {24, 72, 145, 121}}, {"Label3", {184, 56, 105, 17}},
            {"lblChoice", {184, 75, 153, 21}}, {"btnOK", {200, 172, 65, 21}},
            {"btnCancel", {272, 172, 65, 21}},
        };
        for (const auto& child : children) {
            auto* widget = chooser.findChild<QWidget*>(child.name);
            ASSERT_NE(widget, nullptr) << child.name;
            EXPECT_EQ(widget->geometry(), child.pixels) << child.name;
        }
        // Only the position of this label is compared, not its size.
        EXPECT_EQ(chooser.FileNameLabel()->pos(), QPoint(24, 27));
        EXPECT_EQ(chooser.findChild<QLabel*>("Label2")->text(), "File name:");
        EXPECT_EQ(chooser.findChild<QLabel*>("Label1")->text(), "Available tables:");
        EXPECT_EQ(chooser.findChild<QLabel*>("Label3")->text(), "Selected table:");
        EXPECT_EQ(chooser.findChild<QLabel*>("Label3")->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        EXPECT_EQ(chooser.OkButton()->text(), "OK");
        EXPECT_EQ(chooser.OkButton()->layoutDirection(), Qt::RightToLeft);
        EXPECT_EQ(chooser.CancelButton()->text(), "Cancel");
        EXPECT_EQ(chooser.ChoiceLabel()->alignment(), Qt::AlignCenter);

        const QSize screen = host_->ScreenSizePixels();
        // The rule works in twips, so both sizes are multiplied by 15 and the result is divided by
        // 15 again; dividing a QPoint rounds to the nearest pixel. The frame's size is used, with
        // title bar and borders, not the client size checked above.
        const QPoint expected =
            CenteredFormPosition(QSizeF(screen * 15), QSizeF(chooser.frameGeometry().size() * 15)) / 15;
        EXPECT_EQ(chooser.pos(), expected);
        chooser.CancelButton()->click();
    });
}

TEST_F(ChooserTest, AJetFileListsItsTablesAndSelectQueriesButNoSystemTablesOrActionQueries)
{
    // A copy: the chooser's connection opens the file for writing.
    const QString file = tamsel::testing::CopyOfAccessFixture(dir_, "queryTestV2000.mdb");
    if (file.isEmpty())
        GTEST_SKIP() << "The shared Jet 4 fixtures are not here: " << TAMSEL_SHARED_FIXTURES;
    const QStringList names = ListTablesAndViews(file);
    for (const char* present : {"Table1", "Table2", "Table3", "SelectQuery"})
        EXPECT_TRUE(names.contains(present)) << present << " in " << names.join(", ").toStdString();
    for (const char* absent : {"UpdateQuery", "AppendQuery", "DeleteQuery", "MakeTableQuery", "DataDefinitionQuery"})
        EXPECT_FALSE(names.contains(absent)) << absent;
    // Jet's own system tables have names that begin with MSys.
    for (const QString& name : names)
        EXPECT_FALSE(name.startsWith("MSys")) << name.toStdString();
    // Sorting a copy without regard to case checks the order without fixing the fixture's full
    // list of names here.
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(names, sorted);

    file_ = file;
    EXPECT_EQ(chooseWith([](TableChooser& chooser) { chooser.OkButton()->click(); }), names.first());
}

TEST(CenterFormRule, RoundsTheFreeSpaceThenHalvesTowardZero)
{
    struct Case {
        QSizeF screen, form;
        QPoint expected;
    };
    // The first case leaves 15360 - 5700 = 9660, half of which is 4830. The third leaves -901 and
    // -3, whose halves -450.5 and -1.5 become -450 and -1. In the last, 1001.5 is rounded to 1002
    // before halving and gives 501; halving first would give 500.75 and be cut to 500.
    const Case cases[] = {
        {{15360, 11520}, {5700, 3495}, {4830, 4012}},   // 8025 / 2 cut from 4012.5
        {{15360, 11520}, {15360, 11520}, {0, 0}},
        {{9000, 6000}, {9901, 6003}, {-450, -1}},       // larger than the screen: negative, cut toward zero
        {{1000.5, 1001.5}, {0, 0}, {500, 501}},         // nearest with halves to even: 1000, 1002
    };
    for (const auto& c : cases)
        EXPECT_EQ(CenteredFormPosition(c.screen, c.form), c.expected) << c.screen.width() << "x" << c.form.width();
}

// ---- OpenNewFile ----------------------------------------------------------------------------

// The names the dialog lists, once its file system model has read the folder.
QStringList namesShown(QFileDialog& dialog)
{
    // Both objects are children of Qt's own widget dialog. Where one is not found the function
    // returns an empty list instead of using a null pointer.
    auto* view = dialog.findChild<QListView*>("listView");
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!view || !model)
        return {};
    // QFileSystemModel reads a folder in the background and reports it with directoryLoaded. The
    // timer ends the wait after two seconds if that signal came before the connection was made, or
    // never comes.
    QEventLoop loop;
    QObject::connect(model, &QFileSystemModel::directoryLoaded, &loop, &QEventLoop::quit);
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    QApplication::processEvents();
    QStringList names;
    // The rows are read through the view's own model, because rootIndex belongs to that model and
    // an index must not be handed to another one.
    QAbstractItemModel* shown = view->model();
    for (int i = 0; i < shown->rowCount(view->rootIndex()); ++i)
        names << shown->index(i, 0, view->rootIndex()).data().toString();
    // Sorted by name, so the test does not depend on the order the dialog shows.
    names.sort();
    return names;
}

TEST_F(ChooserTest, OpenNewFilePicksAFileRemembersItsFolderAndFiltersMdbInAnyCase)
{
    const QString folder = dir_.path() + "/Data Files";
    ASSERT_TRUE(QDir().mkpath(folder));
    // One name in each case of the extension and one file the filter must hide.
    for (const char* name : {"Sales.mdb", "OLD.MDB", "notes.txt"}) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The remembered folder is kept with its trailing separator, the same form that is expected
    // back after the pick.
    ProcessChooserVariables().LastOpenFolder = folder + "/";

    QStringList shown;
    host_->QueueDialog([&](QDialog& dialog) {
        auto& files = dynamic_cast<QFileDialog&>(dialog);
        EXPECT_EQ(files.windowTitle(), "Open Access Database File...");
        EXPECT_EQ(files.nameFilters(), QStringList{"Microsoft Access Database (*.mdb)"});
        EXPECT_EQ(files.fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(files.directory().absolutePath(), folder);
        files.selectFile(folder + "/Sales.mdb");
        fprintf(stderr, "DEBUG early selected %s\n", qPrintable(files.selectedFiles().join(",")));
        shown = namesShown(files);
        fprintf(stderr, "DEBUG selected %s visible %d\n", qPrintable(files.selectedFiles().join(",")), files.isVisible());
        dialog.accept();  // QFileDialog::accept, through the public QDialog slot
        fprintf(stderr, "DEBUG after accept visible %d result %d\n", files.isVisible(), files.result());
    });
    EXPECT_EQ(OpenNewFile(grid_.Parts()), folder + "/Sales.mdb");
    EXPECT_EQ(shown, (QStringList{"OLD.MDB", "Sales.mdb"}));
    // The picked path is split in two: the bare name goes to the control's state, and the rest,
    // with its separator, to the process-wide folder.
    EXPECT_EQ(state_.OpenedFileName, "Sales.mdb");
    EXPECT_EQ(ProcessChooserVariables().LastOpenFolder, folder + "/");

    // The next dialog starts there; a cancel returns empty and leaves a lone separator, so the
    // dialog after it starts in its default folder.
    host_->QueueDialog([&](QDialog& dialog) {
        EXPECT_EQ(dynamic_cast<QFileDialog&>(dialog).directory().absolutePath(), folder);
        dialog.reject();
    });
    EXPECT_EQ(OpenNewFile(grid_.Parts()), QString());
    EXPECT_EQ(ProcessChooserVariables().LastOpenFolder, "/");

    host_->QueueDialog([&](QDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(OpenNewFile(grid_.Parts()), QString());
    EXPECT_EQ(grid_.Parts().cmnDlg->InitDir(), QString());  // no folder: the dialog's default
    EXPECT_TRUE(host_->Messages().empty());
}

TEST_F(ChooserTest, OpenNewFileKeepsAFolderNamedLikeTheFile)
{
    // The path becomes .../Sales.mdb/Sales.mdb. Removing the file name wherever it occurs would
    // take the folder's name away too; only the last part may go.
    const QString folder = dir_.path() + "/Sales.mdb";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + "/Sales.mdb");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    host_->QueueDialog([&](QDialog& dialog) {
        auto& files = dynamic_cast<QFileDialog&>(dialog);
        // SetUp has cleared the remembered folder, so the script moves the dialog to the folder
        // itself.
        files.setDirectory(folder);
        files.selectFile(folder + "/Sales.mdb");
        dialog.accept();  // QFileDialog::accept, through the public QDialog slot
    });
    EXPECT_EQ(OpenNewFile(grid_.Parts()), folder + "/Sales.mdb");
    EXPECT_EQ(ProcessChooserVariables().LastOpenFolder, folder + "/");
}

} // namespace
} // namespace tamsel::binding
