#pragma once
// The three editor overlays of the control and what each is made of, created at their design
// positions (twips) and hidden:
//   TextBack (white panel) holding TextCtrl (text box);
//   ComboBack holding ComboHide (grey strip with ComboText and ComboButton) over ComboCtrl
//     (the real drop-down list, never visible itself);
//   DateBack holding DateHide (grey strip with DateText and DateButton) over DateCtrl (the
//     real date picker, never visible itself).
// The layout rules arrange each editor's parts inside its panel whenever the panel is resized
// or repainted. They are plain widgets: what opens, places and closes an editor lives in editing/.

#include <QObject>
#include <QRect>

#include <memory>

class QComboBox;
class QFrame;
class QLineEdit;
class QToolButton;

namespace tamsel {

class DateCtrl;
namespace grid {
class GridSurface;
}
namespace host {
class HostServices;
}

class EditorWidgets : public QObject {
    Q_OBJECT
public:
    // Creates every overlay as a child of the control's widget. Twips are converted through
    // hostServices, the control's holder of its host services (read at each use, so a change
    // of services is followed); the strip editors follow grid's right-to-left setting.
    EditorWidgets(QWidget& control, const std::shared_ptr<host::HostServices>& hostServices,
                  const grid::GridSurface& grid);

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

    QRect geometryTwips(const QWidget& widget) const;
    void setGeometryTwips(QWidget& widget, int left, int top, int width, int height) const;
    int textHeightTwips(const QString& text) const;

    QWidget& control_;
    const std::shared_ptr<host::HostServices>& hostServices_;
    const grid::GridSurface& grid_;
};

} // namespace tamsel
