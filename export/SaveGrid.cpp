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
#include "platform/data/Recordset.h"
#include "platform/grid/GridSurface.h"
#include "platform/host/HostServices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressBar>

#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

namespace tamsel::saving {

namespace {

// The progress bar moves at most this often (25 times a second).
constexpr qint64 kProgressIntervalMs = 40;

const std::string kProvider = "Provider=Microsoft.Jet.OLEDB.4.0;";

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

// Updates a progress bar no more often than kProgressIntervalMs.
class ProgressSteps {
public:
    explicit ProgressSteps(QProgressBar* bar) : bar_(bar) { clock_.start(); }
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

// The numeric test: the host's locale conversion, finite values only.
std::optional<double> NumberOf(host::HostServices& host, const QString& text)
{
    const std::optional<double> value = host.TextToNumber(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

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
    const int last = grid.Rows() - grid.FixedRows();
    if (last < grid.FixedRows())
        return last;
    const int dataColumns = parts.state.DataColCount;
    bool empty = true;
    for (int c = 1; c <= dataColumns && c < grid.Cols(); ++c) {
        if (columns.IsCheckColumn(c)) {
            if (!grid.TextMatrix(last, c).isEmpty())
                grid.SetTextMatrix(last, c, QString());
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

// What each column's cells become as field texts the provider reads back exactly.
struct SaveColumn {
    SaveColumnKind kind = SaveColumnKind::Text;
    bool check = false;
};

QString FieldText(host::HostServices& host, const SaveColumn& column, const QString& text, const QString& datePattern,
                  int row, int col)
{
    switch (column.kind) {
    case SaveColumnKind::Integer:
        if (const auto value = NumberOf(host, text))
            return QString::number(static_cast<qint64>(*value));
        break;
    case SaveColumnKind::Double:
        if (const auto value = NumberOf(host, text))
            return QString::number(*value, 'g', QLocale::FloatingPointShortest);
        break;
    case SaveColumnKind::Date:
        if (const auto value = host.TextToDate(text))
            return host.DateToText(*value, datePattern);
        throw PlatformError("The cell in row " + std::to_string(row) + ", column " + std::to_string(col) + " (\"" +
                            text.toStdString() + "\") is not a date.");
    case SaveColumnKind::Boolean:
    case SaveColumnKind::Text:
    case SaveColumnKind::Memo:
        return text;
    }
    return text;
}

// The regional facts the rows are written with: the numbers above carry a ".", dates the
// control's short-date pattern with four-digit years.
data::LocaleFacts WritingFacts(const QString& datePattern)
{
    data::LocaleFacts facts;
    facts.shortDatePattern = Utf8(datePattern);
    facts.decimalSeparator = '.';
    return facts;
}

// Writes rows FixedRows..lastRow into the table of file, in one transaction.
void WriteRows(ControlParts& parts, const QString& file, const QString& table, const std::vector<SaveColumnKind>& kinds,
               int lastRow)
{
    grid::GridSurface& grid = *parts.flxGrid;
    host::HostServices& host = parts.Host();
    const int dataColumns = parts.state.DataColCount;
    const QString datePattern = host::WithFourDigitYear(parts.state.DateFormat);

    std::vector<SaveColumn> columns(static_cast<std::size_t>(dataColumns) + 1);
    for (int c = 1; c <= dataColumns && static_cast<std::size_t>(c) < kinds.size(); ++c) {
        SaveColumn& column = columns[static_cast<std::size_t>(c)];
        column.kind = kinds[static_cast<std::size_t>(c)];
        column.check = column.kind == SaveColumnKind::Boolean;
    }

    auto connection = std::make_shared<data::Connection>();
    connection->SetLocale(WritingFacts(datePattern));
    connection->SetCursorLocation(data::adUseClient);
    connection->Open("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + DataSourceValue(file) + ";", "", "", -1);
    data::Recordset rows;
    rows.Open("SELECT * FROM [" + Utf8(table) + "]", connection, data::adOpenStatic, data::adLockOptimistic, -1);
    data::Fields& fields = rows.Fields();

    ShowProgress(parts.pb, 1, lastRow + 1);
    ProgressSteps progress(parts.pb);
    connection->Execute("BEGIN");
    try {
        for (int r = grid.FixedRows(); r <= lastRow; ++r) {
            rows.AddNew();
            for (int c = 1; c <= dataColumns; ++c) {
                const SaveColumn& column = columns[static_cast<std::size_t>(c)];
                const QString text = grid.TextMatrix(r, c);
                if (!text.isEmpty() && !column.check)
                    fields.Item(c - 1).SetValue(Utf8(FieldText(host, column, text, datePattern, r, c)));
                if (column.check) {
                    grid.SetRow(r);
                    grid.SetCol(c);
                    const grid::Picture picture = grid.CellPicture();
                    // A cell without either picture (a hidden column keeps "1"/"0" texts) goes by its text.
                    const bool ticked = picture == parts.checkedPicture ||
                                        (picture != parts.uncheckedPicture && text == QLatin1String("1"));
                    fields.Item(c - 1).SetValue(ticked ? "1" : "0");
                }
            }
            rows.Update();
            progress.Step(r, r == lastRow);
        }
        connection->Execute("COMMIT");
    } catch (...) {
        try {
            connection->Execute("ROLLBACK");
        } catch (const std::exception&) {
        }
        throw;
    }
    rows.Close();
    connection->Close();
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
    const std::string path = QFile::encodeName(file).toStdString();
    if (path.find(';') == std::string::npos && (path.empty() || (path[0] != '"' && path[0] != '\'')))
        return path;
    std::string quoted = "\"";
    for (char c : path)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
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
                              bool dateColumn, host::HostServices& host)
{
    if (checkColumn)
        return SaveColumnKind::Boolean;
    if (dateColumn)
        return SaveColumnKind::Date;
    bool numeric = true;
    for (int r = firstRow; r <= lastRow; ++r) {
        const QString text = grid.TextMatrix(r, column);
        if (!text.isEmpty() && !NumberOf(host, text)) {
            numeric = false;
            break;
        }
    }
    if (numeric) {
        for (int r = firstRow; r <= lastRow; ++r) {
            const QString text = grid.TextMatrix(r, column);
            if (text.isEmpty())
                continue;
            const double value = *NumberOf(host, text);
            if (value != std::floor(value))
                return SaveColumnKind::Double;
            if (!FitsLong(value))
                return SaveColumnKind::Double;
        }
        return SaveColumnKind::Integer;
    }
    for (int r = firstRow; r <= lastRow; ++r)
        if (grid.TextMatrix(r, column).size() > kSaveTextSize)
            return SaveColumnKind::Memo;
    return SaveColumnKind::Text;
}

void CreateSaveDatabase(ControlParts& parts, const QString& file, const QString& shownFile)
{
    parts.state.SaveOk = true;
    host::HostServices& host = parts.Host();
    host.SetScreenPointer(host::ScreenPointer::Hourglass);
    host.Yield();
    try {
        {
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

std::vector<SaveColumnKind> CreateSaveTable(ControlParts& parts, const QString& file, const QString& table,
                                            const QString& shownFile)
{
    host::HostServices& host = parts.Host();
    CreateSaveDatabase(parts, file, shownFile);
    if (!parts.state.SaveOk) {
        host.SetScreenPointer(host::ScreenPointer::Default);
        return {};
    }
    std::vector<SaveColumnKind> kinds;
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
        kinds.assign(static_cast<std::size_t>(std::max(dataColumns, 0)) + 1, SaveColumnKind::Text);
        for (int c = 1; c <= dataColumns; ++c) {
            const std::string name = Utf8(ColumnName(grid, c));
            const SaveColumnKind kind = ScanColumnKind(grid, c, grid.FixedRows(), grid.Rows() - grid.FixedRows(),
                                                       model.IsCheckColumn(c), model.IsDateColumn(c), host);
            kinds[static_cast<std::size_t>(c)] = kind;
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
            if (kind != SaveColumnKind::Boolean)
                newTable.Columns().Item(name).SetAttributes(data::adColNullable);
            progress.Step(c, c == dataColumns);
        }
        catalog.Tables().Append(newTable);
        catalog.SetActiveConnection(nullptr);
        connection->Close();
        host.SetScreenPointer(host::ScreenPointer::Default);
        HideProgress(parts.pb);
        return kinds;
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
    const double y1 = y - std::floor((12 - m) / 10);
    double m1 = m + 9;
    if (m1 >= 12)
        m1 -= 12;
    double j = std::floor((y1 + 4712) * 365.25) + std::floor(m1 * 30.6001 + 0.5) + d + 59;
    if (j > 2299160)
        j -= std::floor(std::floor(y1 / 100 + 49) * 0.75) - 38;
    const QTime time = now.time();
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
        const QString shownFile = save.SaveFilePath;
        const QString work = scratch.File(QStringLiteral("TEMP") + MakeTimeStamp(host) + QStringLiteral(".mdb"));
        const std::vector<SaveColumnKind> kinds = CreateSaveTable(parts, work, save.SaveTableName, shownFile);
        if (!state.SaveOk) {
            host.SetScreenPointer(host::ScreenPointer::Default);
            return;
        }
        {
            WaitCursor wait(parts);
            host.Yield();
            ColumnModel columns(parts);
            const int lastRow = LastRowToSave(parts, columns);
            WriteRows(parts, work, save.SaveTableName, kinds, lastRow);
            if (save.SaveFileType == 1) {
                save.SaveFilePath = scratch.File(QStringLiteral("compacted.mdb"));
                CompactSavedDatabase(work, save.SaveFilePath);
            } else {
                CompactSavedDatabase(work, save.SaveFilePath);
            }
        }
        HideProgress(parts.pb);
        if (save.SaveFileType == 1)
            ExportHtml(parts);
    } catch (const std::exception& error) {
        ShowSaveFailure(parts, QString::fromStdString(error.what()));
    } catch (...) {
        ShowSaveFailure(parts, QStringLiteral("An unknown error stopped the save."));
    }
}

} // namespace tamsel::saving
