#include "core/Lifecycle.h"

#include "core/CheckPictures.h"
#include "core/ControlParts.h"
#include "core/EditorWidgets.h"
#include "platform/grid/GridColors.h"
#include "platform/data/Connection.h"
#include "platform/data/Recordset.h"
#include "platform/grid/GridSurface.h"
#include "platform/widgets/DateCtrl.h"
#include "platform/widgets/FileOpenDialog.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>

#include <algorithm>
#include <cmath>
#include <exception>

namespace tamsel {

namespace {

constexpr int kMarkerColumnWidth = 480;
constexpr short kCentreCentre = 4;
constexpr int kStripHeight = 240;  // the progress bar and the caption below the grid
const QString kRowMarker = QStringLiteral(">>");
// MarkedRow when the row marked last was taken off the grid: no row known to hold the marker.
constexpr int kNoMarkedRow = -1;

QLabel* MakePictureHolder(ControlParts& parts, const char* name, const grid::Picture& picture, int left, int top)
{
    auto* holder = new QLabel(&parts.owner);
    holder->setObjectName(name);
    holder->setPixmap(picture.Pixmap());
    parts.SetTwipsGeometry(*holder, left, top, 225, 225);
    holder->hide();
    return holder;
}

QMenu* MakeSortMenu(QWidget* owner, const char* name, const QString& caption, const char* ascName,
                    const QString& ascCaption, const char* descName, const QString& descCaption)
{
    auto* menu = new QMenu(caption, owner);
    menu->setObjectName(name);
    QAction* ascending = menu->addAction(ascCaption);
    ascending->setObjectName(ascName);
    QAction* descending = menu->addAction(descCaption);
    descending->setObjectName(descName);
    return menu;
}

// Child widgets of the control in stacking order (bottom first), windows left out.
QList<QWidget*> StackedChildren(QWidget& owner)
{
    QList<QWidget*> result;
    for (QObject* child : owner.children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            result << widget;
    return result;
}

// Puts `top` (bottom first) in front of the other children, touching nothing when they are
// already there (the layout rule runs on every paint).
void BringToFront(QWidget& owner, const QList<QWidget*>& top)
{
    const QList<QWidget*> stacked = StackedChildren(owner);
    if (stacked.size() >= top.size() && stacked.mid(stacked.size() - top.size()) == top)
        return;
    for (QWidget* widget : top)
        widget->raise();
}

} // namespace

void CreateChildControls(ControlParts& parts)
{
    QWidget* owner = &parts.owner;

    parts.flxGrid = new grid::GridSurface(owner);
    parts.flxGrid->setObjectName("flxGrid");
    parts.flxGrid->move(0, 0);
    // A host that gives the control the focus gives the keyboard to the grid surface.
    owner->setFocusProxy(parts.flxGrid);

    parts.editors = new EditorWidgets(parts.owner, parts.hostServices, *parts.flxGrid);

    parts.pb = new QProgressBar(owner);
    parts.pb->setObjectName("pb");
    parts.pb->setTextVisible(false);

    parts.lblAbout = new QLabel(owner);
    parts.lblAbout->setObjectName("lblAbout");
    QFont captionFont(QStringLiteral("Arial"));
    captionFont.setPointSizeF(8.25);
    parts.lblAbout->setFont(captionFont);
    parts.lblAbout->setAlignment(Qt::AlignCenter);
    QPalette captionPalette = parts.lblAbout->palette();
    captionPalette.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    parts.lblAbout->setPalette(captionPalette);

    const qreal ratio = owner->devicePixelRatioF();
    parts.checkedPicture = grid::Picture::FromPixmap(DrawCheckBoxPicture(true, ratio));
    parts.uncheckedPicture = grid::Picture::FromPixmap(DrawCheckBoxPicture(false, ratio));
    // Check-box cells are told apart by picture identity.
    Q_ASSERT(!(parts.checkedPicture == parts.uncheckedPicture));
    parts.imgChecked = MakePictureHolder(parts, "imgChecked", parts.checkedPicture, 3720, 960);
    parts.imgUnchecked = MakePictureHolder(parts, "imgUnchecked", parts.uncheckedPicture, 3960, 960);

    parts.mnuSortA = MakeSortMenu(owner, "mnuSortA", QStringLiteral("SortingA"), "SortAscA",
                                  QString::fromUtf8("ترتيب (فرز) تصاعدى"), "SortDescA",
                                  QString::fromUtf8("ترتيب (فرز) تنازلى"));
    parts.mnuSortA->setLayoutDirection(Qt::RightToLeft);
    parts.mnuSortE = MakeSortMenu(owner, "mnuSortE", QStringLiteral("SortingE"), "SortAscE",
                                  QStringLiteral("Sort Ascending"), "SortDescE", QStringLiteral("Sort Descending"));

    parts.cmnDlg = new FileOpenDialog(owner);
}

void InitializeControl(ControlParts& parts)
{
    ControlState& state = parts.state;
    // Positions and sizes of the control and its children are twips throughout. The date
    // picker shows the locale's short dates.
    parts.editors->DateCtrl->SetFormat(DateCtrl::dtpCustom);
    state.DateFormat = GetShortDatePattern(parts);
    parts.editors->DateCtrl->SetCustomFormat(state.DateFormat);
    ApplyLayoutRule(parts);
    parts.lblAbout->setText(kAboutCaption);
    parts.pb->hide();
    ApplyLayoutRule(parts);  // the caption is sized to its text
    SetUpEditors(parts);
    state.ScrollBarWidth = GetScrollBarWidth(parts);
    ShowRowMarker(parts, parts.flxGrid->FixedRows());
    // A new control: unbound, nothing pending, clicks may start edits.
    state.IsBound = false;
    state.RecordDirty = false;
    state.RestoreWidthPending = true;
    state.CellClickEditing = true;
    state.EditorKeyActive = false;
    state.EditorEscPressed = false;
    state.QuietReload = false;
    state.DataColCount = 0;
}

void TerminateControl(ControlParts& parts)
{
    CloseDataSource(parts);
}

void ApplyLayoutRule(ControlParts& parts)
{
    if (!parts.flxGrid)
        return;
    const int scaleWidth = parts.PixelsToTwipsX(parts.owner.width());
    const int scaleHeight = parts.PixelsToTwipsY(parts.owner.height());
    grid::GridSurface& grid = *parts.flxGrid;

    // The bottom strip: the progress bar and the caption, one beside the other.
    const int stripTop = scaleHeight - kStripHeight + 15;
    const QRect pb = parts.TwipsGeometry(*parts.pb);
    parts.SetTwipsGeometry(*parts.pb, 15, stripTop, pb.width(), kStripHeight);
    const int captionWidth = parts.PixelsToTwipsX(parts.lblAbout->sizeHint().width());
    parts.SetTwipsGeometry(*parts.lblAbout, 15, stripTop, captionWidth, kStripHeight);
    // A control shorter than the strip leaves the grid no height (never a negative one).
    grid.SetWidth(std::max(0, scaleWidth - 15));
    grid.SetHeight(std::max(0, scaleHeight - kStripHeight + 15));
    // Grid, then caption, in front; an open editor panel stays in front of both.
    QList<QWidget*> front{parts.flxGrid, parts.lblAbout};
    for (QWidget* panel : {static_cast<QWidget*>(parts.editors->TextBack),
                           static_cast<QWidget*>(parts.editors->ComboBack),
                           static_cast<QWidget*>(parts.editors->DateBack)})
        if (!panel->isHidden())
            front << panel;
    BringToFront(parts.owner, front);
    // The progress bar spans the grid's width.
    parts.SetTwipsGeometry(*parts.pb, 15, stripTop, std::max(0, grid.Width() - 15), kStripHeight);
}

void SetUpEditors(ControlParts& parts)
{
    Q_ASSERT_X(parts.flxGrid && parts.editors, "SetUpEditors", "the child controls are created first");
    EditorWidgets& editors = *parts.editors;
    grid::GridSurface& grid = *parts.flxGrid;
    ResetGrid(parts);
    parts.imgChecked->hide();
    parts.imgUnchecked->hide();
    // Each editor takes the grid's font and the width of its current cell.
    const int cellWidth = grid.CellWidth();
    auto setWidth = [&](QWidget& widget) {
        const QRect r = parts.TwipsGeometry(widget);
        parts.SetTwipsGeometry(widget, r.x(), r.y(), cellWidth, r.height());
    };
    editors.TextCtrl->setFont(grid.Font());
    setWidth(*editors.TextCtrl);
    editors.TextCtrl->hide();
    // The hidden list writes in the grid's cell colour.
    QPalette listPalette = editors.ComboCtrl->palette();
    listPalette.setColor(QPalette::Text, grid::ToQColor(grid.CellForeColor(), listPalette));
    listPalette.setColor(QPalette::ButtonText, grid::ToQColor(grid.CellForeColor(), listPalette));
    editors.ComboCtrl->setPalette(listPalette);
    setWidth(*editors.ComboCtrl);
    editors.ComboCtrl->setFont(grid.Font());
    editors.ComboCtrl->hide();
    editors.LayoutComboEditor();
    editors.DateCtrl->setFont(grid.Font());
    editors.DateCtrl->hide();
    setWidth(*editors.DateCtrl);
    // The picker starts on the date its text box shows, when that is a date it accepts.
    if (const auto date = parts.Host().TextToDate(editors.DateText->text()); date && date->date().isValid()) {
        const QDate value = date->date();
        if (value >= editors.DateCtrl->MinDate() && value <= editors.DateCtrl->MaxDate())
            editors.DateCtrl->SetValue(value);
    }
    editors.LayoutDateEditor();
    editors.LayoutTextEditor();
}

void ResetGrid(ControlParts& parts)
{
    Q_ASSERT_X(parts.flxGrid && parts.editors, "ResetGrid", "the child controls are created first");
    grid::GridSurface& grid = *parts.flxGrid;
    ControlState& state = parts.state;
    // Two rows and three columns, one of each fixed.
    grid.Clear();
    grid.SetFixedRows(1);
    grid.SetFixedCols(1);
    grid.SetRows(2);
    grid.SetCols(3);
    grid.SetColWidth(1, -1);
    grid.SetColWidth(2, -1);
    // The marker column: centred, 480 twips; formats reach the current cell only.
    grid.SetAllowBigSelection(false);
    grid.SetFillStyle(0);
    grid.SetColAlignment(0, kCentreCentre);
    grid.SetColWidth(0, kMarkerColumnWidth);
    grid.SetAllowBigSelection(false);
    // The column tables keep the size of the last Cols assignment.
    state.DataColCount = grid.Cols() - 1;
    grid.SetCol(1);
    grid.SetRow(1);
    grid.Refresh();
    // No editor open, nothing bound or pending.
    parts.DropEditors();
    state.IsBound = false;
    state.RecordDirty = false;
    state.CellClickEditing = false;
    ShowRowMarker(parts, grid.FixedRows());
    grid.SetRow(1);
    grid.SetCol(1);
}

void ShowRowMarker(ControlParts& parts, int row)
{
    ControlState& state = parts.state;
    grid::GridSurface& grid = *parts.flxGrid;
    const int fixedRows = grid.FixedRows();
    // Rows still to come in a streamed load carry no marker.
    const int present = grid.RowsPresent();
    // Moving the marker costs the same on any number of rows: when the row marked last still
    // holds the marker and no row went since, it is the only one to empty, beside the rows
    // added since (a new record's row, rows a load delivered). Rows that moved (sorted, inserted
    // above it, deleted) leave another text there, and every row is looked at.
    const int last = state.MarkedRow;
    const int before = state.MarkedRowsPresent;
    const bool known = before > 0 && before <= present;
    const bool noneMarked = known && last == kNoMarkedRow;
    const bool lastStillMarked = known && last >= fixedRows && last < before && grid.TextMatrix(last, 0) == kRowMarker;
    if (lastStillMarked || noneMarked) {
        if (lastStillMarked && last != row)
            grid.SetTextMatrix(last, 0, QString());
        if (before < present)
            for (int r : grid.RowsWithText(0, before, present - 1))
                grid.SetTextMatrix(r, 0, QString());
    } else {
        for (int r : grid.RowsWithText(0, fixedRows, present - 1))
            grid.SetTextMatrix(r, 0, QString());
    }
    grid.SetTextMatrix(row, 0, kRowMarker);
    state.MarkedRow = row;
    state.MarkedRowsPresent = grid.RowsPresent();
}

void RowMarkerRowRemoving(ControlParts& parts, int row)
{
    ControlState& state = parts.state;
    grid::GridSurface& grid = *parts.flxGrid;
    const int before = state.MarkedRowsPresent;
    // A row added since the marking is looked at anyway; so is every row when nothing is known.
    if (before <= 0 || before > grid.RowsPresent() || row < grid.FixedRows() || row >= before)
        return;
    const int last = state.MarkedRow;
    if (last != kNoMarkedRow && (last < grid.FixedRows() || last >= before || grid.TextMatrix(last, 0) != kRowMarker)) {
        state.MarkedRowsPresent = 0;
        return;
    }
    state.MarkedRowsPresent = before - 1;
    if (last == row)
        state.MarkedRow = kNoMarkedRow;
    else if (last > row)
        state.MarkedRow = last - 1;
}

void CloseDataSource(ControlParts& parts)
{
    ControlState& state = parts.state;
    // An edit of the closed records is over: the cell moves of what follows (a load emptying
    // the grid for the next records) write nothing back into those.
    state.OldCellValueTaken = false;
    try {
        if (state.Recordset) {
            if (state.Recordset->State() == data::adStateOpen)
                state.Recordset->Close();
            state.Recordset.reset();
        }
        if (state.Connection) {
            if (state.Connection->State() == data::adStateOpen)
                state.Connection->Close();
            state.Connection.reset();
        }
    } catch (const std::exception& error) {
        parts.Warn(QString::fromStdString(error.what()));
    }
}

void ClearGrid(ControlParts& parts)
{
    ControlState& state = parts.state;
    if (state.IsBound)
        CloseDataSource(parts);
    // The field classes describe the table loaded last; the free sheet that follows has
    // plain columns, which ColumnType alone decides.
    state.BoolFieldList.clear();
    state.BoolFields.clear();
    state.DateFieldList.clear();
    state.DateFields.clear();
    state.UpdatableFieldList.clear();
    state.UpdatableFields.clear();
    ResetGrid(parts);
}

QString GetLocaleText(ControlParts& parts, host::LocaleScope locale, host::LocaleItem item)
{
    const std::optional<QString> text = parts.Host().LocaleInfo(locale, item);
    return text ? *text : QString();
}

QString GetShortDatePattern(ControlParts& parts)
{
    return GetLocaleText(parts, host::LocaleScope::SystemDefault, host::LocaleItem::ShortDate);
}

int GetScrollBarWidth(ControlParts& parts)
{
    // Single precision, rounded to the nearest integer (halves to even).
    const float twips = static_cast<float>(parts.Host().VerticalScrollBarWidthPixels()) *
                        static_cast<float>(parts.Host().TwipsPerPixelX());
    return static_cast<int>(std::nearbyint(twips));
}

} // namespace tamsel
