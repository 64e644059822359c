/*
 * Builds a small fixed-size dialog that names the product, and shows it modally. The two pictures
 * are painted in code at the pixel size of the labels that hold them, so no image files are
 * needed. The constructor turns twip positions into pixels with the host's scale, fixes the size,
 * lays out the labels and the button, then centres the dialog and fills in the texts. ShowAboutBox
 * makes one dialog per call and hands it to the host to run.
 */
#include "dialogs/AboutDialog.h"

#include "core/CenterForm.h"
#include "platform/host/HostServices.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <cmath>

namespace tamsel {

namespace {

// The banner: the product's name over a blue gradient, with a faint grid behind it.
QPixmap bannerPicture(QSize size)
{
    QPixmap picture(size);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(0x1F, 0x4E, 0x8C));
    gradient.setColorAt(1, QColor(0x3F, 0x9C, 0xC8));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 40));
    // The lower limit keeps the step above zero, without which the loops below would not end. At a
    // height of 105 pixels cell is 17, so vertical lines fall 34 pixels apart and horizontal ones
    // 17.
    const int cell = std::max(8, size.height() / 6);
    for (int x = cell * 2; x < size.width(); x += cell * 2)
        painter.drawLine(x, 0, x, size.height());
    for (int y = cell; y < size.height(); y += cell)
        painter.drawLine(0, y, size.width(), y);
    QFont title = painter.font();
    title.setBold(true);
    title.setPixelSize(std::max(10, size.height() * 3 / 10));
    painter.setFont(title);
    painter.setPen(Qt::white);
    // Cutting a sixth off the bottom of the rectangle lifts the centred title: at 105 pixels, 17
    // are cut and the text sits about 8 above the middle, which leaves room for the subtitle.
    painter.drawText(picture.rect().adjusted(0, 0, 0, -size.height() / 6), Qt::AlignCenter, "Vantrel Grid");
    QFont subtitle = title;
    subtitle.setBold(false);
    subtitle.setPixelSize(std::max(8, size.height() / 9));
    painter.setFont(subtitle);
    painter.drawText(picture.rect().adjusted(0, size.height() / 2, 0, 0), Qt::AlignCenter,
                     "Tamsel component library");
    return picture;
}

// The icon: a small grid with a grey marker column and a highlighted row.
QPixmap iconPicture(QSize size)
{
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // The far edges give up two pixels because drawRect's outline falls one pixel beyond the
    // rectangle's right and bottom; a 32-pixel icon gets a 29-pixel area and rows of 7.
    const QRect area = picture.rect().adjusted(1, 1, -2, -2);
    painter.fillRect(area, Qt::white);
    const int rows = 4;
    const int rowHeight = area.height() / rows;
    painter.fillRect(QRect(area.left(), area.top() + rowHeight * 2, area.width(), rowHeight), QColor(0xBF, 0xDF, 0xFF));
    // Painted after the highlighted row so that the marker column covers its left end; the header
    // row then goes over the column's top.
    painter.fillRect(QRect(area.left(), area.top(), area.width() / 4, area.height()), QColor(0xD4, 0xD0, 0xC8));
    painter.fillRect(QRect(area.left(), area.top(), area.width(), rowHeight), QColor(0xD4, 0xD0, 0xC8));
    painter.setPen(QColor(0x60, 0x60, 0x60));
    for (int r = 1; r < rows; ++r)
        painter.drawLine(area.left(), area.top() + r * rowHeight, area.right(), area.top() + r * rowHeight);
    for (int c = 1; c < 4; ++c)
        painter.drawLine(area.left() + c * area.width() / 4, area.top(), area.left() + c * area.width() / 4, area.bottom());
    painter.drawRect(area);
    return picture;
}

} // namespace

QString AboutDescription()
{
    return QStringLiteral("Vantrel Grid\r\nAn editable data grid for Access databases\r\n"
                          "Tamsel component library ")
           + QStringLiteral(TAMSEL_VERSION_TEXT);
}

QString AboutCredit()
{
    return QStringLiteral("Made by the Tamsel developers");
}

AboutDialog::AboutDialog(host::HostServices& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("frmAbout");
    setWindowTitle("Vantrel Grid...");
    // The controls are sized for an 8-point dialog font, as the control's other dialogs.
    QFont dialogFont = font();
    dialogFont.setPointSizeF(8);
    setFont(dialogFont);
    // A fixed border and no taskbar entry of its own: a dialog window of its parent.
    const double twipsX = host.TwipsPerPixelX();
    const double twipsY = host.TwipsPerPixelY();
    const auto rect = [&](int left, int top, int width, int height) {
        return QRect(static_cast<int>(std::lround(left / twipsX)), static_cast<int>(std::lround(top / twipsY)),
                     static_cast<int>(std::lround(width / twipsX)), static_cast<int>(std::lround(height / twipsY)));
    };
    // Has to come before CenterForm, which reads the dialog's size. At 15 twips a pixel this gives
    // 374 by 203.
    setFixedSize(rect(0, 0, kWidthTwips, kHeightTwips).size());

    define_ = new QLabel(this);
    define_->setObjectName("lblDefine");
    define_->setAlignment(Qt::AlignCenter);
    define_->setGeometry(rect(240, 120, 5055, 615));

    banner_ = new QLabel(this);
    banner_->setObjectName("Picture1");
    banner_->setGeometry(rect(120, 840, 5175, 1575));
    banner_->setPixmap(bannerPicture(banner_->size()));

    icon_ = new QLabel(this);
    icon_->setObjectName("Image1");
    // The icon's top lies 15 twips above the banner's bottom edge (840 + 1575 = 2415), so the
    // icon, created later, is stacked over the banner.
    icon_->setGeometry(rect(240, 2400, 480, 480));
    icon_->setPixmap(iconPicture(icon_->size()));

    credit_ = new QLabel(this);
    credit_->setObjectName("lblAbout");
    credit_->setAlignment(Qt::AlignCenter);
    credit_->setFrameShape(QFrame::Box);
    credit_->setGeometry(rect(840, 2520, 3555, 315));

    ok_ = new QPushButton("OK", this);
    ok_->setObjectName("btnOK");
    ok_->setGeometry(rect(4560, 2520, 735, 315));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    // Loading: centred first, then the texts.
    CenterForm(*this, host);
    define_->setText(AboutDescription());
    credit_->setText(AboutCredit());
}

void ShowAboutBox(host::HostServices& host, QWidget* parent)
{
    // A fresh dialog for each call, released when it closes.
    AboutDialog dialog(host, parent);
    // The dialog is a local, so ShowModal must not return before it has closed.
    host.ShowModal(dialog);
}

} // namespace tamsel
