/*
 * Builds the text, combo and date editor panels as hidden children of the control and keeps their
 * contents fitted to them. The constructor sets starting positions in twips and then installs this
 * object as event filter on the three panels. From then on a Resize or Paint of a panel leads
 * through eventFilter to its layout method, so code that places a panel need not arrange what is
 * inside. The combo and date editors share one layout, in which a strip with a text box and drop
 * button covers the real input control.
 */
#include "core/EditorWidgets.h"

#include "platform/grid/GridSurface.h"
#include "platform/host/Twips.h"
#include "platform/widgets/DateCtrl.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QToolButton>

namespace tamsel {

namespace {

constexpr int kButtonWidth = 255;  // the drop buttons of the combo and date editors
const QColor kStripGrey(0xE0, 0xE0, 0xE0);

QFrame* MakePanel(QWidget* parent, const char* name, const QColor* background)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::NoFrame);
    if (background) {
        // A plain child frame does not fill its background by itself, so without this the palette
        // colour set below would not show.
        panel->setAutoFillBackground(true);
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, *background);
        panel->setPalette(palette);
    }
    return panel;
}

QLineEdit* MakeTextBox(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setFrame(false);
    return box;
}

QToolButton* MakeDropButton(QWidget* parent, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setArrowType(Qt::DownArrow);
    // Clicking the button must not take the keyboard focus away from the text box beside it.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

EditorWidgets::EditorWidgets(QWidget& control, const std::shared_ptr<host::HostServices>& hostServices,
                             const grid::GridSurface& grid)
    : QObject(&control), control_(control), hostServices_(hostServices), grid_(grid)
{
    const QColor white(Qt::white);

    TextBack = MakePanel(&control, "TextBack", &white);
    setGeometryTwips(*TextBack, 2640, 840, 1050, 375);
    TextCtrl = MakeTextBox(TextBack, "TextCtrl");
    setGeometryTwips(*TextCtrl, 0, 0, 975, 300);

    ComboBack = MakePanel(&control, "ComboBack", nullptr);
    setGeometryTwips(*ComboBack, 0, 600, 1215, 615);
    ComboCtrl = new QComboBox(ComboBack);
    ComboCtrl->setObjectName("ComboCtrl");
    setGeometryTwips(*ComboCtrl, 0, 240, 1215, 315);
    // Created after ComboCtrl, so Qt stacks the strip above it from the start; the two overlap
    // between 240 and 300 twips.
    ComboHide = MakePanel(ComboBack, "ComboHide", &kStripGrey);
    setGeometryTwips(*ComboHide, 0, 0, 1215, 300);
    ComboText = MakeTextBox(ComboHide, "ComboText");
    setGeometryTwips(*ComboText, 0, 0, 975, 285);
    ComboButton = MakeDropButton(ComboHide, "ComboButton");
    // 960 + 255 = 1215, the strip's full width. The text box ends at 975, so the two overlap by 15
    // twips until the first layout separates them.
    setGeometryTwips(*ComboButton, 960, 0, kButtonWidth, 285);

    DateBack = MakePanel(&control, "DateBack", nullptr);
    setGeometryTwips(*DateBack, 1320, 600, 1245, 615);
    DateCtrl = new tamsel::DateCtrl(DateBack);
    DateCtrl->setObjectName("DateCtrl");
    setGeometryTwips(*DateCtrl, 0, 240, 1215, 300);
    DateHide = MakePanel(DateBack, "DateHide", &kStripGrey);
    setGeometryTwips(*DateHide, 0, 0, 1215, 300);
    DateText = MakeTextBox(DateHide, "DateText");
    setGeometryTwips(*DateText, 0, 0, 975, 285);
    DateButton = MakeDropButton(DateHide, "DateButton");
    setGeometryTwips(*DateButton, 960, 0, kButtonWidth, 285);

    // Qt shows children along with their parent unless they were hidden explicitly, so without
    // this the panels would appear with the control.
    HidePanels();
    for (QWidget* panel : {static_cast<QWidget*>(TextBack), static_cast<QWidget*>(ComboBack),
                           static_cast<QWidget*>(DateBack)})
        panel->installEventFilter(this);
}

void EditorWidgets::HidePanels()
{
    // Hiding a panel hides everything inside it. The shown flags in the state record are not
    // touched here; ControlParts::DropEditors clears them.
    TextBack->hide();
    ComboBack->hide();
    DateBack->hide();
}

void EditorWidgets::LayoutTextEditor()
{
    const QRect back = geometryTwips(*TextBack);
    const int height = textHeightTwips(TextCtrl->text());
    // Centres one line of text, less a 30 twip allowance: a panel 375 high with text 225 high
    // gives a top of 60. A line taller than the panel gets a negative top.
    setGeometryTwips(*TextCtrl, 0, (back.height() - height - 30) / 2, back.width(), height);
    TextCtrl->raise();
}

void EditorWidgets::LayoutComboEditor()
{
    LayoutStripEditor(*ComboBack, *ComboHide, *ComboText, *ComboButton, *ComboCtrl);
}

void EditorWidgets::LayoutDateEditor()
{
    LayoutStripEditor(*DateBack, *DateHide, *DateText, *DateButton, *DateCtrl);
}

void EditorWidgets::LayoutStripEditor(QFrame& back, QFrame& strip, QLineEdit& text, QToolButton& button,
                                      QWidget& hidden)
{
    const QRect panel = geometryTwips(back);
    const int w = panel.width();
    const int h = panel.height();
    const int textHeight = textHeightTwips(text.text());
    const int hiddenHeight = geometryTwips(hidden).height();
    const bool rightToLeft = grid_.RightToLeft();

    // The button sits at the right edge, or at the left edge in a right-to-left grid, with 15
    // twips between it and the text. For w = 1215 the text spans 0 to 945 with the button at 960;
    // right to left, the button is at 0 and the text spans 270 to 1215.
    const int textLeft = rightToLeft ? kButtonWidth + 15 : 0;
    const int buttonLeft = rightToLeft ? 0 : w - kButtonWidth;
    setGeometryTwips(strip, 0, 0, w, h);
    // Keeps its own height and is aligned to the panel's bottom edge: 615 - 315 gives a top of
    // 300. The strip fills the whole panel and so covers it.
    setGeometryTwips(hidden, 0, h - hiddenHeight, w, hiddenHeight);
    setGeometryTwips(text, textLeft, (h - textHeight - 30) / 2, w - kButtonWidth - 15, textHeight);
    setGeometryTwips(button, buttonLeft, 0, kButtonWidth, h - 15);
    text.raise();
    hidden.lower();
}

QRect EditorWidgets::geometryTwips(const QWidget& widget) const
{
    Q_ASSERT(hostServices_);
    return host::TwipsGeometry(*hostServices_, widget);
}

void EditorWidgets::setGeometryTwips(QWidget& widget, int left, int top, int width, int height) const
{
    Q_ASSERT(hostServices_);
    host::SetTwipsGeometry(*hostServices_, widget, left, top, width, height);
}

int EditorWidgets::textHeightTwips(const QString& text) const
{
    return host::TextHeightTwips(*hostServices_, text, control_.font());
}

bool EditorWidgets::eventFilter(QObject* watched, QEvent* event)
{
    // Paint counts as well as Resize because the text height and the grid's reading direction can
    // change while the panel keeps its size.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Paint) {
        if (watched == TextBack)
            LayoutTextEditor();
        else if (watched == ComboBack)
            LayoutComboEditor();
        else if (watched == DateBack)
            LayoutDateEditor();
    }
    // The base filter returns false, so the panel still receives the event and handles it itself.
    return QObject::eventFilter(watched, event);
}

} // namespace tamsel
