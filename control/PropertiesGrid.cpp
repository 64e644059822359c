// The public properties that are windows onto the grid surface: the persisted grid settings,
// the plain pass-throughs and the pass-throughs inside an error handler.
#include "control/PropertyAccess.h"
#include "control/VantrelGrid.h"
#include "core/SurfaceValues.h"

namespace tamsel {

using grid::GridSurface;

// SetCellAlignment, SetColAlignment and SetColAlignmentFixed send their value through here, while
// the matching getters return the surface's code without translating it back. Assigning
// GridAlignRight therefore sends 7 to the surface, and a later read gives a surface code, which a
// host must not take for a GridAlignment value.
short ToSurfaceAlignment(short gridAlignment)
{
    // The three enum cases come first: a number equal to one of them is translated even when the
    // caller meant it as a surface code.
    switch (gridAlignment) {
    case GridAlignLeft: return GridSurface::AlignLeftCenter;
    case GridAlignRight: return GridSurface::AlignRightCenter;
    case GridAlignCenter: return GridSurface::AlignCenterCenter;
    // There is no range check. Any other number goes on unchanged, so accepting or refusing it is
    // left to the surface.
    default: return gridAlignment;
    }
}

// ---- Grid settings ----------------------------------------------------------------------

BorderStyleConst VantrelGrid::BorderStyle() const
{
    // The cast checks nothing: a number that no enumerator names would reach the caller as it is.
    // The getters of the other enum settings work the same way. ReadGrid needs a non-const
    // ControlParts, which a const member can still give because parts_ is a pointer.
    return ReadGrid(*parts_, [](GridSurface& g) { return static_cast<BorderStyleConst>(g.BorderStyle()); });
}

// The setters in this section share one path: AssignGridSetting runs the lambda on the surface and
// then reports the property by name. The name is plain text that the compiler cannot check against
// the setter, so a setter copied from another one needs its strings changed by hand.
void VantrelGrid::SetBorderStyle(BorderStyleConst value)
{
    // ToInt16 runs inside the lambda and before the surface call. If it throws, the surface keeps
    // its old style and no change is reported. Converting ahead of AssignGridSetting would move
    // that error outside the boundary.
    AssignGridSetting(*parts_, "BorderStyle", [&](GridSurface& g) { g.SetBorderStyle(ToInt16("BorderStyle", value)); });
}

AppearanceStyleConst VantrelGrid::Appearance() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return static_cast<AppearanceStyleConst>(g.Appearance()); });
}

void VantrelGrid::SetAppearance(AppearanceStyleConst value)
{
    // The property name is given twice, once for the change report and once for the 16-bit
    // conversion. The two have to stay equal.
    AssignGridSetting(*parts_, "Appearance", [&](GridSurface& g) { g.SetAppearance(ToInt16("Appearance", value)); });
}

ScrollBarsConst VantrelGrid::ScrollBars() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return static_cast<ScrollBarsConst>(g.ScrollBars()); });
}

void VantrelGrid::SetScrollBars(ScrollBarsConst value)
{
    AssignGridSetting(*parts_, "ScrollBars", [&](GridSurface& g) { g.SetScrollBars(ToInt16("ScrollBars", value)); });
}

AllowResizeConst VantrelGrid::AllowUserResizing() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return static_cast<AllowResizeConst>(g.AllowUserResizing()); });
}

void VantrelGrid::SetAllowUserResizing(AllowResizeConst value)
{
    AssignGridSetting(*parts_, "AllowUserResizing",
                      [&](GridSurface& g) { g.SetAllowUserResizing(ToInt16("AllowUserResizing", value)); });
}

FocusRectConst VantrelGrid::FocusRect() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return static_cast<FocusRectConst>(g.FocusRect()); });
}

void VantrelGrid::SetFocusRect(FocusRectConst value)
{
    AssignGridSetting(*parts_, "FocusRect", [&](GridSurface& g) { g.SetFocusRect(ToInt16("FocusRect", value)); });
}

GridLineConst VantrelGrid::GridLines() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return static_cast<GridLineConst>(g.GridLines()); });
}

void VantrelGrid::SetGridLines(GridLineConst value)
{
    AssignGridSetting(*parts_, "GridLines", [&](GridSurface& g) { g.SetGridLines(ToInt16("GridLines", value)); });
}

GridLineConst VantrelGrid::GridLinesFixed() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return static_cast<GridLineConst>(g.GridLinesFixed()); });
}

// Shares the GridLineConst type with SetGridLines but writes a separate surface setting under its
// own name. A host that wants both parts of the grid to look alike has to assign both properties.
void VantrelGrid::SetGridLinesFixed(GridLineConst value)
{
    AssignGridSetting(*parts_, "GridLinesFixed",
                      [&](GridSurface& g) { g.SetGridLinesFixed(ToInt16("GridLinesFixed", value)); });
}

short VantrelGrid::GridLineWidth() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.GridLineWidth(); });
}

// The value is already a short, so ToInt16 is not needed. Zero or a negative width reaches the
// surface unchanged, and the change is reported unless the surface throws.
void VantrelGrid::SetGridLineWidth(short value)
{
    AssignGridSetting(*parts_, "GridLineWidth", [&](GridSurface& g) { g.SetGridLineWidth(value); });
}

short VantrelGrid::GridLineWidthFixed() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.GridLineWidthFixed(); });
}

void VantrelGrid::SetGridLineWidthFixed(short value)
{
    AssignGridSetting(*parts_, "GridLineWidthFixed", [&](GridSurface& g) { g.SetGridLineWidthFixed(value); });
}

unsigned int VantrelGrid::GridColor() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.GridColor(); });
}

// AssignGridSetting does not compare the new value with the current one. Assigning the same colour
// twice sets the surface twice and calls ReportPropertyChange twice.
void VantrelGrid::SetGridColor(unsigned int value)
{
    AssignGridSetting(*parts_, "GridColor", [&](GridSurface& g) { g.SetGridColor(value); });
}

unsigned int VantrelGrid::GridColorFixed() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.GridColorFixed(); });
}

void VantrelGrid::SetGridColorFixed(unsigned int value)
{
    AssignGridSetting(*parts_, "GridColorFixed", [&](GridSurface& g) { g.SetGridColorFixed(value); });
}

unsigned int VantrelGrid::BackColor() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.BackColor(); });
}

// This colour does not decide the look of data rows alone: row colouring paints odd data rows with
// kOddRowColor, whatever is set here.
void VantrelGrid::SetBackColor(unsigned int value)
{
    AssignGridSetting(*parts_, "BackColor", [&](GridSurface& g) { g.SetBackColor(value); });
}

unsigned int VantrelGrid::BackColorFixed() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.BackColorFixed(); });
}

void VantrelGrid::SetBackColorFixed(unsigned int value)
{
    AssignGridSetting(*parts_, "BackColorFixed", [&](GridSurface& g) { g.SetBackColorFixed(value); });
}

unsigned int VantrelGrid::BackColorSel() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.BackColorSel(); });
}

void VantrelGrid::SetBackColorSel(unsigned int value)
{
    AssignGridSetting(*parts_, "BackColorSel", [&](GridSurface& g) { g.SetBackColorSel(value); });
}

unsigned int VantrelGrid::ForeColor() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.ForeColor(); });
}

void VantrelGrid::SetForeColor(unsigned int value)
{
    AssignGridSetting(*parts_, "ForeColor", [&](GridSurface& g) { g.SetForeColor(value); });
}

unsigned int VantrelGrid::ForeColorFixed() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.ForeColorFixed(); });
}

void VantrelGrid::SetForeColorFixed(unsigned int value)
{
    AssignGridSetting(*parts_, "ForeColorFixed", [&](GridSurface& g) { g.SetForeColorFixed(value); });
}

unsigned int VantrelGrid::ForeColorSel() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.ForeColorSel(); });
}

void VantrelGrid::SetForeColorSel(unsigned int value)
{
    AssignGridSetting(*parts_, "ForeColorSel", [&](GridSurface& g) { g.SetForeColorSel(value); });
}

bool VantrelGrid::Redraw() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.Redraw(); });
}

// Redraw takes the same path as the persisted settings. Switching it to false before a batch of
// changes and back to true afterwards therefore makes two ReportPropertyChange calls.
void VantrelGrid::SetRedraw(bool value)
{
    AssignGridSetting(*parts_, "Redraw", [&](GridSurface& g) { g.SetRedraw(value); });
}

bool VantrelGrid::WordWrap() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.WordWrap(); });
}

void VantrelGrid::SetWordWrap(bool value)
{
    AssignGridSetting(*parts_, "WordWrap", [&](GridSurface& g) { g.SetWordWrap(value); });
}

// The font comes back by value, so editing the returned QFont leaves the grid as it was. To change
// one attribute, read the font, alter the copy and hand it to SetFont, which also reports the
// change.
QFont VantrelGrid::Font() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.Font(); });
}

void VantrelGrid::SetFont(const QFont& value)
{
    AssignGridSetting(*parts_, "Font", [&](GridSurface& g) { g.SetFont(value); });
}

QFont VantrelGrid::FontFixed() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.FontFixed(); });
}

void VantrelGrid::SetFontFixed(const QFont& value)
{
    AssignGridSetting(*parts_, "FontFixed", [&](GridSurface& g) { g.SetFontFixed(value); });
}

// ---- Plain pass-throughs ----------------------------------------------------------------

int VantrelGrid::Row() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.Row(); });
}

// From here on the setters use AtBoundaryVoid directly: an error still passes to the caller, but
// ReportPropertyChange is not called. A new property whose changes must be reported needs
// AssignGridSetting instead.
void VantrelGrid::SetRow(int value)
{
    AtBoundaryVoid(*parts_, [&] { parts_->flxGrid->SetRow(value); });
}

int VantrelGrid::Col() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.Col(); });
}

void VantrelGrid::SetCol(int value)
{
    AtBoundaryVoid(*parts_, [&] { parts_->flxGrid->SetCol(value); });
}

int VantrelGrid::Rowsel() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.RowSel(); });
}

void VantrelGrid::SetRowsel(int value)
{
    AtBoundaryVoid(*parts_, [&] { parts_->flxGrid->SetRowSel(value); });
}

int VantrelGrid::Colsel() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.ColSel(); });
}

void VantrelGrid::SetColsel(int value)
{
    AtBoundaryVoid(*parts_, [&] { parts_->flxGrid->SetColSel(value); });
}

unsigned int VantrelGrid::CellBackColor() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.CellBackColor(); });
}

// No row or column is given, so the target comes from the state the surface already holds. Any
// positioning has to happen before this call.
void VantrelGrid::SetCellBackColor(unsigned int value)
{
    AtBoundaryVoid(*parts_, [&] { parts_->flxGrid->SetCellBackColor(value); });
}

unsigned int VantrelGrid::CellForeColor() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.CellForeColor(); });
}

void VantrelGrid::SetCellForeColor(unsigned int value)
{
    AtBoundaryVoid(*parts_, [&] { parts_->flxGrid->SetCellForeColor(value); });
}

short VantrelGrid::CellAlignment() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.CellAlignment(); });
}

void VantrelGrid::SetCellAlignment(short value)
{
    // GridAlignCenter, for example, reaches the surface as 4.
    AtBoundaryVoid(*parts_, [&] { parts_->flxGrid->SetCellAlignment(ToSurfaceAlignment(value)); });
}

short VantrelGrid::ColAlignment(int Index) const
{
    return ReadGrid(*parts_, [&](GridSurface& g) { return g.ColAlignment(Index); });
}

void VantrelGrid::SetColAlignment(int Index, short value)
{
    AtBoundaryVoid(*parts_, [&] { parts_->flxGrid->SetColAlignment(Index, ToSurfaceAlignment(value)); });
}

short VantrelGrid::ColAlignmentFixed(int Index) const
{
    return ReadGrid(*parts_, [&](GridSurface& g) { return g.ColAlignmentFixed(Index); });
}

void VantrelGrid::SetColAlignmentFixed(int Index, short value)
{
    // Uses the same translation as SetColAlignment, so one GridAlignment value gives the same code
    // for both settings. Without it the raw enum number would be read as a surface code.
    AtBoundaryVoid(*parts_, [&] { parts_->flxGrid->SetColAlignmentFixed(Index, ToSurfaceAlignment(value)); });
}

QString VantrelGrid::TextMatrix(int New_Row, int New_Col) const
{
    return ReadGrid(*parts_, [&](GridSurface& g) { return g.TextMatrix(New_Row, New_Col); });
}

// Replaces the text on the surface and calls neither the record functions of binding/ nor
// ReportPropertyChange itself.
void VantrelGrid::SetTextMatrix(int New_Row, int New_Col, const QString& value)
{
    AtBoundaryVoid(*parts_, [&] { parts_->flxGrid->SetTextMatrix(New_Row, New_Col, value); });
}

int VantrelGrid::RowHeight(int Index) const
{
    return ReadGrid(*parts_, [&](GridSurface& g) { return g.RowHeight(Index); });
}

// Row heights go straight to the surface, whereas SetColWidth goes through ColumnModel. A rule
// added there for widths has no effect on heights.
void VantrelGrid::SetRowHeight(int Index, int value)
{
    AtBoundaryVoid(*parts_, [&] { parts_->flxGrid->SetRowHeight(Index, value); });
}

bool VantrelGrid::RowIsVisible(int Index) const
{
    return ReadGrid(*parts_, [&](GridSurface& g) { return g.RowIsVisible(Index); });
}

bool VantrelGrid::ColIsVisible(int Index) const
{
    return ReadGrid(*parts_, [&](GridSurface& g) { return g.ColIsVisible(Index); });
}

// The cell's height, left, top and width are four separate reads that take no coordinates. Code
// that places something over a cell should read them together, with no move to another cell in
// between.
int VantrelGrid::CellHeight() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.CellHeight(); });
}

int VantrelGrid::CellLeft() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.CellLeft(); });
}

int VantrelGrid::CellTop() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.CellTop(); });
}

int VantrelGrid::CellWidth() const
{
    return ReadGrid(*parts_, [](GridSurface& g) { return g.CellWidth(); });
}

// ---- Pass-throughs inside a handler -----------------------------------------------------

int VantrelGrid::MouseRow() const
{
    // No fallback is passed, so a failed read shows the warning and gives 0. The caller cannot
    // tell this from a real row 0.
    return WithWarning(*parts_, [&] { return parts_->flxGrid->MouseRow(); });
}

int VantrelGrid::MouseCol() const
{
    return WithWarning(*parts_, [&] { return parts_->flxGrid->MouseCol(); });
}

QString VantrelGrid::TextArray(int Index) const
{
    // After a failure the result is an empty string, the same as for an empty cell.
    return WithWarning(*parts_, [&] { return parts_->flxGrid->TextArray(Index); });
}

void VantrelGrid::SetTextArray(int Index, const QString& value)
{
    // A failure ends in the warning box and the call returns normally, so the host's code runs on.
    // SetTextMatrix differs here: its error reaches the caller.
    WithWarningVoid(*parts_, [&] { parts_->flxGrid->SetTextArray(Index, value); });
}

short VantrelGrid::LeftCol() const
{
    // The narrowing to 16 bits is part of the guarded body. If ToInt16 throws for a column number,
    // the host sees a warning and gets 0.
    return WithWarning(*parts_, [&] { return ToInt16("LeftCol", parts_->flxGrid->LeftCol()); });
}

void VantrelGrid::SetLeftCol(short value)
{
    WithWarningVoid(*parts_, [&] { parts_->flxGrid->SetLeftCol(value); });
}

int VantrelGrid::TopRow() const
{
    return WithWarning(*parts_, [&] { return parts_->flxGrid->TopRow(); });
}

void VantrelGrid::SetTopRow(int value)
{
    WithWarningVoid(*parts_, [&] { parts_->flxGrid->SetTopRow(value); });
}

QString VantrelGrid::Clip() const
{
    // An empty result can mean a failed read, which matters to a host that stores the text over
    // something else.
    return WithWarning(*parts_, [&] { return parts_->flxGrid->Clip(); });
}

void VantrelGrid::SetClip(const QString& value)
{
    // Nothing here undoes cells the surface may have written before it threw. WithWarningVoid
    // catches std::exception, and a thrown object of another type passes on to the caller.
    WithWarningVoid(*parts_, [&] { parts_->flxGrid->SetClip(value); });
}

} // namespace tamsel
