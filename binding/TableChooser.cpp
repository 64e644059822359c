/*
 * Lets the user pick a table or saved query of one database file in a modal dialog. GetNewTable
 * puts the file name into the process-wide chooser variables, and the constructor copies it from
 * there, lays out the controls and fills the list. The list's signals copy the current entry into
 * lblChoice_, and both OK and a double click take the pick from that label. The pick goes back
 * through ChosenTable and TableChosen, which GetNewTable reads once the modal call has returned.
 * Since those variables are shared by the process, the order of write, construct, show and read
 * has to be kept.
 */
#include "binding/TableChooser.h"

#include "binding/LoadMessages.h"
#include "binding/TableListing.h"
#include "core/CenterForm.h"
#include "core/ControlParts.h"
#include "core/ProcessWide.h"
#include "platform/common/PlatformError.h"
#include "platform/host/HostServices.h"

#include <QGuiApplication>
#include <QLabel>
#include <QIcon>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <cmath>

namespace tamsel::binding {

namespace {

// 0x800000 in the control's 0x00BBGGRR colour form.
const QColor kDarkBlue(0x00, 0x00, 0x80);

// A null background leaves the label unfilled, so the dialog shows through it. With a colour,
// auto-fill must be switched on too, because a plain QLabel does not paint its Window role by
// itself.
void paintLabel(QLabel& label, const QColor& text, const QColor* background)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, text);
    if (background) {
        palette.setColor(QPalette::Window, *background);
        label.setAutoFillBackground(true);
    }
    label.setPalette(palette);
}

// A saved query's entry: its name (what the pick returns) in italics, with a small mark before
// it and a tool tip, so that the user tells queries from tables.
void markSavedQuery(QListWidgetItem& item)
{
    // Drawn at the first saved query and then shared by all later items. It cannot be a namespace
    // constant like kDarkBlue, because a QPixmap needs the application object to exist.
    static const QIcon mark = [] {
        QPixmap picture(14, 14);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kDarkBlue);
        painter.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 3, 3);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(10);
        painter.setFont(font);
        painter.drawText(QRectF(0, 0, 14, 14), Qt::AlignCenter, QStringLiteral("Q"));
        return QIcon(picture);
    }();
    item.setIcon(mark);
    // font() returns a copy, so the italic setting takes effect only when the copy is put back.
    QFont font = item.font();
    font.setItalic(true);
    item.setFont(font);
    item.setToolTip(QStringLiteral("Saved query"));
    item.setData(Qt::AccessibleDescriptionRole, QStringLiteral("saved query"));
}

} // namespace

// The controls must exist before the file name and the list are filled in. A failure to read the
// file is reported inside FillTableList, so the dialog is still constructed, with nothing to
// choose.
TableChooser::TableChooser(host::HostServices& host, QWidget* parent)
    : QDialog(parent), host_(host)
{
    // Initialisation.
    host_.SetScreenPointer(host::ScreenPointer::Hourglass);
    host_.Yield();

    layOut();

    // Load.
    CenterForm(*this, host_);
    host_.SetScreenPointer(host::ScreenPointer::Hourglass);
    // Cleared before the user can act: closing the dialog by its title bar does not run
    // onCancelClicked, and a true flag left by an earlier pick would otherwise count as a pick
    // here.
    ProcessChooserVariables().TableChosen = false;
    dataFile_ = ProcessChooserVariables().ChooserDataFile;
    lblFileName_->setText(dataFile_);
    // layOut gives this label only a position; its size comes from the text.
    lblFileName_->adjustSize();
    FillTableList();
    host_.SetScreenPointer(host::ScreenPointer::Default);
}

// Covers every way the dialog goes away, but does not run when the constructor throws;
// GetNewTable's catch block restores the pointer in that case.
TableChooser::~TableChooser()
{
    // Unload.
    host_.SetScreenPointer(host::ScreenPointer::Default);
}

// At 15 twips per pixel the dialog's width of 5415 twips becomes 361 pixels.
int TableChooser::twipsToPixelsX(int twips) const
{
    return static_cast<int>(std::lround(twips / host_.TwipsPerPixelX()));
}

// Kept apart from the horizontal conversion because the host reports a separate scale for each
// axis.
int TableChooser::twipsToPixelsY(int twips) const
{
    return static_cast<int>(std::lround(twips / host_.TwipsPerPixelY()));
}

// Every child is created with the dialog as its parent, so Qt deletes them with it and the member
// pointers own nothing. All positions and sizes are in twips.
void TableChooser::layOut()
{
    setObjectName(QStringLiteral("frmTables"));
    setWindowTitle(QStringLiteral("Data Tables..."));
    // A fixed dialog frame: a caption and a close box, no minimise or maximise buttons. As a
    // dialog it stays out of the task bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(twipsToPixelsX(5415), twipsToPixelsY(3120));

    const auto place = [this](QWidget& child, int left, int top, int width, int height) {
        child.setGeometry(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height));
    };
    const QColor white(Qt::white);

    Label2_ = new QLabel(QStringLiteral("File name:"), this);
    Label2_->setObjectName(QStringLiteral("Label2"));
    place(*Label2_, 360, 120, 1095, 255);
    paintLabel(*Label2_, kDarkBlue, nullptr);

    lblFileName_ = new QLabel(this);
    lblFileName_->setObjectName(QStringLiteral("lblFileName"));
    lblFileName_->move(twipsToPixelsX(360), twipsToPixelsY(405));
    lblFileName_->setFrameStyle(QFrame::Box | QFrame::Plain);
    paintLabel(*lblFileName_, QColor(Qt::black), &white);

    Label1_ = new QLabel(QStringLiteral("Available tables:"), this);
    Label1_->setObjectName(QStringLiteral("Label1"));
    place(*Label1_, 360, 840, 1695, 255);
    paintLabel(*Label1_, kDarkBlue, nullptr);

    LstTables_ = new QListWidget(this);
    LstTables_->setObjectName(QStringLiteral("LstTables"));
    LstTables_->setSelectionMode(QAbstractItemView::SingleSelection);
    place(*LstTables_, 360, 1080, 2175, 1815);

    Label3_ = new QLabel(QStringLiteral("Selected table:"), this);
    Label3_->setObjectName(QStringLiteral("Label3"));
    place(*Label3_, 2760, 840, 1575, 255);
    paintLabel(*Label3_, kDarkBlue, nullptr);

    lblChoice_ = new QLabel(this);
    lblChoice_->setObjectName(QStringLiteral("lblChoice"));
    lblChoice_->setAlignment(Qt::AlignCenter);
    lblChoice_->setFrameStyle(QFrame::Box | QFrame::Plain);
    place(*lblChoice_, 2760, 1125, 2295, 315);
    paintLabel(*lblChoice_, QColor(Qt::black), &white);

    btnOK_ = new QPushButton(QStringLiteral("OK"), this);
    btnOK_->setObjectName(QStringLiteral("btnOK"));
    btnOK_->setLayoutDirection(Qt::RightToLeft);
    // Inside a QDialog push buttons are auto-default unless told otherwise. With this off for both
    // buttons, Enter in the list presses neither of them.
    btnOK_->setAutoDefault(false);
    place(*btnOK_, 3000, 2580, 975, 315);

    btnCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    btnCancel_->setLayoutDirection(Qt::RightToLeft);
    btnCancel_->setAutoDefault(false);
    place(*btnCancel_, 4080, 2580, 975, 315);

    connect(LstTables_, &QListWidget::itemClicked, this, [this] { showSelectedEntry(); });
    // Catches moves made by keyboard or by code, where no click is sent; itemClicked covers a
    // click on the row that is already current.
    connect(LstTables_, &QListWidget::currentRowChanged, this, [this] { showSelectedEntry(); });
    // The label is brought up to date first, because applyPickRule reads the label and not the
    // list.
    connect(LstTables_, &QListWidget::itemDoubleClicked, this, [this] {
        showSelectedEntry();
        applyPickRule();
    });
    connect(btnOK_, &QPushButton::clicked, this, &TableChooser::onOkClicked);
    connect(btnCancel_, &QPushButton::clicked, this, &TableChooser::onCancelClicked);
}

void TableChooser::FillTableList()
{
    try {
        host_.SetScreenPointer(host::ScreenPointer::Hourglass);
        host_.Yield();
        LstTables_->clear();
        for (const TableEntry& entry : ListTableEntries(dataFile_)) {
            // Passing the list as parent appends the item and hands over its ownership.
            auto* item = new QListWidgetItem(entry.name, LstTables_);
            if (entry.savedQuery)
                markSavedQuery(*item);
        }
        // An empty list takes the same path as a failed read: the catch block below restores the
        // pointer and shows the text.
        if (LstTables_->count() == 0)
            throw PlatformError("The file " + dataFile_.toStdString() + " holds no table or view to choose from.");
        LstTables_->setCurrentRow(0);
        // Called directly so that the label is right even if setCurrentRow found row 0 already
        // current and sent no signal.
        showSelectedEntry();
        host_.SetScreenPointer(host::ScreenPointer::Default);
    } catch (const std::exception& error) {
        host_.SetScreenPointer(host::ScreenPointer::Default);
        reportUntitled(QString::fromStdString(error.what()));
    }
}

// With no current item the label becomes empty, which applyPickRule takes as nothing selected.
void TableChooser::showSelectedEntry()
{
    const QListWidgetItem* item = LstTables_->currentItem();
    lblChoice_->setText(item ? item->text() : QString());
}

// Both results are stored before accept() ends the modal loop, since GetNewTable reads them right
// after it. With an empty choice the dialog stays open and the list gets the focus back.
void TableChooser::applyPickRule()
{
    if (!lblChoice_->text().isEmpty()) {
        auto& chooser = ProcessChooserVariables();
        chooser.ChosenTable = lblChoice_->text();
        chooser.TableChosen = true;
        accept();
        return;
    }
    host_.ShowMessage({QStringLiteral("No tables selected,\r\nplease select one table to load."),
                       QStringLiteral("Table selection..."), host::MessageIcon::Exclamation,
                       host::MessageButtons::Ok},
                      this);
    LstTables_->setFocus();
}

// Catches here because Qt does not support exceptions leaving a slot.
void TableChooser::onOkClicked()
{
    try {
        applyPickRule();
    } catch (const std::exception& error) {
        host_.SetScreenPointer(host::ScreenPointer::Default);
        host_.ShowMessage({QString::fromStdString(error.what()), QStringLiteral("Display Data..."),
                           host::MessageIcon::None, host::MessageButtons::Ok},
                          this);
    }
}

void TableChooser::onCancelClicked()
{
    // ChosenTable may still hold an earlier name; the flag alone tells GetNewTable to ignore it.
    ProcessChooserVariables().TableChosen = false;
    reject();
}

void TableChooser::reportUntitled(const QString& description)
{
    host_.ShowMessage({description, QGuiApplication::applicationDisplayName(), host::MessageIcon::Exclamation,
                       host::MessageButtons::Ok},
                      this);
}

QString GetNewTable(ControlParts& parts, const QString& TheDataFile)
{
    auto& chooser = ProcessChooserVariables();
    host::HostServices& host = parts.Host();
    try {
        chooser.ChooserDataFile = TheDataFile;
        // Set ahead of the checks, so it stays true on the early returns as well as after a pick
        // or a cancel.
        parts.state.QuietReload = true;
        if (chooser.ChooserDataFile.isEmpty()) {
            parts.Warn(kNoDatabaseFile);
            return {};
        }
        if (!host.FileExists(chooser.ChooserDataFile)) {
            parts.Warn(kFileNotFound);
            return {};
        }
        host.SetScreenPointer(host::ScreenPointer::Hourglass);
        host.Yield();
        // A fresh instance for every call, released when the call ends.
        TableChooser frmTables(host, &parts.owner);
        host.SetScreenPointer(host::ScreenPointer::Default);
        host.ShowModal(frmTables);
        host.SetScreenPointer(host::ScreenPointer::Default);
        // An empty string stands for a cancel, just as it does for a refused file or an error.
        return chooser.TableChosen ? chooser.ChosenTable : QString();
    } catch (const std::exception& error) {
        host.SetScreenPointer(host::ScreenPointer::Default);
        parts.Warn(QString::fromStdString(error.what()));
        return {};
    }
}

} // namespace tamsel::binding
