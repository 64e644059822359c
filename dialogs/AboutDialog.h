#pragma once
// frmAbout: the control's About dialog. A small fixed dialog with the control's description, a
// banner, an icon, a credit line and an OK button, at the control's twip positions, centred on
// the host's screen when it is made. AboutBox shows one modally; each call makes a fresh one.

#include <QDialog>

class QLabel;
class QPushButton;

namespace tamsel {

namespace host {
class HostServices;
}

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(host::HostServices& host, QWidget* parent = nullptr);

    QLabel* Define() const { return define_; }
    QLabel* Banner() const { return banner_; }
    QLabel* Icon() const { return icon_; }
    QLabel* Credit() const { return credit_; }
    QPushButton* OkButton() const { return ok_; }

    // Client area, in twips.
    static constexpr int kWidthTwips = 5610;
    static constexpr int kHeightTwips = 3045;

private:
    QLabel* define_ = nullptr;
    QLabel* banner_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* credit_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// Shows the About dialog modally through the host's services and returns when it is closed.
void ShowAboutBox(host::HostServices& host, QWidget* parent);

// The description and credit texts the dialog shows.
QString AboutDescription();
QString AboutCredit();

} // namespace tamsel
