#pragma once
// Saving an unbound sheet as a table of a new Access (Jet 4) file, or through such a file made
// for the moment as an HTML file (export/ExportHtml.h).
//
// The table gets one column per data column: a check-box column is Yes/No, a date column
// Date/Time, a column whose non-empty cells are all numbers Long (whole numbers that fit) or
// Double, any other Text of 120 characters, or Memo when a cell is longer than that.
//
// A save either writes every cell or nothing: the file is made in a folder of its own in the
// system's temporary folder, the rows go in in one transaction, and the compacted copy is put
// under the chosen name in one step that never replaces a file (the save dialog has moved an
// existing one aside). A failure is shown in a warning box and leaves no target behind.

#include <QDateTime>
#include <QString>

#include <string>
#include <vector>

namespace tamsel {
struct ControlParts;
namespace host {
class HostServices;
}
namespace grid {
class GridSurface;
}
}

namespace tamsel::saving {

// The public SaveGrid: asks for the file through frmSaveFile, then writes it.
void SaveGrid(ControlParts& parts);

// What a data column becomes in the saved table.
enum class SaveColumnKind { Boolean, Date, Integer, Double, Text, Memo };

// A data column as the save writes it: its kind and, for a numeric column, the value of each
// row's cell (from the first data row; NaN where the cell is empty), read once by the scan.
struct SaveColumnPlan {
    SaveColumnKind kind = SaveColumnKind::Text;
    std::vector<double> numbers;
};

// Longest text a Text column of the saved table holds, in characters.
inline constexpr int kSaveTextSize = 120;

// The kind of data column `column` of rows firstRow..lastRow: the check-box and date kinds
// come from the column model (checkColumn, dateColumn); otherwise at most two passes over the
// cells with the host's numeric test. Whole numbers beyond a Long's range make a Double column.
// With numbers given, a numeric column leaves its values there (see SaveColumnPlan).
SaveColumnKind ScanColumnKind(const grid::GridSurface& grid, int column, int firstRow, int lastRow,
                              bool checkColumn, bool dateColumn, host::HostServices& host,
                              std::vector<double>* numbers = nullptr);

// Makes an empty Jet 4 file at file; sets parts.state.SaveOk (false after its message, which
// names shownFile).
void CreateSaveDatabase(ControlParts& parts, const QString& file, const QString& shownFile);
// CreateSaveDatabase, then the table of the sheet's columns; returns each data column's plan
// (index = column number), or nothing with SaveOk false after its message.
std::vector<SaveColumnPlan> CreateSaveTable(ControlParts& parts, const QString& file, const QString& table,
                                            const QString& shownFile);
// Writes the compacted copy of the database at file to target (which must not exist), in one
// step: target is complete or absent. Throws PlatformError.
void CompactSavedDatabase(const QString& file, const QString& target);

// The system's temporary folder, ending in "/"; /tmp/ when the system names none that exists.
QString TempFolderPath(host::HostServices& host);

// A short decimal text from today's Julian day number plus the time of day as HHMMSS
// (24 March 2010 14:30:05 gives 2598285).
QString MakeTimeStamp(host::HostServices& host);
QString MakeTimeStamp(const QDateTime& now);

// A file path as the value of a connection string's Data Source, quoted where it must be
// (data::connectionStringValue).
std::string DataSourceValue(const QString& file);

// Messages.
inline const QString kBoundSaveMessage = QStringLiteral(
    "The Grid is binding with database file.\nUse [SaveGrid] method when you edit empty Grid,\n"
    "and you want to save data to a new database file.");
QString CreateDatabaseFailedMessage(const QString& file);
QString CreateTableFailedMessage(const QString& file);

} // namespace tamsel::saving
