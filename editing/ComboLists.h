#pragma once
// Combo lists: the item list of each combo column (a fixed list, or the distinct values of a
// field of a table in the loaded file), the one drop-down list (ComboCtrl) the combo editor
// fills from it each time it opens, and the drop button. A binding can make a column a lookup,
// whose picks write the matching key into another column and into the current record.
//
// A column's items are one text, separated by "/" (ComboItems). The drop-down list holds all
// of them from one split of that text and shows them a batch at a time as it is scrolled, so
// that a list of 100,000 items opens at once; typing to pick searches all of them.
//
// Errors: every member shows its failures in the control's warning box (the messages below)
// and throws nothing.

#include <QString>

#include <functional>

namespace tamsel {
struct ControlParts;
}
namespace tamsel::grid {
class GridSurface;
}

namespace tamsel::editing {

// ---- Public members ----------------------------------------------------------------------
// The distinct values of SourceField in SourceTable become the items of ComboCol, which
// becomes a combo column; when DistenationField names another grid column's field, picks are
// looked up: the matching DistenationField value goes into that column and its record.
void BindDataCombo(ControlParts& parts, int ComboCol, const QString& SourceTable, const QString& SourceField,
                   const QString& DistenationField);
// A fixed list of items separated by "/"; a trailing "/" is removed from ComboList too.
void ComboItemsList(ControlParts& parts, int ComboCol, QString& ComboList);
// Empties the drop-down list (the column's stored items stay).
void ClearComboBox(ControlParts& parts, int NewCol);
// Items now in the drop-down list (all of them, shown or not yet); NewCol is not used.
short ComboListCount(ControlParts& parts, int NewCol);

// The first grid column whose bound field name is exactly field (where a lookup writes its
// key); 0 when none is.
int DestinationColumn(const grid::GridSurface& g, const QString& field);

// ---- The combo editor's list ---------------------------------------------------------------
// Gives ComboCtrl its list model and connects the drop button, once; a later call only
// replaces listSelected, the list's selection handling (the combo editor's text takes the
// list's text, and a pick commits while ComboPickCommits is set). Without one, the text box
// only takes the list's text.
void ConnectComboList(ControlParts& parts, std::function<void()> listSelected);
// Fills the drop-down list from the items of column col (blanks around each item removed,
// an empty piece an empty item, an empty text no items); returns the number of items.
int LoadComboList(ControlParts& parts, int col);
// The control selects an item of the list: the list's selection handling runs as for a pick.
void SelectComboItem(ControlParts& parts, int index);
// The press of the drop button: the list drops down; a typed text selects the first item it
// begins with (any letter case) and makes the next pick commit; an empty text selects the
// first item.
void PressComboButton(ControlParts& parts);

// Messages.
inline const QString kColumnNotPositive = QStringLiteral("Column number must be greater than zero.");
inline const QString kBindFailed =
    QStringLiteral("The field not found in the table was given.\nPlease verify the correct field name to view Combo box.");
inline const QString kSlashQuestion = QStringLiteral(
    "This delimiter must be a slash [/]\nDo you want to replace the string of Combo List?\nIf you click [No], the Combo "
    "List will be one item.");
inline const QString kOneItemOnly = QStringLiteral("Now, the Combo List has only one item.");
inline const QString kSetCorrectColumns = QStringLiteral("Set the correct Columns of the Grid.");
// "The Column # n not found." and its advice (load the data, or set a data source).
QString ColumnNotFoundMessage(int column, bool forClear);

} // namespace tamsel::editing
