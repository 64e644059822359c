#include "sheet/HeaderSort.h"

#include "core/ColumnModel.h"
#include "core/ControlParts.h"
#include "core/RowColors.h"
#include "platform/data/Recordset.h"
#include "platform/grid/GridSurface.h"
#include "platform/grid/RowSort.h"
#include "platform/host/HostServices.h"

#include <QAction>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMenu>
#include <QTime>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace tamsel::sheet {

namespace {

constexpr short kRightButton = 2;
constexpr int kClientCursor = 3;

QString describe(const std::exception& error)
{
    return QString::fromStdString(error.what());
}

// ---- Dates as a date column shows them ----------------------------------------------------

std::optional<QDate> shownDay(const QString& text, const QString& dateFormat)
{
    if (!dateFormat.isEmpty()) {
        const QString fourDigits = host::WithFourDigitYear(dateFormat);
        QDate day = QDate::fromString(text, fourDigits);
        if (day.isValid() && day.year() >= 100)
            return day;
        QString twoDigits = fourDigits;
        twoDigits.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
        day = QDate::fromString(text, twoDigits);
        if (day.isValid())  // a two-digit year falls in 1930..2029
            return day.year() < 1930 ? day.addYears(100) : day;
    }
    const QDate iso = QDate::fromString(text, Qt::ISODate);
    if (iso.isValid())
        return iso;
    return std::nullopt;
}

std::optional<QTime> shownTime(const QString& text)
{
    for (const char* format : {"H:mm:ss", "H:mm", "h:mm:ss AP", "h:mm AP", "h:mm:ss ap", "h:mm ap"}) {
        const QTime time = QTime::fromString(text, QString::fromLatin1(format));
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

// Milliseconds from the start of the calendar for a cell text that reads as a date in the
// control's short-date pattern (or ISO 8601), a time of day after a blank included.
std::optional<double> shownMoment(const QString& cellText, const QString& dateFormat)
{
    const QString text = cellText.trimmed();
    QString dayPart = text;
    QString timePart;
    std::optional<QDate> day = shownDay(dayPart, dateFormat);
    if (!day) {
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        if (blank <= 0)
            return std::nullopt;
        dayPart = text.left(blank);
        timePart = text.mid(blank + 1).trimmed();
        day = shownDay(dayPart, dateFormat);
        if (!day)
            return std::nullopt;
    }
    double moment = static_cast<double>(day->toJulianDay()) * 86400000.0;
    if (!timePart.isEmpty()) {
        const std::optional<QTime> time = shownTime(timePart);
        if (!time)
            return std::nullopt;
        moment += time->msecsSinceStartOfDay();
    }
    return moment;
}

// The sort key of a date column's cell: empty texts first, then dates by date, then the other
// texts by the generic rule (numbers by value, then texts ignoring case). Texts of the last
// class get their place among each other as `value` once all of them are known.
struct DateColumnKey {
    enum Rank { Empty, Date, Number, Text } rank = Empty;
    double value = 0;
};

DateColumnKey dateColumnKey(const QString& text, const QString& dateFormat, QChar decimalPoint)
{
    if (text.isEmpty())
        return {};
    if (const std::optional<double> moment = shownMoment(text, dateFormat))
        return {DateColumnKey::Date, *moment};
    if (const std::optional<double> number = grid::ReadNumber(text, decimalPoint))
        return {DateColumnKey::Number, *number};
    return {DateColumnKey::Text, 0};
}

// Orders the data rows of the date column `column` by the dates they show; stable, descending
// the exact reverse of ascending.
void sortByDates(ControlParts& parts, int column, bool ascending)
{
    grid::GridSurface& g = *parts.flxGrid;
    const int first = g.FixedRows();
    const int count = g.Rows() - first;
    if (count < 2)
        return;
    const QString point = parts.owner.locale().decimalPoint();
    const QChar decimalPoint = point.isEmpty() ? QChar(u'.') : point.front();

    // Each distinct text is read once (a column of dates repeats its texts); rows name theirs.
    QHash<QString, int> distinctIndex;
    std::vector<DateColumnKey> distinct;
    std::vector<QString> distinctTexts;
    std::vector<int> rowText(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const QString text = g.TextMatrix(first + i, column);
        auto found = distinctIndex.constFind(text);
        if (found == distinctIndex.constEnd()) {
            found = distinctIndex.insert(text, static_cast<int>(distinct.size()));
            distinct.push_back(dateColumnKey(text, parts.state.DateFormat, decimalPoint));
            distinctTexts.push_back(text);
        }
        rowText[static_cast<std::size_t>(i)] = *found;
    }
    // The texts that are neither dates nor numbers, placed among each other ignoring case.
    std::vector<int> texts;
    for (int d = 0; d < static_cast<int>(distinct.size()); ++d)
        if (distinct[static_cast<std::size_t>(d)].rank == DateColumnKey::Text)
            texts.push_back(d);
    std::vector<QString> folded(distinct.size());
    for (int d : texts)
        folded[static_cast<std::size_t>(d)] = distinctTexts[static_cast<std::size_t>(d)].toCaseFolded();
    std::sort(texts.begin(), texts.end(), [&](int a, int b) {
        return folded[static_cast<std::size_t>(a)] < folded[static_cast<std::size_t>(b)];
    });
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const bool sameAsBefore =
            k > 0 && folded[static_cast<std::size_t>(texts[k])] == folded[static_cast<std::size_t>(texts[k - 1])];
        distinct[static_cast<std::size_t>(texts[k])].value =
            sameAsBefore ? distinct[static_cast<std::size_t>(texts[k - 1])].value : static_cast<double>(k);
    }

    // Keys and rows side by side, so the sort walks memory in order.
    struct RowKey {
        int rank;
        double value;
        int row;
    };
    std::vector<RowKey> keys(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const DateColumnKey& key = distinct[static_cast<std::size_t>(rowText[static_cast<std::size_t>(i)])];
        keys[static_cast<std::size_t>(i)] = {key.rank, key.value, first + i};
    }
    const auto less = [](const RowKey& a, const RowKey& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.value < b.value;
    };
    if (ascending)
        std::stable_sort(keys.begin(), keys.end(), less);
    else
        std::stable_sort(keys.begin(), keys.end(), [&](const RowKey& a, const RowKey& b) { return less(b, a); });
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        order[static_cast<std::size_t>(i)] = keys[static_cast<std::size_t>(i)].row;
    g.ReorderRows(first, order);
}

// ---- The two sorts --------------------------------------------------------------------------

void sortUnbound(ControlParts& parts, int column, bool ascending)
{
    grid::GridSurface& g = *parts.flxGrid;
    if (g.Rows() <= g.FixedRows() || column < 1 || column >= g.Cols())
        return;
    g.SetRedraw(false);
    struct RedrawAgain {
        grid::GridSurface& g;
        ~RedrawAgain()
        {
            try {
                g.SetRedraw(true);
            } catch (...) {
                // Best effort: the sort's own error is the one that counts.
            }
        }
    } redrawAgain{g};
    g.SetRow(1);
    g.SetRowSel(g.Rows() - 1);
    g.SetCol(column);
    if (ColumnModel(parts).IsDateColumn(column))
        sortByDates(parts, column, ascending);
    else
        g.SetSort(ascending ? grid::GridSurface::SortGenericAscending : grid::GridSurface::SortGenericDescending);
    g.SetRedraw(true);

    // An ascending sort brings the empty entry row to the top: it goes, unless it is the only
    // data row.
    bool rowOneEmpty = true;
    for (int k = 1; k < g.Cols() && rowOneEmpty; ++k)
        rowOneEmpty = g.TextMatrix(1, k).isEmpty();
    if (rowOneEmpty && g.Rows() - g.FixedRows() > 1)
        g.RemoveItem(1);
    // Rows took their colours along: the bands follow the positions again.
    RepaintRowColors(parts);
}

void sortBound(ControlParts& parts, int column)
{
    ControlState& state = parts.state;
    grid::GridSurface& g = *parts.flxGrid;
    if (!state.Recordset || state.Recordset->CursorLocation() != kClientCursor) {
        parts.Warn(kProviderCannotSort);
        return;
    }
    const QString header = g.TextMatrix(0, column);
    if (header.contains(QLatin1Char(']'))) {
        parts.Warn(HeaderCannotBeSortedMessage(header));
        return;
    }
    state.SortField = QStringLiteral("[") + header + QStringLiteral("]");
    state.SortCriteria = state.SortField + QStringLiteral(" ") + state.SortDirection;

    data::Recordset& rs = *state.Recordset;
    const std::string previous = rs.Sort();
    try {
        rs.SetSort(std::string());
        rs.SetSort(state.SortCriteria.toStdString());
    } catch (const std::exception& error) {
        // The grid still shows the earlier order: the recordset goes back to it.
        try {
            rs.SetSort(previous);
        } catch (const std::exception&) {
            // The message below is the one that counts.
        }
        parts.Warn(describe(error));
        return;
    }
    g.Clear();
    parts.refillGrid();
}

} // namespace

QString HeaderCannotBeSortedMessage(const QString& header)
{
    return QStringLiteral("The column \"%1\" cannot be sorted: its header contains \"]\", which no field name "
                          "of the data source holds.")
        .arg(header);
}

void OpenHeaderSortMenu(ControlParts& parts, short Button, float x)
{
    try {
        grid::GridSurface& g = *parts.flxGrid;
        if (Button != kRightButton || parts.state.ProviderReadOnly == 0)
            return;
        const int row = g.MouseRow();
        const int col = g.MouseCol();
        if (row != g.FixedRows() - 1 || col <= g.FixedCols() - 1)
            return;
        parts.CloseEditors();
        parts.state.SortMenuCol = static_cast<short>(col);
        QMenu* menu = g.RightToLeft() ? parts.mnuSortA : parts.mnuSortE;
        if (!menu)
            return;
        // At the mouse's x, dropping from the grid's top edge.
        const int pixelX = static_cast<int>(x / g.TwipsPerPixelX());
        const QPoint inControl(g.mapTo(&parts.owner, QPoint(pixelX, 0)).x(), g.geometry().top());
        menu->popup(parts.owner.mapToGlobal(inControl));
    } catch (const std::exception& error) {
        parts.Warn(describe(error));
    }
}

void ChooseSortEntry(ControlParts& parts, bool ascending)
{
    ControlState& state = parts.state;
    try {
        if (!state.AllowSort) {
            parts.Warn(kSetAllowSort);
            return;
        }
        state.SortDirection = ascending ? QStringLiteral("Asc") : QStringLiteral("Desc");
        if (state.IsBound)
            sortBound(parts, state.SortMenuCol);
        else
            sortUnbound(parts, state.SortMenuCol, ascending);
        grid::GridSurface& g = *parts.flxGrid;
        if (g.Rows() > 1)
            g.SetRow(1);
    } catch (const std::exception& error) {
        parts.Warn(describe(error));
    }
}

void ConnectHeaderSortMenu(ControlParts& parts)
{
    QObject::connect(parts.flxGrid, &grid::GridSurface::MouseDown, &parts.owner,
                     [&parts](short& Button, short&, float& x, float&) { OpenHeaderSortMenu(parts, Button, x); });
    for (QMenu* menu : {parts.mnuSortA, parts.mnuSortE}) {
        const QList<QAction*> entries = menu ? menu->actions() : QList<QAction*>();
        if (entries.size() < 2)
            continue;
        QObject::connect(entries[0], &QAction::triggered, &parts.owner, [&parts] { ChooseSortEntry(parts, true); });
        QObject::connect(entries[1], &QAction::triggered, &parts.owner, [&parts] { ChooseSortEntry(parts, false); });
    }
}

} // namespace tamsel::sheet
