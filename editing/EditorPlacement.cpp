#include "editing/EditorPlacement.h"

#include "core/ControlParts.h"
#include "core/EditorWidgets.h"
#include "editing/DateEditor.h"
#include "platform/grid/GridColors.h"
#include "platform/grid/GridSurface.h"
#include "platform/grid/RowSort.h"
#include "platform/widgets/DateCtrl.h"

#include <QComboBox>
#include <QDate>
#include <QFontMetrics>
#include <QFrame>
#include <QLineEdit>

#include <algorithm>
#include <initializer_list>

namespace tamsel::editing {

namespace {

// The strip editors' drop button and the gap before it, beside their text box.
constexpr int kStripButtonAndGapTwips = 270;

// Pixels of the surface's border on each side (what its cell geometry is measured inside of).
int BorderPixels(const grid::GridSurface& grid)
{
    if (grid.BorderStyle() == grid::GridSurface::BorderNone)
        return 0;
    return grid.Appearance() == grid::GridSurface::Appearance3D ? 2 : 1;
}

void SetBackground(QWidget& widget, const QColor& color)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

void SetTextColour(QWidget& widget, const QColor& color)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget.setPalette(palette);
}

void SetDirection(QWidget& widget, bool rightToLeft)
{
    widget.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

// The date editor's panel width (twips) that shows a whole date of the control's pattern in
// the grid's font beside the drop button: the cell's width, or more when a date is wider.
int DatePanelWidth(ControlParts& parts, int cellWidth)
{
    const grid::GridSurface& grid = *parts.flxGrid;
    const QFontMetrics metrics(grid.Font());
    // Wide digits in every place of the pattern, and the cell's own text.
    int textPixels = metrics.horizontalAdvance(DateTextOf(parts, QDate(2088, 12, 28)));
    textPixels = std::max(textPixels, metrics.horizontalAdvance(grid.Text()));
    // The text box's inner margins and caret.
    constexpr int kTextBoxMarginPixels = 6;
    const int needed = parts.PixelsToTwipsX(textPixels + kTextBoxMarginPixels) + kStripButtonAndGapTwips;
    return std::max(cellWidth, needed);
}

} // namespace

void PlaceEditorPanel(ControlParts& parts, QWidget& panel)
{
    ControlState& state = parts.state;
    grid::GridSurface& grid = *parts.flxGrid;

    // How far the vertical scroll bar shifts the cells: CellLeft without and with the bars.
    state.SavedScrollBars = grid.ScrollBars();
    grid.SetScrollBars(grid::GridSurface::ScrollNone);
    const int leftWithoutBars = grid.CellLeft();
    grid.SetScrollBars(static_cast<short>(state.SavedScrollBars));
    const int leftWithBars = grid.CellLeft();

    const int cellWidth = grid.CellWidth();
    const int cellHeight = grid.CellHeight();
    const int cellLeft = grid.CellLeft();
    const int cellTop = grid.CellTop();
    const int border = parts.PixelsToTwipsX(BorderPixels(grid));

    int left = grid.Left() + border + cellLeft - 15;
    if (grid.RightToLeft() && leftWithBars < leftWithoutBars)
        left += state.ScrollBarWidth;
    const int top = grid.Top() + parts.PixelsToTwipsY(BorderPixels(grid)) + cellTop;
    // A date editor wider than its cell reaches over the next cell (the one before it when
    // right to left), staying inside the control where it can.
    const int width = &panel == parts.editors->DateBack ? DatePanelWidth(parts, cellWidth) : cellWidth;
    if (width > cellWidth) {
        if (grid.RightToLeft())
            left -= width - cellWidth;
        const int controlWidth = parts.PixelsToTwipsX(parts.owner.width());
        left = std::max(0, std::min(left, controlWidth - width));
    }
    parts.SetTwipsGeometry(panel, left, top, width, cellHeight - 15);
}

void ApplyEditorAlignment(ControlParts& parts, QLineEdit& box, EditorKind kind)
{
    grid::GridSurface& grid = *parts.flxGrid;
    const Qt::Alignment vertical = Qt::AlignVCenter;
    if (grid.RightToLeft()) {
        box.setAlignment(Qt::AlignRight | vertical);
        return;
    }
    const short alignment = grid.CellAlignment();
    if (alignment >= 0 && alignment <= 2) {
        box.setAlignment(Qt::AlignLeft | vertical);
    } else if (alignment >= 3 && alignment <= 5) {
        box.setAlignment(Qt::AlignHCenter | vertical);
    } else if (alignment >= 6 && alignment <= 8) {
        box.setAlignment(Qt::AlignRight | vertical);
    } else if (alignment == grid::GridSurface::AlignGeneral) {
        const QString text = grid.Text();
        bool right = grid::ReadNumber(text).has_value();
        if (!right && kind == EditorKind::Date)
            right = ReadDate(parts, text).has_value();
        box.setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | vertical);
    }
}

void ApplyCellLook(ControlParts& parts, EditorKind kind)
{
    grid::GridSurface& grid = *parts.flxGrid;
    EditorWidgets& e = *parts.editors;
    const QPalette base = grid.palette();
    const QColor back = grid::ToQColor(grid.CellBackColor(), base);
    const QColor fore = grid::ToQColor(grid.CellForeColor(), base);
    const QFont font = grid.Font();
    const bool rightToLeft = grid.RightToLeft();

    switch (kind) {
    case EditorKind::Text:
        for (QWidget* w : {static_cast<QWidget*>(e.TextBack), static_cast<QWidget*>(e.TextCtrl)})
            SetBackground(*w, back);
        SetTextColour(*e.TextCtrl, fore);
        e.TextCtrl->setFont(font);
        SetDirection(*e.TextCtrl, rightToLeft);
        return;
    case EditorKind::Combo:
        for (QWidget* w : {static_cast<QWidget*>(e.ComboBack), static_cast<QWidget*>(e.ComboHide),
                           static_cast<QWidget*>(e.ComboText)})
            SetBackground(*w, back);
        SetTextColour(*e.ComboText, fore);
        SetTextColour(*e.ComboCtrl, fore);
        e.ComboText->setFont(font);
        e.ComboCtrl->setFont(font);
        SetDirection(*e.ComboCtrl, rightToLeft);
        return;
    case EditorKind::Date:
        for (QWidget* w : {static_cast<QWidget*>(e.DateBack), static_cast<QWidget*>(e.DateHide),
                           static_cast<QWidget*>(e.DateText)})
            SetBackground(*w, back);
        SetTextColour(*e.DateText, fore);
        e.DateText->setFont(font);
        e.DateCtrl->setFont(font);
        return;
    }
}

bool CurrentCellInView(ControlParts& parts)
{
    grid::GridSurface& grid = *parts.flxGrid;
    return grid.RowIsVisible(grid.Row()) && grid.ColIsVisible(grid.Col());
}

} // namespace tamsel::editing
