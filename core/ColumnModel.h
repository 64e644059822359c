#pragma once
// The column model: what the control knows about each data column (editor kind, lock) and,
// for a bound grid, which columns carry boolean, date and updatable fields; the public column
// members (Cols, ColumnType, ColumnLocked, ColumnHidden, ColWidth, ColHeaderText, AllowUpdate)
// and the three questions other subsystems ask of a column.
//
// Stateless: everything lives in the state record; construct one wherever needed:
//   if (ColumnModel(parts).IsCheckColumn(col)) ...
//
// Errors: messages are warning boxes titled "Vantrel_Grid". Members documented as passing an
// error to the caller throw PlatformError (the public boundary turns it into LastError).

#include <QString>
#include <QStringList>

namespace tamsel {

struct ControlParts;

class ColumnModel {
public:
    explicit ColumnModel(ControlParts& parts) : parts_(parts) {}

    // ---- Public members ---------------------------------------------------------------------
    // Cols assignment: at least 3; clears and reshapes the grid, names the columns
    // "Field 1".., rebuilds the column tables, marks row 1, paints the rows, reports "Cols".
    // Errors of the grid surface, of the painting and an overflow (more than 32768 columns)
    // pass to the caller.
    void AssignCols(int value);
    // Editor kind of a data column; 0 after a message.
    int ColumnType(int New_Col);
    void AssignColumnType(int New_Col, int value);
    // Lock flag; false after a message. A column beyond the tables passes an error.
    bool ColumnLocked(int ColNumber);
    void AssignColumnLocked(int ColNumber, bool value);
    // True when the column's width is 0; false after a message.
    bool ColumnHidden(int ColNumber);
    // Hides (width 0) or shows (the one captured restore width) a column; check-box cells
    // carry their state as "0"/"1" texts while hidden.
    void AssignColumnHidden(int ColNumber, bool value);
    int ColWidth(int New_Col) const;
    void AssignColWidth(int New_Col, int value);
    QString ColHeaderText(int New_Col) const;
    void AssignColHeaderText(int New_Col, const QString& value);
    void AssignAllowUpdate(bool value);

    // ---- For the other subsystems -----------------------------------------------------------
    bool IsDateColumn(int column);
    bool IsCheckColumn(int column);
    bool IsUpdatableColumn(int column);
    void ResizeColumnTables();
    void InitCheckColumn(int column);
    void LockAllColumns();
    void UnlockAllColumns();

    // True when a field-class list holds the column number (entries compared as numbers,
    // blanks around them ignored).
    static bool ListHoldsColumn(const QStringList& entries, int column);
    // The not-found message of ColumnType.
    static QString ColumnNotFoundMessage(int column);

private:
    // The guards of ColumnLocked and ColumnHidden; false after a message.
    bool GuardColumn(int column);
    void SetAllLocks(bool locked);

    ControlParts& parts_;
};

// Messages of the column model.
inline const QString kColsTooFewMessage = QStringLiteral("Number of Columns must be greater than two.");
inline const QString kBoundTypeMessage =
    QStringLiteral("This type is auto adding when load grid bind grid with data.");
inline const QString kColumnZeroMessage = QStringLiteral("Column number must be greater than zero.");
inline const QString kColumnNotFoundMessage = QStringLiteral("This Column not found.");

} // namespace tamsel
