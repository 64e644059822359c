#pragma once
// Writing the records of a bound grid through the provider's recordset: an edited cell of an
// existing record written back at once, a new record added, saved or dropped, the current
// record deleted, and the four moves between records.
//
// Every routine reports its failures in the control's warning box and throws nothing. The
// record state lives in ControlState (RecordDirty, SaveFailed, RecordSaved, SavedBookmark,
// RecordDeleted, AddedRowIndex, PendingRow/PendingCol, OldCellValue/NewCellValue), so that
// the in-place editors can call CommitPendingEdit and SaveRecord with the control's parts.
//
// What keeps the grid and the file in step:
//  - a cleared cell of an existing record writes Null (a zero-length text into a text field
//    that does not accept Null); a field that accepts neither gives the provider's error;
//  - a failed write leaves the file as it was (the recordset's edit is cancelled);
//  - a deletion the provider refuses, or the user declines, keeps the row;
//  - a pending new record is saved before a move to another record; when that save fails the
//    grid stays where it is;
//  - a saved new record's row shows the record as the file holds it; the other rows are left
//    as they are, so that a save costs the same on a table of any length;
//  - an edit of a record someone else saved since the grid read it is not written over their
//    change: the message says so and the user's text stays in the cell.

#include "platform/host/HostServices.h"

#include <QString>

namespace tamsel {
struct ControlParts;
}

namespace tamsel::binding {

void CommitPendingEdit(ControlParts& parts);
void AddNewRecord(ControlParts& parts);
void SaveRecord(ControlParts& parts);
void CancelSaveRecord(ControlParts& parts);
void DeleteRecord(ControlParts& parts);

void FirstRecord(ControlParts& parts);
void PreviousRecord(ControlParts& parts);
void NextRecord(ControlParts& parts);
void LastRecord(ControlParts& parts);

// The text written into a date field for a cell text (one rule for every write of a date).
using host::DateTextForField;

// Messages of record editing.
inline const QString kProviderCannot = QStringLiteral("Current Provider does not support this method.");
inline const QString kSetAddNewAndUpdate =
    QStringLiteral("You must set [AllowAddNew] = True,\nand set [AllowUpdate] = True.");
inline const QString kSetAddNew = QStringLiteral("You must set [AllowAddNew] = True.");
inline const QString kSetUpdate = QStringLiteral("You must set [AllowUpdate] = True.");
inline const QString kLoadGridFirst = QStringLiteral("You must load the Grid with Data.");
inline const QString kSetDelete = QStringLiteral("You must set [AllowDelete] = True.");
inline const QString kDeleteOnUnbound =
    QStringLiteral("Using this Method to delete Record from Bound Grid.\nPlease use [DeleteRow] Method to delete Row.");
inline const QString kSelectOneRow = QStringLiteral("You must select only one row to delete.");
inline const QString kReallyDelete = QStringLiteral("Really do you want to delete this Record ?");

} // namespace tamsel::binding
