#pragma once
// The three editor overlays of the control and what each is made of, created at their design
// positions (twips) and hidden:
//   TextBack (white panel) holding TextCtrl (text box);
//   ComboBack holding ComboHide (grey strip with ComboText and ComboButton) over ComboCtrl
//     (the real drop-down list, never visible itself);
//   DateBack holding DateHide (grey strip with DateText and DateButton) over DateCtrl (the
//     real date picker, never visible itself).
// The layout rules arrange each editor's parts inside its panel whenever the panel is resized
// or repainted. What opens, places and closes an editor lives with the editing behaviour.

#include <QObject>

class QComboBox;
class QFrame;
class QLineEdit;
class QToolButton;

namespace tamsel {

struct ControlParts;
class DateCtrl;

class EditorWidgets : public QObject {
    Q_OBJECT
public:
    // Creates every overlay as a child of the control (parts.owner).
    explicit EditorWidgets(ControlParts& parts);

    QFrame* TextBack = nullptr;
    QLineEdit* TextCtrl = nullptr;

    QFrame* ComboBack = nullptr;
    QFrame* ComboHide = nullptr;
    QLineEdit* ComboText = nullptr;
    QToolButton* ComboButton = nullptr;
    QComboBox* ComboCtrl = nullptr;

    QFrame* DateBack = nullptr;
    QFrame* DateHide = nullptr;
    QLineEdit* DateText = nullptr;
    QToolButton* DateButton = nullptr;
    tamsel::DateCtrl* DateCtrl = nullptr;

    // Arrange one editor's parts from its panel's current width and height.
    void LayoutTextEditor();
    void LayoutComboEditor();
    void LayoutDateEditor();

    // Hides the three panels (the shown flags of the state are the caller's).
    void HidePanels();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutStripEditor(QFrame& back, QFrame& strip, QLineEdit& text, QToolButton& button, QWidget& hidden);

    ControlParts& parts_;
};

} // namespace tamsel
