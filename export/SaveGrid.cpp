/*
 * Turns an unbound sheet into a one-table Jet file in two stages: CreateSaveTable scans the
 * columns and creates the table, then WriteRows fills it, and SaveGrid sends a compacted copy to
 * the chosen name or on to ExportHtml. The stages are linked by the vector of SaveColumnPlan,
 * indexed by grid column, which carries each column's kind and the numbers already read. The
 * user's choices arrive in the process-wide SaveVariables. The create stage shows its own message
 * and reports through parts.state.SaveOk, while the later steps throw and leave the message to
 * SaveGrid.
 */
#include "export/SaveGrid.h"

#include "core/ColumnModel.h"
#include "core/ControlParts.h"
#include "core/ProcessWide.h"
#include "export/ExportHtml.h"
#include "export/SaveFileDialog.h"
#include "export/ScratchFolder.h"
#include "platform/common/PlatformError.h"
#include "platform/data/Catalog.h"
#include "platform/data/Connection.h"
#include "platform/data/ConnectionString.h"
#include "platform/grid/GridSurface.h"
#include "platform/host/HostServices.h"
#include "platform/jet/writer/DatabaseWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QProgressBar>

#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

namespace tamsel::saving {

namespace {

// The progress bar moves at most this often (25 times a second).
constexpr qint64 kProgressIntervalMs = 40;

// Ends with a semicolon so that callers can append "Data Source=" directly.
const std::string kProvider = "Provider=Microsoft.Jet.OLEDB.4.0;";

// For cell texts, table names and column names. File paths go through QFile::encodeName instead,
// which gives the file system's encoding.
std::string Utf8(const QString& text)
{
    return text.toStdString();
}

// Updates a progress bar no more often than kProgressIntervalMs.
class ProgressSteps {
public:
    explicit ProgressSteps(QProgressBar* bar) : bar_(bar) { clock_.start(); }
    // The first value and the one marked last get past the time limit, so a short run still shows
    // something and a long one ends on its final value. A null bar makes every call a no-op.
    void Step(int value, bool last = false)
    {
        if (!bar_ || (!last && shown_ && clock_.elapsed() < kProgressIntervalMs))
            return;
        bar_->setValue(value);
        shown_ = true;
        clock_.restart();
    }

private:
    QProgressBar* bar_;
    QElapsedTimer clock_;
    bool shown_ = false;
};

// The maximum is raised to the minimum when there is nothing to count: a sheet without data
// columns asks for 1 to 0 and gets 1 to 1.
void ShowProgress(QProgressBar* bar, int minimum, int maximum)
{
    if (!bar)
        return;
    bar->setMinimum(minimum);
    bar->setMaximum(std::max(minimum, maximum));
    bar->setVisible(true);
    bar->setFocus();
}

void HideProgress(QProgressBar* bar)
{
    if (bar)
        bar->setVisible(false);
}

// The numeric test: the host's locale conversion, finite values only. The locale's conversion
// is costly and a sheet holds many cells, so texts of plain ASCII digits (a leading "-", at most
// one "." or "," between digits) are read here directly: whole numbers mean the same in every
// locale, and a decimal separator is read directly once the host has read sample texts with it
// the same way (a locale whose group separator it is, or that does not know it, reads them
// otherwise, and then its texts keep going to the host).
class NumberReader {
public:
    explicit NumberReader(host::HostServices& host) : host_(host) {}

    // Tries the cheap reading first and asks the host when the text is not plain or its separator
    // is not proven. A whole number leaves separator at 0, so it is accepted without probing the
    // locale. The order of the test matters: PlainValue may set separator and still return
    // nothing, so separator counts only together with a value.
    std::optional<double> operator()(const QString& text)
    {
        char plain[kLongestPlain + 1];
        char16_t separator = 0;
        if (const std::optional<double> value = PlainValue(text, plain, separator);
            value && (!separator || SeparatorIsPlain(separator)))
            return value;
        return HostValue(text);
    }

private:
    static constexpr qsizetype kLongestPlain = 40;

    // The text's value when it has the plain form; separator is the decimal separator it uses.
    static std::optional<double> PlainValue(const QString& text, char* plain, char16_t& separator)
    {
        const qsizetype size = text.size();
        if (size == 0 || size > kLongestPlain)
            return std::nullopt;
        qsizetype separatorAt = -1;
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t c = text[i].unicode();
            if (c >= u'0' && c <= u'9') {
                plain[i] = static_cast<char>(c);
            } else if (c == u'-' && i == 0) {
                plain[i] = '-';
            } else if ((c == u'.' || c == u',') && separatorAt < 0) {
                separatorAt = i;
                separator = c;
                // std::from_chars knows only "." as the decimal point, whatever the text used:
                // "1,5" becomes "1.5" here, while separator remembers the comma.
                plain[i] = '.';
            } else {
                return std::nullopt;
            }
        }
        // Turns away a lone "-" and a separator without digits on both sides, such as ".5", "-.5"
        // or "5.". The host decides what those mean.
        const qsizetype firstDigit = plain[0] == '-' ? 1 : 0;
        if (firstDigit == size || separatorAt == firstDigit || separatorAt == size - 1)
            return std::nullopt;
        if (separatorAt < 0) {
            long long whole = 0;
            // A whole number too long for long long is an error here and goes to the host. The
            // buffer has no terminating zero, so its end is passed explicitly.
            const auto [end, error] = std::from_chars(plain, plain + size, whole);
            if (error != std::errc() || end != plain + size)
                return std::nullopt;
            return static_cast<double>(whole);
        }
        double value = 0;
        const auto [end, error] = std::from_chars(plain, plain + size, value);
        if (error != std::errc() || end != plain + size || !std::isfinite(value))
            return std::nullopt;
        return value;
    }

    std::optional<double> HostValue(const QString& text)
    {
        const std::optional<double> value = host_.TextToNumber(text);
        if (!value || !std::isfinite(*value))
            return std::nullopt;
        return value;
    }

    // Decides once per reader and separator whether the direct reading can be used. The samples
    // include "1.234", whose three trailing digits look like a group: where the host reads "1,234"
    // as 1234, PlainValue gives 1.234, the two differ, and texts with a comma keep going to the
    // host. Both readings must agree on all the samples.
    bool SeparatorIsPlain(char16_t separator)
    {
        std::optional<bool>& known = separator == u'.' ? dotIsPlain_ : commaIsPlain_;
        if (!known) {
            known = true;
            for (const char* sample : {"-12.5", "1.234", "1234.5", "007.50", "-1234567.0625", "0.1"}) {
                QString text = QString::fromLatin1(sample);
                text.replace(QLatin1Char('.'), QChar(separator));
                char plain[kLongestPlain + 1];
                char16_t used = 0;
                if (HostValue(text) != PlainValue(text, plain, used)) {
                    known = false;
                    break;
                }
            }
        }
        return *known;
    }

    host::HostServices& host_;
    std::optional<bool> dotIsPlain_;
    std::optional<bool> commaIsPlain_;
};

// The range is -2147483648 to 2147483647, so a cell holding 3000000000 makes its column Double.
bool FitsLong(double value)
{
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

QString ColumnName(const grid::GridSurface& grid, int column)
{
    const QString header = grid.TextMatrix(0, column);
    return header.isEmpty() ? QStringLiteral("Field") + SignReservedNumber(column) : header;
}

// The last data row to save: the empty entry row at the end is left out. A check-box cell of
// that row holds no text (its state is its picture); a ticked box counts as content.
int LastRowToSave(ControlParts& parts, ColumnModel& columns)
{
    grid::GridSurface& grid = *parts.flxGrid;
    // With one fixed row and 11 rows in all, last is 10, and the result is 10 or, when that row is
    // empty, 9. At most one row is dropped, so empty rows above it are saved.
    const int last = grid.Rows() - grid.FixedRows();
    if (last < grid.FixedRows())
        return last;
    const int dataColumns = parts.state.DataColCount;
    bool empty = true;
    for (int c = 1; c <= dataColumns && c < grid.Cols(); ++c) {
        if (columns.IsCheckColumn(c)) {
            if (!grid.TextMatrix(last, c).isEmpty())
                grid.SetTextMatrix(last, c, QString());
            // CellPicture takes no position and answers for the current cell, so the row and
            // column are set first. The sheet's current cell is moved by this and not put back.
            grid.SetRow(last);
            grid.SetCol(c);
            if (grid.CellPicture() == parts.checkedPicture)
                empty = false;
        } else if (!grid.TextMatrix(last, c).isEmpty()) {
            empty = false;
        }
    }
    return empty ? last - 1 : last;
}

// A cell's text as the value the table's column stores. Dates keep the day only, as the
// control's short-date pattern writes them.
class CellValues {
public:
    explicit CellValues(host::HostServices& host) : host_(host), numberOf_(host) {}

    // index: the row's place among the data rows (for the scan's numbers).
    jet::Value Of(const SaveColumnPlan& column, const QString& text, int index, int row, int col)
    {
        switch (column.kind) {
        case SaveColumnKind::Integer:
        case SaveColumnKind::Double: {
            // Reuses the number the scan read for this row, so the text is converted only when the
            // list is too short or holds NaN there. The index counts from the first data row, as
            // in ScanColumnKind, and differs from the grid row by FixedRows.
            const auto known = static_cast<std::size_t>(index) < column.numbers.size()
                                   ? std::optional<double>(column.numbers[static_cast<std::size_t>(index)])
                                   : std::nullopt;
            const auto value = known && !std::isnan(*known) ? known : numberOf_(text);
            // A text that does not read as a number leaves the switch and is handed to the writer
            // as text.
            if (!value)
                break;
            if (column.kind == SaveColumnKind::Integer)
                return static_cast<std::int64_t>(*value);
            return *value;
        }
        case SaveColumnKind::Date: {
            // Dates repeat; the locale's conversion is asked once per distinct text.
            auto known = dates_.find(text);
            if (known == dates_.end()) {
                // Stored as whole days since 30 December 1899, the zero day of Access dates: 24
                // March 2010 becomes 40261. Taking date() from the result drops any time of day.
                const auto value = host_.TextToDate(text);
                known = dates_.insert(text, value ? std::optional<jet::DateTime>(jet::DateTime{static_cast<double>(
                                                        QDate(1899, 12, 30).daysTo(value->date()))})
                                                  : std::nullopt);
            }
            // The throw names the cell and ends the whole save, because WriteRows rolls back and
            // passes the error on.
            if (!*known)
                throw PlatformError("The cell in row " + std::to_string(row) + ", column " + std::to_string(col) +
                                    " (\"" + text.toStdString() + "\") is not a date.");
            return **known;
        }
        case SaveColumnKind::Boolean:
        case SaveColumnKind::Text:
        case SaveColumnKind::Memo:
            break;
        }
        return Utf8(text);
    }

private:
    host::HostServices& host_;
    NumberReader numberOf_;
    QHash<QString, std::optional<jet::DateTime>> dates_;
};

// Writes rows FixedRows..lastRow into the table of file, in one transaction of the engine's
// writer: the new file is the save's own, so the values go to the engine as they are, without
// a statement to carry them.
void WriteRows(ControlParts& parts, const QString& file, const QString& table, const std::vector<SaveColumnPlan>& plans,
               int lastRow)
{
    grid::GridSurface& grid = *parts.flxGrid;
    host::HostServices& host = parts.Host();
    const int dataColumns = parts.state.DataColCount;

    // Plans has one entry per data column plus the unused entry 0. A different size means
    // DataColCount has changed since the scan, and plans[c] below could then read past the end or
    // describe the wrong column.
    if (plans.size() != static_cast<std::size_t>(dataColumns) + 1)
        throw PlatformError("The sheet's columns changed while it was being saved.");

    const std::unique_ptr<jet::writer::DatabaseWriter> writer =
        jet::writer::DatabaseWriter::open(QFile::encodeName(file).toStdString());
    const std::string tableName = Utf8(table);
    const std::size_t tableColumns = writer->table(tableName).columns.size();
    if (tableColumns != static_cast<std::size_t>(dataColumns))
        throw PlatformError("The new table '" + tableName + "' has " + std::to_string(tableColumns) +
                            " columns where the sheet has " + std::to_string(dataColumns) + ".");

    ShowProgress(parts.pb, 1, lastRow + 1);
    ProgressSteps progress(parts.pb);
    CellValues values(host);
    // One buffer serves all the rows. This works because the inner loop assigns every element anew
    // before insertRow is called.
    std::vector<jet::Value> row(static_cast<std::size_t>(dataColumns));
    writer->begin();
    try {
        for (int r = grid.FixedRows(); r <= lastRow; ++r) {
            for (int c = 1; c <= dataColumns; ++c) {
                const SaveColumnPlan& column = plans[static_cast<std::size_t>(c)];
                const QString text = grid.TextMatrix(r, c);
                jet::Value& value = row[static_cast<std::size_t>(c - 1)];
                // Must come before the test for empty text: a ticked box has its state in the
                // picture and may have no text. The result is true or false and never the empty
                // value, which fits CreateSaveTable leaving Yes/No columns without the nullable
                // attribute.
                if (column.kind == SaveColumnKind::Boolean) {
                    grid.SetRow(r);
                    grid.SetCol(c);
                    const grid::Picture picture = grid.CellPicture();
                    // A cell without either picture (a hidden column keeps "1"/"0" texts) goes by its text.
                    value = picture == parts.checkedPicture ||
                            (picture != parts.uncheckedPicture && text == QLatin1String("1"));
                } else if (text.isEmpty()) {
                    // An empty cell is stored as no value, not as zero or an empty text, also in
                    // Text and Memo columns.
                    value = std::monostate{};
                } else {
                    value = values.Of(column, text, r - grid.FixedRows(), r, c);
                }
            }
            writer->insertRow(tableName, row);
            progress.Step(r, r == lastRow);
        }
        writer->commit();
    } catch (...) {
        // The failure may come from commit itself, so the transaction is checked before it is
        // rolled back. An error from the rollback is swallowed so that the rethrow reports the
        // first cause.
        if (writer->inTransaction()) {
            try {
                writer->rollback();
            } catch (const std::exception&) {
            }
        }
        throw;
    }
}

// The one failure handler of SaveGrid.
void ShowSaveFailure(ControlParts& parts, const QString& description)
{
    parts.Host().SetScreenPointer(host::ScreenPointer::Default);
    HideProgress(parts.pb);
    parts.Warn(description);
}

} // namespace

std::string DataSourceValue(const QString& file)
{
    return data::connectionStringValue(QFile::encodeName(file).toStdString());
}

QString CreateDatabaseFailedMessage(const QString& file)
{
    return QStringLiteral("Can't Save ") + file + QStringLiteral(" to MDB file.\n") +
           QStringLiteral("Data is invalid or not compatible as database file.");
}

QString CreateTableFailedMessage(const QString& file)
{
    return QStringLiteral("Can't Save ") + file + QStringLiteral(" to MDB file with given table.\n") +
           QStringLiteral("Data is invalid or not compatible as database file,\n") + QStringLiteral("or invalid field name.");
}

SaveColumnKind ScanColumnKind(const grid::GridSurface& grid, int column, int firstRow, int lastRow, bool checkColumn,
                              bool dateColumn, host::HostServices& host, std::vector<double>* numbers)
{
    if (checkColumn)
        return SaveColumnKind::Boolean;
    if (dateColumn)
        return SaveColumnKind::Date;
    // The numeric test and the whole-number test in one pass: each cell is converted once.
    NumberReader numberOf(host);
    // Both start true and only a non-empty cell can disprove them, so a column without any content
    // becomes Integer. Cells reading 1, 2.5 and empty give Double, with numbers holding 1, 2.5 and
    // NaN.
    bool numeric = true;
    bool whole = true;
    if (numbers)
        numbers->assign(static_cast<std::size_t>(std::max(0, lastRow - firstRow + 1)), std::nan(""));
    for (int r = firstRow; r <= lastRow; ++r) {
        const QString text = grid.TextMatrix(r, column);
        if (text.isEmpty())
            continue;
        const std::optional<double> value = numberOf(text);
        if (!value) {
            // One non-numeric cell settles the matter, so the rest is not converted. The values
            // gathered so far are cleared below, as a text column does not use them.
            numeric = false;
            break;
        }
        if (numbers)
            (*numbers)[static_cast<std::size_t>(r - firstRow)] = *value;
        if (whole && (*value != std::floor(*value) || !FitsLong(*value)))
            whole = false;
    }
    if (numeric)
        return whole ? SaveColumnKind::Integer : SaveColumnKind::Double;
    if (numbers)
        numbers->clear();
    // A text of exactly 120 still fits a Text column and 121 makes it Memo. QString::size counts
    // UTF-16 units, so a character outside the basic plane counts as two.
    for (int r = firstRow; r <= lastRow; ++r)
        if (grid.TextMatrix(r, column).size() > kSaveTextSize)
            return SaveColumnKind::Memo;
    return SaveColumnKind::Text;
}

void CreateSaveDatabase(ControlParts& parts, const QString& file, const QString& shownFile)
{
    // SaveOk is this function's only result: it is set first and cleared on failure, and callers
    // must test it before they use the file. Errors are not passed on.
    parts.state.SaveOk = true;
    host::HostServices& host = parts.Host();
    host.SetScreenPointer(host::ScreenPointer::Hourglass);
    host.Yield();
    try {
        {
            // The inner block ends the catalog's life before the function goes on, so it is gone
            // when the file is next opened. Engine Type 5 asks for the Jet 4 format.
            data::Catalog catalog;
            catalog.Create(kProvider + "Data Source=" + DataSourceValue(file) + ";" + "Jet OLEDB:Engine Type=5");
        }
        host.SetScreenPointer(host::ScreenPointer::Default);
    } catch (const std::exception&) {
        host.SetScreenPointer(host::ScreenPointer::Default);
        parts.state.SaveOk = false;
        parts.Warn(CreateDatabaseFailedMessage(shownFile));
    }
}

std::vector<SaveColumnPlan> CreateSaveTable(ControlParts& parts, const QString& file, const QString& table,
                                            const QString& shownFile)
{
    host::HostServices& host = parts.Host();
    CreateSaveDatabase(parts, file, shownFile);
    // The message has been shown already, so the caller gets an empty result and only needs to
    // look at SaveOk.
    if (!parts.state.SaveOk) {
        host.SetScreenPointer(host::ScreenPointer::Default);
        return {};
    }
    std::vector<SaveColumnPlan> plans;
    try {
        host.SetScreenPointer(host::ScreenPointer::Hourglass);
        host.Yield();
        grid::GridSurface& grid = *parts.flxGrid;
        ColumnModel model(parts);
        const int dataColumns = parts.state.DataColCount;
        ShowProgress(parts.pb, 1, dataColumns);
        ProgressSteps progress(parts.pb);

        auto connection = std::make_shared<data::Connection>();
        connection->Open(kProvider + "Data Source=" + DataSourceValue(file) + ";" + "Persist Security Info=False;");
        data::Catalog catalog;
        catalog.SetActiveConnection(connection);
        data::Table newTable;
        newTable.SetName(Utf8(table));
        // Entry 0 stays unused so that plans[c] belongs to grid column c; the data columns start
        // at 1.
        plans.assign(static_cast<std::size_t>(std::max(dataColumns, 0)) + 1, SaveColumnPlan{});
        for (int c = 1; c <= dataColumns; ++c) {
            const std::string name = Utf8(ColumnName(grid, c));
            SaveColumnPlan& plan = plans[static_cast<std::size_t>(c)];
            // The scan includes the entry row at the end, which LastRowToSave may leave out later.
            // Its empty cells are skipped by the scan and so change no column's kind.
            const SaveColumnKind kind = ScanColumnKind(grid, c, grid.FixedRows(), grid.Rows() - grid.FixedRows(),
                                                       model.IsCheckColumn(c), model.IsDateColumn(c), host, &plan.numbers);
            plan.kind = kind;
            switch (kind) {
            case SaveColumnKind::Boolean: newTable.Columns().Append(name, static_cast<int>(data::AdoType::Boolean), 0); break;
            case SaveColumnKind::Date: newTable.Columns().Append(name, static_cast<int>(data::AdoType::Date), 8); break;
            case SaveColumnKind::Integer: newTable.Columns().Append(name, static_cast<int>(data::AdoType::Integer), 0); break;
            case SaveColumnKind::Double: newTable.Columns().Append(name, static_cast<int>(data::AdoType::Double), 0); break;
            case SaveColumnKind::Text:
                newTable.Columns().Append(name, static_cast<int>(data::AdoType::VarWChar), kSaveTextSize);
                break;
            case SaveColumnKind::Memo: newTable.Columns().Append(name, static_cast<int>(data::AdoType::LongVarWChar), 0); break;
            }
            // Empty cells are written as no value, so these columns must accept that. A Jet Yes/No
            // column cannot hold null, and WriteRows gives it true or false in each row.
            if (kind != SaveColumnKind::Boolean)
                newTable.Columns().Item(name).SetAttributes(data::adColNullable);
            progress.Step(c, c == dataColumns);
        }
        catalog.Tables().Append(newTable);
        // The catalog shares the connection, so it lets go of it before the close. WriteRows then
        // opens the same file through its own writer.
        catalog.SetActiveConnection(nullptr);
        connection->Close();
        host.SetScreenPointer(host::ScreenPointer::Default);
        HideProgress(parts.pb);
        return plans;
    } catch (const std::exception&) {
        host.SetScreenPointer(host::ScreenPointer::Default);
        HideProgress(parts.pb);
        parts.state.SaveOk = false;
        parts.Warn(CreateTableFailedMessage(shownFile));
        return {};
    }
}

void CompactSavedDatabase(const QString& file, const QString& target)
{
    data::CompactDatabase(kProvider + "Data Source=" + DataSourceValue(file),
                          kProvider + "Data Source=" + DataSourceValue(target) + ";" + "Jet OLEDB:Engine Type=5");
}

QString TempFolderPath(host::HostServices& host)
{
    QString folder = host.TempFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStringLiteral("/tmp");
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString MakeTimeStamp(const QDateTime& now)
{
    const QDate today = now.date();
    const double d = today.day();
    const double m = today.month();
    const double y = today.year();
    // Counts the year from March, which puts the leap day at the end: January and February belong
    // to the year before, with m1 10 and 11, and March has m1 0.
    const double y1 = y - std::floor((12 - m) / 10);
    double m1 = m + 9;
    if (m1 >= 12)
        m1 -= 12;
    // For 24 March 2010 this is 2455210 + 0 + 24 + 59 = 2455293. Being above 2299160, it gets the
    // Gregorian correction, 51 - 38 = 13 days, which leaves 2455280.
    double j = std::floor((y1 + 4712) * 365.25) + std::floor(m1 * 30.6001 + 0.5) + d + 59;
    if (j > 2299160)
        j -= std::floor(std::floor(y1 / 100 + 49) * 0.75) - 38;
    const QTime time = now.time();
    // 14:30:05 gives 143005, which is added to the day number and not appended. Two moments can
    // therefore share a stamp: 14:30:04 on the next day gives the same sum. SaveGrid relies on the
    // scratch folder's unique name to keep saves apart.
    const long long t = time.hour() * 10000LL + time.minute() * 100LL + time.second();
    return QString::number(static_cast<long long>(j) + t);
}

QString MakeTimeStamp(host::HostServices& host)
{
    return MakeTimeStamp(host.Now());
}

void SaveGrid(ControlParts& parts)
{
    ControlState& state = parts.state;
    host::HostServices& host = parts.Host();
    if (state.IsBound) {
        parts.Warn(kBoundSaveMessage);
        return;
    }
    {
        // The block destroys the dialog before the save begins. Its choices outlive it in the
        // process-wide SaveVariables.
        SaveFileDialog dialog(host, &parts.owner);
        host.ShowModal(dialog);
    }
    SaveVariables& save = ProcessSaveVariables();
    if (!save.SaveConfirmed)
        return;

    try {
        // The database is made and filled in a folder of its own; only the finished,
        // compacted copy reaches the chosen name.
        ScratchFolder scratch(TempFolderPath(host));
        // A copy, because SaveFilePath is redirected below for an HTML save. Messages should name
        // the file the user chose and not the working file.
        const QString shownFile = save.SaveFilePath;
        const QString work = scratch.File(QStringLiteral("TEMP") + MakeTimeStamp(host) + QStringLiteral(".mdb"));
        const std::vector<SaveColumnPlan> plans = CreateSaveTable(parts, work, save.SaveTableName, shownFile);
        if (!state.SaveOk) {
            host.SetScreenPointer(host::ScreenPointer::Default);
            return;
        }
        {
            WaitCursor wait(parts);
            host.Yield();
            ColumnModel columns(parts);
            const int lastRow = LastRowToSave(parts, columns);
            WriteRows(parts, work, save.SaveTableName, plans, lastRow);
            if (save.SaveFileType == 1) {
                // For HTML the compacted database is only a step on the way, so it goes into the
                // scratch folder and is removed with it. SaveFilePath keeps this path afterwards.
                save.SaveFilePath = scratch.File(QStringLiteral("compacted.mdb"));
                CompactSavedDatabase(work, save.SaveFilePath);
            } else {
                CompactSavedDatabase(work, save.SaveFilePath);
            }
        }
        // WriteRows leaves the bar visible when it succeeds, so it is hidden here. After an
        // exception ShowSaveFailure does it.
        HideProgress(parts.pb);
        // Must stay inside the try block, while scratch still exists: its destructor removes
        // compacted.mdb.
        if (save.SaveFileType == 1)
            ExportHtml(parts);
    } catch (const std::exception& error) {
        // The wait cursor and the scratch folder were destroyed as the exception left the try
        // block, so the working files have been cleaned up before the message appears.
        ShowSaveFailure(parts, QString::fromStdString(error.what()));
    } catch (...) {
        ShowSaveFailure(parts, QStringLiteral("An unknown error stopped the save."));
    }
}

} // namespace tamsel::saving
