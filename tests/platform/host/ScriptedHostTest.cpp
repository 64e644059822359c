// The scripted host: message boxes recorded and answered from a queue, dialogs driven by
// scripts, unscripted ones failing without blocking; and the desktop services that need no
// display (files, conversions, the four-digit year rule).

#include "control/VantrelGrid.h"
#include "platform/common/PlatformError.h"
#include "platform/host/QtHostServices.h"
#include "platform/host/ScriptedHost.h"
#include "platform/widgets/FileOpenDialog.h"

#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tamsel::host {
namespace {

TEST(ScriptedHostTest, RecordsTheControlsMessageBoxExactly)
{
    // Shared with the grid, so the test can still read what the host recorded after the grid has
    // used it.
    auto host = std::make_shared<ScriptedHost>();
    VantrelGrid grid(host);
    // The answer has to be queued before SetCols, because the box is shown and answered within
    // that call; an empty queue would be recorded as a failure.
    host->QueueAnswer(MessageAnswer::Ok);
    grid.SetCols(2);
    // An assertion rather than an expectation, since the next line reads element 0.
    ASSERT_EQ(host->Messages().size(), 1u);
    const MessageBoxRequest& box = host->Messages()[0];
    EXPECT_EQ(box.text, "Number of Columns must be greater than two.");
    EXPECT_EQ(box.title, "Vantrel_Grid");
    EXPECT_EQ(box.icon, MessageIcon::Exclamation);
    EXPECT_EQ(box.buttons, MessageButtons::Ok);
    EXPECT_EQ(box.defaultButton, DefaultButton::First);
    // The queued answer was used up by the one box, and none was missing.
    EXPECT_EQ(host->PendingAnswers(), 0u);
    EXPECT_TRUE(host->Failures().isEmpty());
}

// The scripted host is installed with the library for users' own tests of the control, so its
// queue is public behaviour.
TEST(ScriptedHostTest, InstalledHostGivesQueuedAnswersInTheOrderQueued)
{
    ScriptedHost host;
    host.QueueAnswer(MessageAnswer::No);
    host.QueueAnswer(MessageAnswer::Yes);
    MessageBoxRequest question{"Save the grid?", "Orbane Grid", MessageIcon::Exclamation, MessageButtons::YesNo,
                               DefaultButton::Second};
    // The same question is asked twice, so the two answers can differ only by their place in the
    // queue, not by anything in the request. The Yes also differs from the box's default, which is
    // its second button, No.
    EXPECT_EQ(host.ShowMessage(question, nullptr), MessageAnswer::No);
    EXPECT_EQ(host.ShowMessage(question, nullptr), MessageAnswer::Yes);
    ASSERT_EQ(host.Messages().size(), 2u);
    EXPECT_EQ(host.Messages()[1], question);
    EXPECT_TRUE(host.Failures().isEmpty());
}

TEST(ScriptedHostTest, AnUnansweredBoxFailsLoudlyAndGetsItsDefaultAnswer)
{
    // The default is a position among the buttons: second of Yes/No is No, third of Yes/No/Cancel
    // is Cancel, first of OK/Cancel is OK.
    struct Case {
        MessageButtons buttons;
        DefaultButton defaultButton;
        MessageAnswer answer;
    };
    for (const Case& c : {Case{MessageButtons::Ok, DefaultButton::First, MessageAnswer::Ok},
                          Case{MessageButtons::YesNo, DefaultButton::Second, MessageAnswer::No},
                          Case{MessageButtons::YesNoCancel, DefaultButton::Third, MessageAnswer::Cancel},
                          Case{MessageButtons::OkCancel, DefaultButton::First, MessageAnswer::Ok}}) {
        // A fresh host for each case, so the counts below start from zero and no answer is queued.
        ScriptedHost host;
        QStringList seen;
        host.SetFailureHandler([&](const QString& description) { seen << description; });
        const MessageBoxRequest box{"Delete this row?", "Vantrel_Grid", MessageIcon::Exclamation, c.buttons,
                                    c.defaultButton};
        EXPECT_EQ(host.ShowMessage(box, nullptr), c.answer);
        ASSERT_EQ(seen.size(), 1);
        EXPECT_TRUE(seen[0].contains("Delete this row?"));
        // The handler is told the same descriptions that the host keeps in its own list.
        EXPECT_EQ(host.Failures(), seen);
        EXPECT_EQ(host.Messages().size(), 1u);  // recorded all the same
    }
}

TEST(ScriptedHostTest, DialogsAreDrivenByScriptsAndNeverBlock)
{
    ScriptedHost host;
    QStringList failures;
    host.SetFailureHandler([&](const QString& description) { failures << description; });

    QDialog dialog;
    // The object name is how the host identifies a dialog, both in DialogsShown and in the
    // description of a failure.
    dialog.setObjectName("frmSaveFile");
    auto* name = new QLineEdit(&dialog);
    name->setObjectName("txtFileName");

    // The script runs inside ShowModal, while the dialog is up, which is why it can find the child
    // field, fill it in and close the dialog as a user would.
    host.QueueDialog([](QDialog& d) {
        EXPECT_TRUE(d.isVisible());
        d.findChild<QLineEdit*>("txtFileName")->setText("sheet.mdb");
        d.accept();
    });
    host.QueueDialog([](QDialog& d) { d.reject(); });
    host.QueueDialog([](QDialog&) {});  // left open: rejected
    // The three calls take the three scripts in the order queued: accepted, rejected, then left
    // open and closed by the host as a rejection. The same dialog object is reused throughout.
    EXPECT_EQ(host.ShowModal(dialog), QDialog::Accepted);
    EXPECT_EQ(name->text(), "sheet.mdb");
    EXPECT_EQ(host.ShowModal(dialog), QDialog::Rejected);
    EXPECT_EQ(host.ShowModal(dialog), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(failures.isEmpty());

    // The fourth call finds the queue empty. It returns a rejection at once and reports a failure,
    // and the dialog still counts as shown, hence four names in the list below.
    EXPECT_EQ(host.ShowModal(dialog), QDialog::Rejected);  // nothing queued
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("frmSaveFile"));
    EXPECT_EQ(host.DialogsShown(), QStringList({"frmSaveFile", "frmSaveFile", "frmSaveFile", "frmSaveFile"}));
}

TEST(ScriptedHostTest, FileOpenDialogTakesTheScriptedChoice)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shop.mdb");
    QFile file(path);
    // The dialog is expected to ask for an existing file, so the one to be chosen is created
    // first.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    ScriptedHost host;
    FileOpenDialog cmnDlg;
    // Description and pattern are separated by a bar. The dialog's Qt filter below is the
    // description alone, which already carries its pattern in brackets.
    cmnDlg.SetFilter("Microsoft Access Database (*.mdb)|*.mdb");
    cmnDlg.SetDialogTitle("Open Access Database File...");
    cmnDlg.SetFlags(0x81004);
    cmnDlg.SetInitDir(dir.path());
    host.QueueDialog([&](QDialog& d) {
        // The script receives a plain QDialog; the cast rests on ShowOpen handing the host a
        // QFileDialog.
        auto& files = static_cast<QFileDialog&>(d);
        EXPECT_EQ(files.windowTitle(), "Open Access Database File...");
        EXPECT_EQ(files.nameFilters(), QStringList({"Microsoft Access Database (*.mdb)"}));
        EXPECT_EQ(files.fileMode(), QFileDialog::ExistingFile);
        files.selectFile(path);
        d.accept();
    });
    ASSERT_TRUE(cmnDlg.ShowOpen(host, nullptr));
    EXPECT_EQ(cmnDlg.FileName(), path);
    EXPECT_EQ(cmnDlg.FileTitle(), "shop.mdb");

    host.QueueDialog([](QDialog& d) { d.reject(); });
    EXPECT_FALSE(cmnDlg.ShowOpen(host, nullptr));
    EXPECT_EQ(cmnDlg.FileName(), path);  // a cancel leaves the last choice
}

// A year of one or two letters becomes four, and one that already has four stays. Text in quotes
// is literal and is left alone: "'yy' d/M/yy" changes only at its end. An empty pattern stays
// empty.
TEST(HostServicesTest, FourDigitYears)
{
    const std::pair<const char*, const char*> cases[] = {
        {"M/d/yy", "M/d/yyyy"},     {"dd.MM.yyyy", "dd.MM.yyyy"}, {"d/M/y", "d/M/yyyy"},
        {"yy-MM-dd", "yyyy-MM-dd"}, {"'yy' d/M/yy", "'yy' d/M/yyyy"}, {"", ""},
    };
    for (const auto& [pattern, widened] : cases)
        EXPECT_EQ(WithFourDigitYear(pattern), widened) << pattern;
}

// The steps build on each other: a and b both exist at first, a rename onto b is refused, b is
// deleted, and then the same rename succeeds.
TEST(HostServicesTest, FilesAreDeletedAndRenamedOrTheErrorNamesThem)
{
    QTemporaryDir dir;
    QtHostServices host;
    const QString a = dir.filePath("a.mdb");
    const QString b = dir.filePath("b.mdb");
    QFile file(a);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    QFile other(b);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    EXPECT_TRUE(host.FileExists(a));
    EXPECT_FALSE(host.FileExists(dir.path()));  // a folder is not a file
    EXPECT_FALSE(host.FileExists(""));
    try {
        host.RenameFile(a, b);  // never replaces a file
        ADD_FAILURE() << "renamed over an existing file";
    } catch (const PlatformError& error) {
        // The message must name the file in the way, and the source file must still be there
        // afterwards.
        EXPECT_TRUE(error.description().find("b.mdb") != std::string::npos) << error.description();
    }
    EXPECT_TRUE(host.FileExists(a));
    host.DeleteFile(b);
    host.RenameFile(a, b);
    EXPECT_FALSE(host.FileExists(a));
    EXPECT_TRUE(host.FileExists(b));
    // The rename has taken a away, so deleting it now is an error and not a silent success.
    EXPECT_THROW(host.DeleteFile(a), PlatformError);
    EXPECT_FALSE(host.TempFolder().isEmpty());
}

TEST(HostServicesTest, NumberAndDateConversions)
{
    QtHostServices host;
    // Surrounding blanks are accepted. Text that is no number, the empty text included, gives no
    // value rather than 0, so callers can tell the two apart.
    EXPECT_EQ(host.TextToNumber(" 12.5 "), 12.5);
    EXPECT_EQ(host.TextToNumber("-3"), -3.0);
    EXPECT_EQ(host.TextToNumber("abc"), std::nullopt);
    EXPECT_EQ(host.TextToNumber(""), std::nullopt);
    // Text is compared with text after a trip through a number, so the test need not assume which
    // decimal separator the host writes.
    EXPECT_EQ(host.NumberToText(host.TextToNumber(host.NumberToText(0.1)).value()), host.NumberToText(0.1));
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 5, 0));
    // The year is widened because two digits would lose the century on the way back. Only the date
    // is compared, as the pattern carries no time.
    const QString pattern = WithFourDigitYear(QLocale::system().dateFormat(QLocale::ShortFormat));
    const auto back = host.TextToDate(host.DateToText(when, pattern));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->date(), when.date());
    // An ISO date must be understood whatever the system's locale is.
    EXPECT_EQ(host.TextToDate("2024-02-29")->date(), QDate(2024, 2, 29));
    EXPECT_EQ(host.TextToDate("not a date"), std::nullopt);
}

} // namespace
} // namespace tamsel::host
