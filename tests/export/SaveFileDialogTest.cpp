// frmSaveFile driven as a user does (QTest keys and clicks, message boxes answered by the
// scripted host): its controls at their twip positions, the name checks with their exact texts
// and titles, the variables it hands over, the replace question with the backup file on disk,
// the folder path's shortening and the drive list. Saves a screenshot under the build folder.
#include "SaveFixtures.h"

#include "export/SaveGrid.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QTreeView>

#include <cmath>

namespace tamsel {
namespace {

using testing::EntriesBelow;
using testing::Q;
using testing::StrictHost;

// Twips at 15 per pixel, to the nearest pixel.
QRect Twips(int left, int top, int width, int height)
{
    // Each value is rounded by itself, and lround matters where the twips do not divide by 15:
    // Label2's left of 1448 gives 96.53, so 97, where a plain cast would give 96.
    const auto px = [](int twips) { return static_cast<int>(std::lround(twips / 15.0)); };
    return {px(left), px(top), px(width), px(height)};
}

// Returns nothing because ASSERT_TRUE needs a void function. A failed open ends only this helper,
// not the test that called it. The bytes are on disk on return, since the QFile closes as it
// leaves scope.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so the comparisons with non-empty contents below
// also fail when the file is missing.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets its own fixture, hence a fresh host and an empty folder. What
// ProcessSaveVariables() returns is shared by the whole process and outlives the fixture, so a
// test must not count on its starting values.
struct DialogTest : ::testing::Test {
    std::shared_ptr<host::ScriptedHost> host = StrictHost();
    test::TempFolder out;
    QString Out() const { return Q(out.path()); }

    // A shown dialog on the folder, with the two names typed in.
    std::unique_ptr<SaveFileDialog> Open(const QString& fileName, const QString& table, bool html = false,
                                         const QStringList& volumes = {"/"})
    {
        // The dialog has no parent and belongs to the caller. It is given the fixture's host,
        // which outlives it because tests hold the dialog in a local variable.
        auto dialog = std::make_unique<SaveFileDialog>(*host, nullptr, volumes);
        dialog->show();
        // A new dialog stands on the process's current folder, so it is moved to the test's own
        // folder before OK can look for or rename a file.
        dialog->SetFolderPath(Out());
        // Typing an empty string sends no keys and leaves the box empty, which is how the
        // missing-name cases are made.
        QTest::keyClicks(dialog->txtFileName(), fileName);
        QTest::keyClicks(dialog->txtTableName(), table);
        if (html)
            QTest::mouseClick(dialog->Option2(), Qt::LeftButton);
        return dialog;
    }
    // Checks all messages since the last clearing, then forgets them, so that a loop can call it
    // once per round. Anything else about a message, such as its buttons, has to be read before
    // this call. An empty list asserts that no box was shown.
    void ExpectOrbane(const QStringList& texts)
    {
        EXPECT_EQ(host->MessageTexts(), texts);
        for (const auto& message : host->Messages()) {
            EXPECT_EQ(message.title, "Orbane Grid");
            EXPECT_EQ(message.icon, host::MessageIcon::Exclamation);
        }
        host->ClearMessages();
    }
};

TEST_F(DialogTest, ItsControlsStandAtTheirPlacesWithTheirCaptionsAndItStartsUnconfirmed)
{
    // Set to true first, since the flag may already be false and the check after show() would then
    // prove nothing.
    ProcessSaveVariables().SaveConfirmed = true;
    SaveFileDialog dialog(*host, nullptr, {"/"});
    dialog.show();
    EXPECT_FALSE(ProcessSaveVariables().SaveConfirmed) << "reset when the dialog loads";
    EXPECT_EQ(dialog.objectName(), "frmSaveFile");
    EXPECT_EQ(dialog.windowTitle(), "Save MDB file...");
    EXPECT_EQ(dialog.size(), Twips(0, 0, 5790, 4800).size());
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());

    // Places are relative to the parent widget, so those of Option1 and Option2 count from Frame1.
    // A null caption skips the text check, while "" demands an empty text.
    const struct {
        const char* name;
        QRect place;
        const char* caption;
    } controls[] = {
        {"Label2", Twips(1448, 120, 2895, 255), "Save data as (*.MDB) or (*.HTM)"},
        {"Label1", Twips(1530, 180, 2880, 255), ""},
        {"Label5", Twips(360, 600, 615, 285), "Drive:"},
        {"Drive1", Twips(960, 600, 2535, 315), nullptr},
        {"Label6", Twips(360, 960, 615, 285), "Folder:"},
        {"Dir1", Twips(960, 960, 4575, 1665), nullptr},
        {"Label7", Twips(480, 2760, 855, 285), "File Path:"},
        {"Label4", Twips(360, 3240, 855, 285), "File name:"},
        {"txtFileName", Twips(1440, 3240, 2175, 285), ""},
        {"Label3", Twips(240, 3720, 1095, 285), "Table name:"},
        {"txtTableName", Twips(1440, 3720, 2175, 285), ""},
        {"Frame1", Twips(3720, 3000, 1815, 1110), "File Type"},
        {"Option1", Twips(120, 345, 1575, 255), "Save As MDB"},
        {"Option2", Twips(120, 705, 1575, 255), "Save As HTML"},
        {"cmdOk", Twips(3480, 4260, 975, 315), "OK"},
        {"cmdCancel", Twips(4560, 4260, 975, 315), "Cancel"},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        // The search goes through all descendants, so it also finds the option buttons nested in
        // the frame.
        auto* widget = dialog.findChild<QWidget*>(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.place);
        if (!c.caption)
            continue;
        QString caption;
        if (auto* label = qobject_cast<QLabel*>(widget))
            caption = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            caption = button->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            caption = edit->text();
        else if (auto* frame = qobject_cast<QGroupBox*>(widget))
            caption = frame->title();
        EXPECT_EQ(caption, c.caption);
    }
    EXPECT_EQ(dialog.Option1()->parentWidget(), dialog.Frame1());
    EXPECT_TRUE(dialog.Option1()->isChecked());
    EXPECT_FALSE(dialog.Option2()->isChecked());
    EXPECT_EQ(dialog.Label2()->alignment(), Qt::AlignCenter);
    // Only the corner is checked, at pixel (96, 184). The label's width is held against the folder
    // list's in the long-path test.
    EXPECT_EQ(dialog.lblFolder()->pos(), Twips(1440, 2760, 0, 0).topLeft());
    // The folder list starts at the process's current folder, its path shown.
    EXPECT_EQ(dialog.FolderPath(), QDir::currentPath());
    // Both forms are accepted because the length of the current folder's path depends on where the
    // tests run.
    EXPECT_TRUE(dialog.lblFolder()->text() == QDir::currentPath() || dialog.lblFolder()->text().startsWith("/.../"));
    // A single root: the drive list hides itself.
    EXPECT_FALSE(dialog.Drive1()->isVisible());

    dialog.SetFolderPath(Out());
    QTest::keyClicks(dialog.txtFileName(), "report");
    QTest::keyClicks(dialog.txtTableName(), "Sales");
    EXPECT_TRUE(dialog.grab().save(QDir(QStringLiteral(TAMSEL_BINARY_DIR)).filePath("save-dialog.png")));
}

// The file name is judged by the part before its first dot, so ".mdb" counts as empty. That part
// of "../report" is empty too, yet the slash message is expected, so the slash check has to win
// over the empty-name check.
TEST_F(DialogTest, BothNamesAreCheckedAndTheDialogStaysOpen)
{
    const struct {
        const char* name;
        QString fileName;
        QString table;
        QString message;
    } cases[] = {
        {"no file name", "", "Sales", "You must edit File Name."},
        {"no table name", "report", "", "You must edit Table Name."},
        {"nothing before the first dot", ".mdb", "Sales", "You must edit File Name."},
        {"a folder in the file name", "../report", "Sales", kSlashInFileNameMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = Open(c.fileName, c.table);
        // The answer must be queued before the click, because the box opens and is answered while
        // mouseClick is still running.
        host->QueueAnswer(host::MessageAnswer::Ok);
        QTest::mouseClick(dialog->cmdOk(), Qt::LeftButton);
        ASSERT_EQ(host->Messages().size(), 1u);
        EXPECT_EQ(host->Messages()[0].buttons, host::MessageButtons::Ok);
        ExpectOrbane({c.message});
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(ProcessSaveVariables().SaveConfirmed);
    }
    EXPECT_EQ(EntriesBelow(Out()), QStringList{});
}

// The base name ends at the first dot and the chosen type alone sets the extension:
// "report.2010.mdb" becomes "report.mdb", or "report.htm" with the HTML option. A name without a
// dot is kept whole, spaces included. The folder holds none of these targets, so no replace
// question comes up.
TEST_F(DialogTest, OkHandsOverTheBaseNameFolderTypeAndTarget)
{
    const struct {
        QString fileName;
        bool html;
        const char* target;
        int type;
    } cases[] = {
        {"report.2010.mdb", false, "report.mdb", 0},
        {"report.2010.mdb", true, "report.htm", 1},
        {"Sales 2024", false, "Sales 2024.mdb", 0},
    };
    for (const auto& c : cases) {
        auto dialog = Open(c.fileName, "Orders", c.html);
        QTest::mouseClick(dialog->cmdOk(), Qt::LeftButton);
        ExpectOrbane({});
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        const SaveVariables& save = ProcessSaveVariables();
        EXPECT_TRUE(save.SaveConfirmed);
        EXPECT_EQ(save.SaveTableName, "Orders");
        EXPECT_EQ(save.SaveBaseName, c.fileName.section('.', 0, 0));
        EXPECT_EQ(save.SaveFolder, Out());
        EXPECT_EQ(save.SaveFileType, c.type);
        EXPECT_EQ(save.SaveFilePath, Out() + "/" + c.target);
    }
}

TEST_F(DialogTest, TheReplaceQuestionKeepsTheFileOrMovesItToABackupWithItsOwnExtension)
{
    // The fixed clock makes the backup's name predictable. The stamp is the Julian day number plus
    // the time read as hhmmss: 2455280 + 143005 = 2598285.
    host->SetNow(QDateTime(QDate(2010, 3, 24), QTime(14, 30, 5)));
    const QString existing = Out() + "/report.htm";
    WriteFile(existing, "<p>old page</p>");
    // The question names the final target, so typing "report.x" with the HTML option still asks
    // about report.htm.
    const QString question = existing + " already exists.\nDo you want to replace it?";

    // No and Cancel are handled alike. Two answers are queued, one for the question and one for
    // the notice that follows it.
    for (const host::MessageAnswer answer : {host::MessageAnswer::No, host::MessageAnswer::Cancel}) {
        auto dialog = Open("report.x", "Sales", true);
        host->QueueAnswer(answer);
        host->QueueAnswer(host::MessageAnswer::Ok);
        QTest::mouseClick(dialog->cmdOk(), Qt::LeftButton);
        ASSERT_EQ(host->Messages().size(), 2u);
        EXPECT_EQ(host->Messages()[0].buttons, host::MessageButtons::YesNoCancel);
        // The second of Yes, No and Cancel is No, so the default choice keeps the file.
        EXPECT_EQ(host->Messages()[0].defaultButton, host::DefaultButton::Second);
        ExpectOrbane({question, "You can enter another File Name."});
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(ProcessSaveVariables().SaveConfirmed);
        EXPECT_EQ(EntriesBelow(Out()), QStringList{"report.htm"});
    }

    auto dialog = Open("report", "Sales", true);
    host->QueueAnswer(host::MessageAnswer::Yes);
    QTest::mouseClick(dialog->cmdOk(), Qt::LeftButton);
    ExpectOrbane({question});
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(ProcessSaveVariables().SaveConfirmed);
    // The old page is moved, not copied, and the dialog writes no new file itself, so the backup
    // is the folder's only entry.
    EXPECT_EQ(EntriesBelow(Out()), QStringList{"reportTEMP2598285.htm"});
    EXPECT_EQ(ReadFile(Out() + "/reportTEMP2598285.htm"), "<p>old page</p>");
}

TEST_F(DialogTest, AReplacedDatabaseIsKeptAsABackupAndASecondOneInTheSameSecondIsRefused)
{
    host->SetNow(QDateTime(QDate(2010, 3, 24), QTime(14, 30, 5)));
    WriteFile(Out() + "/report.mdb", "first");
    // Takes the very name the backup would get at the fixed time, as if a file had been replaced
    // earlier in that second. The move must then fail without touching either file, and the dialog
    // stays open.
    WriteFile(Out() + "/reportTEMP2598285.mdb", "older backup");
    auto dialog = Open("report", "Sales");
    host->QueueAnswer(host::MessageAnswer::Yes);
    host->QueueAnswer(host::MessageAnswer::Ok);
    QTest::mouseClick(dialog->cmdOk(), Qt::LeftButton);
    ASSERT_EQ(host->Messages().size(), 2u);
    EXPECT_TRUE(host->Messages()[1].text.contains("reportTEMP2598285.mdb")) << host->Messages()[1].text.toStdString();
    host->ClearMessages();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(ReadFile(Out() + "/report.mdb"), "first");
    EXPECT_EQ(ReadFile(Out() + "/reportTEMP2598285.mdb"), "older backup");
}

TEST_F(DialogTest, AFolderPathWiderThanTheFolderListShowsItsRootAndLastFolder)
{
    const QString deep = Out() + "/a-rather-long-folder-name/another-long-folder-name/yet-another-one/2010";
    // The folder has to exist for the tree to select it.
    ASSERT_TRUE(QDir().mkpath(deep));
    auto dialog = Open("r", "t");
    EXPECT_EQ(dialog->lblFolder()->text(), Out()) << "a short path shows whole";
    EXPECT_LE(dialog->lblFolder()->width(), dialog->Dir1()->width());
    dialog->SetFolderPath(deep);
    // Only the label is shortened; the path that will be saved to stays whole.
    EXPECT_EQ(dialog->FolderPath(), deep);
    EXPECT_EQ(dialog->lblFolder()->text(), "/.../2010");
    EXPECT_EQ(dialog->Dir1()->currentIndex().data().toString(), "2010") << "the tree shows the folder";
    EXPECT_EQ(SaveFileDialog::ShortenedFolderPath("/home/me/reports/2010"), "/.../2010");
}

TEST_F(DialogTest, TheDriveListAndTheFolderListFollowEachOther)
{
    const QString volume = Out() + "/volume";
    ASSERT_TRUE(QDir().mkpath(volume + "/sub"));
    // With two volumes the drive list shows. The test's folder lies outside the second one, so the
    // root is selected at first.
    auto dialog = Open("r", "t", false, {"/", volume});
    EXPECT_TRUE(dialog->Drive1()->isVisible());
    EXPECT_EQ(dialog->Drive1()->count(), 2);
    EXPECT_EQ(dialog->Drive1()->currentIndex(), 0);

    dialog->Drive1()->setCurrentIndex(1);
    EXPECT_EQ(dialog->FolderPath(), volume);
    dialog->SetFolderPath(volume + "/sub");
    // Both "/" and the volume contain this folder, and the deeper one must be chosen.
    EXPECT_EQ(dialog->Drive1()->currentIndex(), 1);
    dialog->SetFolderPath(Out());
    EXPECT_EQ(dialog->Drive1()->currentIndex(), 0);
    EXPECT_EQ(SaveFileDialog::VolumeOf(volume + "x", {"/", volume}), "/") << "a name that only begins alike";

    // This machine's list: the root first, then volumes this user can write to.
    const QStringList roots = SaveFileDialog::WritableVolumeRoots();
    // The list differs between machines, so only its rules are checked. This assertion also guards
    // front() below, and the loop skips the root, which an ordinary user often cannot write to.
    ASSERT_FALSE(roots.isEmpty());
    EXPECT_EQ(roots.front(), "/");
    for (const QString& root : roots.mid(1))
        EXPECT_TRUE(QFileInfo(root).isWritable()) << root.toStdString();
}

// Both names are filled in validly, so only the Cancel button can be what keeps the save
// unconfirmed.
TEST_F(DialogTest, CancelLeavesTheSaveUnconfirmed)
{
    auto dialog = Open("report", "Sales");
    QTest::mouseClick(dialog->cmdCancel(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(ProcessSaveVariables().SaveConfirmed);
    ExpectOrbane({});
}

} // namespace
} // namespace tamsel
