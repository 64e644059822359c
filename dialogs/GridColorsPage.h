#pragma once
// The GridColors page: lets a user pick the row colour scheme of a grid control. A host opens
// it as a dialog for one control (or for a selection of controls, of which the first counts);
// OK and Apply set the control's RowColor, which repaints it and reports the change. The page
// reads and writes the control through its published "RowColor" property, as any property
// page does; a widget without that property selects no option and is left alone.

#include <QDialog>
#include <QList>
#include <QPointer>

#include <array>

class QAbstractButton;
class QButtonGroup;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tamsel {

class GridColorsPage : public QDialog {
    Q_OBJECT
public:
    explicit GridColorsPage(QWidget* control = nullptr, QWidget* parent = nullptr);

    // The controls the page works on; the first one is read and written. Selects the option
    // of its RowColor (no option when RowColor is not a scheme) and clears the changed mark.
    void SetSelectedControls(const QList<QWidget*>& controls);

    // Writes the selected scheme to the first selected control's RowColor and clears the
    // changed mark. Nothing happens while no option is selected.
    void ApplyChanges();

    // A click on an option since the page was opened or last applied.
    bool Changed() const { return changed_; }

    // The scheme of the selected option, or -1 when no option is selected.
    int SelectedScheme() const;

    QRadioButton* ColorOption(int index) const { return colorOptions_.at(static_cast<size_t>(index)); }
    QWidget* PicRowColor(int index) const { return pictures_.at(static_cast<size_t>(index)); }
    QLabel* Label1() const { return label1_; }
    QLabel* Label2() const { return label2_; }
    QPushButton* ApplyButton() const { return applyButton_; }

    // Size of the page area (above the dialog's buttons), in twips.
    static constexpr int kPageWidthTwips = 5925;
    static constexpr int kPageHeightTwips = 3495;

private:
    void selectOption(int scheme);
    void markChanged();
    void onButtonClicked(QAbstractButton* button);
    // Twips to this widget's logical pixels.
    int px(int twips) const;

    QList<QPointer<QWidget>> controls_;
    std::array<QRadioButton*, 8> colorOptions_{};
    std::array<QWidget*, 8> pictures_{};
    QButtonGroup* group_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* label2_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    bool changed_ = false;
};

} // namespace tamsel
