#pragma once
// The date editor: the text box DateText with its drop button over the cell, backed by the
// hidden picker DateCtrl whose drop-down calendar is all the user sees of it. The text box and
// the picker follow each other: a change of the picker's date shows in the text box, and a
// valid date typed into the text box goes into the picker as it is typed (and when the
// editor's panel is repainted). A pick or a close in the calendar, or a key on it, ends the
// edit at once.
//
// Dates are shown in the control's short-date pattern (DateFormat, the locale's) and read in
// it (a two-digit year falls in 1930..2029), in ISO form, or as the host reads dates. A date
// outside the picker's MinDate..MaxDate is refused like a text that is no date: the cell gets
// the picker's date instead. An emptied text box empties the cell, so that a bound date field
// becomes null, never a zero date.

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace tamsel {
struct ControlParts;
}

namespace tamsel::editing {

// Connects the drop button, the picker's notifications, the typing and the panel's repaint,
// once; a later call only replaces commitDateEdit, the date editor's commit.
void ConnectDateEditor(ControlParts& parts, std::function<void()> commitDateEdit);

// The text a closing date editor puts into its cell: the typed date when it is one, the empty
// text when the box was emptied, else the picker's date.
QString DateEditorCellText(const ControlParts& parts);

// The press of the drop button: the text box shows the picker's date, the calendar opens.
void PressDateButton(ControlParts& parts);

// A text read as a date in the control's pattern, ISO form or the host's reading; none when
// it is no date.
std::optional<QDate> ReadDate(const ControlParts& parts, const QString& text);
// A date as the grid shows it (the control's short-date pattern).
QString DateTextOf(const ControlParts& parts, const QDate& date);

} // namespace tamsel::editing
