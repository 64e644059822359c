/*
 * Lets the user choose one of the row colour schemes and carries the choice to a control through
 * its RowColor property. One number, the scheme, serves as button id, array index and property
 * value, so nothing has to be translated on the way. SetSelectedControls reads the property and
 * checks the matching option; a click marks the page as changed, and ApplyChanges writes the
 * checked option back. The constructor creates the widgets before it reads a control, because the
 * reading sets the options and the Apply button.
 */
#include "dialogs/GridColorsPage.h"

#include "core/RowColors.h"
#include "platform/grid/GridColors.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace tamsel {

namespace {

// A picture of one scheme: a small grid with a grey marker column and four data rows,
// alternately white and in the scheme's colour.
class RowColorSample : public QWidget {
public:
    RowColorSample(int scheme, QWidget* parent) : QWidget(parent), scheme_(scheme) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The half-pixel inset keeps the outline's right and bottom edges inside the widget.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        constexpr int kRows = 4;
        const qreal rowHeight = area.height() / kRows;
        const qreal markerWidth = std::round(area.width() / 7);
        for (int r = 0; r < kRows; ++r) {
            const QRectF row(area.left(), area.top() + r * rowHeight, area.width(), rowHeight);
            // r counts from zero, so rows 0 and 2 are the first and third, which take the odd-row
            // colour; rows 1 and 3 take the scheme's.
            painter.fillRect(row, grid::ToQColor(r % 2 == 0 ? kOddRowColor : SchemeColor(scheme_), palette()));
        }
        painter.fillRect(QRectF(area.left(), area.top(), markerWidth, area.height()), QColor(0xD4, 0xD0, 0xC8));
        painter.setPen(QColor(0x80, 0x80, 0x80));
        for (int r = 1; r < kRows; ++r)
            painter.drawLine(QPointF(area.left(), area.top() + r * rowHeight),
                             QPointF(area.right(), area.top() + r * rowHeight));
        const qreal cellWidth = (area.width() - markerWidth) / 3;
        for (int c = 0; c < 3; ++c)
            painter.drawLine(QPointF(area.left() + markerWidth + c * cellWidth, area.top()),
                             QPointF(area.left() + markerWidth + c * cellWidth, area.bottom()));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(area);
    }

private:
    int scheme_;
};

// Indexed by scheme number, so the order has to match SchemeColor's and the stored RowColor
// values.
constexpr std::array<const char*, 8> kCaptions = {"WhiteWhite", "WhiteBlue",   "WhiteCyan", "WhiteGreen",
                                                  "WhiteGray",  "WhiteOrange", "WhiteRed",  "WhiteYellow"};
// Twip positions of the four lines. Each option lies 120 below its picture's top, which centres
// its height of 255 on the picture's 495.
constexpr std::array<int, 4> kOptionTops = {960, 1560, 2160, 2760};
constexpr std::array<int, 4> kPictureTops = {840, 1440, 2040, 2640};
// The control's published property the page reads and writes.
constexpr const char* kRowColor = "RowColor";

} // namespace

GridColorsPage::GridColorsPage(QWidget* control, QWidget* parent) : QDialog(parent)
{
    setObjectName("GridColors");
    setWindowTitle("Grid Row Color");
    // The page's controls are sized for an 8-point dialog font; larger fonts clip the captions.
    QFont pageFont = font();
    pageFont.setPointSizeF(8);
    setFont(pageFont);

    // The gray box sits behind the title as its shadow: created first, so it lies below.
    label2_ = new QLabel(this);
    label2_->setObjectName("Label2");
    label2_->setGeometry(px(1950), px(300), px(2040), px(255));
    label2_->setStyleSheet("QLabel { background: #808080; }");

    label1_ = new QLabel("Select Grid Row Color", this);
    label1_->setObjectName("Label1");
    label1_->setAlignment(Qt::AlignCenter);
    label1_->setGeometry(px(1875), px(240), px(2055), px(255));
    label1_->setStyleSheet("QLabel { color: #000080; background: #FFFFFF; }");

    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    for (int i = 0; i < kSchemeCount; ++i) {
        const int column = i / 4;
        const int line = i % 4;
        auto* option = new QRadioButton(kCaptions.at(static_cast<size_t>(i)), this);
        option->setObjectName(QString("ColorOption(%1)").arg(i));
        option->setGeometry(px(column == 0 ? 1440 : 4320), px(kOptionTops.at(static_cast<size_t>(line))), px(1335),
                            px(255));
        // A caption wider than its design width (fonts differ between systems) widens the
        // button to the right rather than being clipped.
        option->resize(std::max(option->width(), option->sizeHint().width()), option->height());
        group_->addButton(option, i);
        colorOptions_.at(static_cast<size_t>(i)) = option;

        auto* picture = new RowColorSample(i, this);
        picture->setObjectName(QString("PicRowColor(%1)").arg(i));
        picture->setGeometry(px(column == 0 ? 240 : 3120), px(kPictureTops.at(static_cast<size_t>(line))), px(1155),
                             px(495));
        pictures_.at(static_cast<size_t>(i)) = picture;
    }
    // buttonClicked comes from clicks and not from setChecked, so loading a control's scheme does
    // not mark the page as changed.
    connect(group_, &QButtonGroup::buttonClicked, this, [this] { markChanged(); });

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    applyButton_ = buttons_->button(QDialogButtonBox::Apply);
    applyButton_->setEnabled(false);
    connect(buttons_, &QDialogButtonBox::clicked, this, &GridColorsPage::onButtonClicked);

    const int pageWidth = px(kPageWidthTwips);
    const int pageHeight = px(kPageHeightTwips);
    const int margin = px(120);
    const QSize buttonsSize = buttons_->sizeHint();
    buttons_->setGeometry(pageWidth - buttonsSize.width() - margin, pageHeight, buttonsSize.width(),
                          buttonsSize.height());
    setFixedSize(pageWidth, pageHeight + buttonsSize.height() + margin);

    if (control)
        SetSelectedControls({control});
}

// A twip is 1/1440 inch, so 1335 twips at 96 dpi make 89 pixels. A reported resolution of zero or
// less falls back to 96.
int GridColorsPage::px(int twips) const
{
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

void GridColorsPage::SetSelectedControls(const QList<QWidget*>& controls)
{
    controls_.clear();
    for (QWidget* c : controls)
        controls_.append(c);
    // The list holds QPointers, so a control deleted meanwhile reads as null. An empty list, a
    // null first entry or a widget without the property all end as -1, which clears the selection.
    const QVariant rowColor = controls_.isEmpty() || !controls_.first() ? QVariant() : controls_.first()->property(kRowColor);
    selectOption(rowColor.isValid() ? rowColor.toInt() : -1);
    changed_ = false;
    applyButton_->setEnabled(false);
}

void GridColorsPage::selectOption(int scheme)
{
    if (scheme >= 0 && scheme < kSchemeCount) {
        colorOptions_.at(static_cast<size_t>(scheme))->setChecked(true);
        return;
    }
    // Not a scheme: no option is selected (an exclusive group cannot uncheck its last button).
    group_->setExclusive(false);
    for (QRadioButton* option : colorOptions_)
        option->setChecked(false);
    group_->setExclusive(true);
}

int GridColorsPage::SelectedScheme() const
{
    return group_->checkedId();
}

void GridColorsPage::markChanged()
{
    changed_ = true;
    applyButton_->setEnabled(true);
}

void GridColorsPage::ApplyChanges()
{
    QWidget* control = controls_.isEmpty() ? nullptr : controls_.first().data();
    // The property is tested first because setProperty on a widget without RowColor would add a
    // dynamic property of that name.
    if (control && control->property(kRowColor).isValid()) {
        for (int i = 0; i < kSchemeCount; ++i)
            if (colorOptions_.at(static_cast<size_t>(i))->isChecked())
                control->setProperty(kRowColor, QVariant::fromValue(static_cast<short>(i)));
    }
    // Cleared even when nothing was written, for example when the control is gone.
    changed_ = false;
    applyButton_->setEnabled(false);
}

// OK writes only if an option was clicked since the last apply, so RowColor is not set needlessly.
// Cancel lands in the default case and does not undo what Apply wrote earlier.
void GridColorsPage::onButtonClicked(QAbstractButton* button)
{
    switch (buttons_->standardButton(button)) {
    case QDialogButtonBox::Ok:
        if (changed_)
            ApplyChanges();
        accept();
        break;
    case QDialogButtonBox::Apply:
        ApplyChanges();
        break;
    default:
        reject();
        break;
    }
}

} // namespace tamsel
