/*
 * Fills, opens and reads the drop-down list of the grid's combo columns. A column's items are kept
 * in ComboItems as one slash-separated text, which BindDataCombo builds from a database query and
 * ComboItemsList takes from its caller. LoadComboList splits that text into the single list widget
 * the columns share; PressComboButton opens it and picks an item through SelectComboItem, which
 * runs the selection handler. ConnectComboList installs the batched model and the handler; until
 * it has run, the functions work on the combo box's own model and copy the picked text to
 * ComboText.
 */
#include "editing/ComboLists.h"

#include "core/ColumnModel.h"
#include "core/ControlParts.h"
#include "core/EditorWidgets.h"
#include "platform/common/PlatformError.h"
#include "platform/data/Connection.h"
#include "platform/data/Recordset.h"
#include "platform/data/SqlText.h"
#include "platform/grid/GridSurface.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QAbstractListModel>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <exception>
#include <memory>

namespace tamsel::editing {

namespace {

QString Describe(const std::exception& error)
{
    return QString::fromStdString(error.what());
}

// The size of ComboItems stands for the other per-column tables as well: BindDataCombo indexes
// them on this check alone, so they have to be sized alike.
bool InColumnTables(const ControlState& state, int col)
{
    return col >= 0 && static_cast<std::size_t>(col) < state.ComboItems.size();
}

std::string Bracketed(const QString& name, const char* what)
{
    return data::bracketName(name.toStdString(), what);
}

// The model behind ComboCtrl: every item of the list, of which the drop-down shows the first
// batch at once and the next ones as it is scrolled to its end (a drop-down measures and lays
// out every row it is given). Selecting an item loads the batches up to it.
class ComboItemModel final : public QAbstractListModel {
public:
    static constexpr int kBatch = 500;

    explicit ComboItemModel(QObject* parent) : QAbstractListModel(parent) {}

    void SetItems(QStringList items)
    {
        beginResetModel();
        items_ = std::move(items);
        loaded_ = std::min<qsizetype>(items_.size(), kBatch);
        endResetModel();
    }
    qsizetype TotalCount() const { return items_.size(); }
    const QStringList& Items() const { return items_; }
    // Makes row part of what the list shows.
    void LoadUpTo(qsizetype row)
    {
        if (row < loaded_ || row >= items_.size())
            return;
        // Rounds up to a full batch or the end of the list: with 1300 items, row 700 loads up to
        // row 999 and row 1200 up to row 1299.
        const qsizetype last = std::min(items_.size(), (row / kBatch + 1) * kBatch) - 1;
        beginInsertRows({}, static_cast<int>(loaded_), static_cast<int>(last));
        loaded_ = last + 1;
        endInsertRows();
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(loaded_);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= loaded_ || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return items_.at(index.row());
    }
    bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && loaded_ < items_.size(); }
    void fetchMore(const QModelIndex& parent) override
    {
        if (canFetchMore(parent))
            LoadUpTo(loaded_);
    }
    // The combo box's own item calls (addItem, clear, setItemText) work on the loaded rows.
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override
    {
        // A row past loaded_ is refused, so new items go among or right after the loaded ones and
        // loaded_ can grow by count without exposing a waiting item.
        if (parent.isValid() || row < 0 || row > loaded_ || count <= 0)
            return false;
        beginInsertRows({}, row, row + count - 1);
        for (int i = 0; i < count; ++i)
            items_.insert(row, QString());
        loaded_ += count;
        endInsertRows();
        return true;
    }
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override
    {
        if (parent.isValid() || row < 0 || count <= 0 || row + count > loaded_)
            return false;
        if (row == 0 && count == loaded_) {  // clear(): the rows not loaded yet go too
            // Removing just the loaded rows would leave the waiting ones to be fetched next; the
            // reset drops both.
            SetItems({});
            return true;
        }
        beginRemoveRows({}, row, row + count - 1);
        items_.remove(row, count);
        loaded_ -= count;
        endRemoveRows();
        return true;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || index.row() >= loaded_ || (role != Qt::DisplayRole && role != Qt::EditRole))
            return false;
        items_[index.row()] = value.toString();
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

private:
    QStringList items_;
    qsizetype loaded_ = 0;
};

// Null while the combo box still has another model, as before ConnectComboList; callers then use
// the plain item calls. ComboItemModel has no Q_OBJECT, hence dynamic_cast rather than
// qobject_cast.
ComboItemModel* ListModel(const ControlParts& parts)
{
    return dynamic_cast<ComboItemModel*>(parts.editors->ComboCtrl->model());
}

// Every item of the list, also those the drop-down has not been given yet.
QStringList AllItems(const ControlParts& parts)
{
    if (const ComboItemModel* model = ListModel(parts))
        return model->Items();
    QStringList items;
    const QComboBox& list = *parts.editors->ComboCtrl;
    for (int i = 0; i < list.count(); ++i)
        items << list.itemText(i);
    return items;
}

// The pieces of an item text: split at every "/", blanks around each piece removed; an empty
// text gives no items.
QStringList SplitItems(const QString& items)
{
    if (items.isEmpty())
        return {};
    // Blank pieces are kept: "A / B//C" gives A, B, an empty item and C.
    QStringList pieces = items.split(QLatin1Char('/'));
    for (QString& piece : pieces)
        piece = piece.trimmed();
    return pieces;
}

// Kept as a child of the list, which it lives as long as: the list's selection handling.
struct ComboListWiring : QObject {
    explicit ComboListWiring(QObject* list, std::function<void()> selected)
        : QObject(list), listSelected(std::move(selected))
    {
        setObjectName(QStringLiteral("tamselComboWiring"));
    }
    std::function<void()> listSelected;
};

// The wiring is found by its object name, as it has no meta-object of its own. The static_cast
// holds only while no other direct child of the list bears that name; with no such child the
// result is null.
ComboListWiring* WiringOf(const ControlParts& parts)
{
    return static_cast<ComboListWiring*>(
        parts.editors->ComboCtrl->findChild<QObject*>(QStringLiteral("tamselComboWiring"), Qt::FindDirectChildrenOnly));
}

} // namespace

// Searches from column 1, so the result 0 means that no header matches. The comparison is exact,
// case included, and the first match wins.
int DestinationColumn(const grid::GridSurface& g, const QString& field)
{
    for (int b = 1; b < g.Cols(); ++b)
        if (g.ColHeaderCaption(0, b) == field)
            return b;
    return 0;
}

QString ColumnNotFoundMessage(int column, bool forClear)
{
    return QStringLiteral("The Column #") + SignReservedNumber(column) + QStringLiteral(" not found.\n\n") +
           (forClear ? QStringLiteral("You must set Data Source to the Grid.") : QStringLiteral("You must load the Grid with Data.")) +
           QStringLiteral("\nOr\n") + kSetCorrectColumns;
}

void BindDataCombo(ControlParts& parts, int ComboCol, const QString& SourceTable, const QString& SourceField,
                   const QString& DistenationField)
{
    ControlState& state = parts.state;
    grid::GridSurface& g = *parts.flxGrid;
    try {
        // A column outside the tables stores nothing; the column checks below report it.
        if (InColumnTables(state, ComboCol)) {
            // Stored ahead of the LoadOk check, so a binding made before the grid is loaded still
            // leaves its table and field in the state, though nothing is queried.
            state.ComboSourceTables[ComboCol] = SourceTable;
            state.ComboSourceFields[ComboCol] = SourceField;
        }
        const int destination = DestinationColumn(g, DistenationField);
        if (!state.LoadOk)
            return;
        if (ComboCol <= 0) {
            parts.Warn(kColumnNotPositive);
            return;
        }
        if (ComboCol > state.DataColCount || !InColumnTables(state, ComboCol)) {
            parts.Warn(ColumnNotFoundMessage(ComboCol, false));
            return;
        }

        QString items;
        {
            // The inner block destroys wait before the column is changed; if something throws,
            // wait and values are gone before the handler below shows its message.
            WaitCursor wait(parts);
            parts.Host().Yield();
            if (!state.Recordset || state.Recordset->ActiveConnection().empty())
                throw PlatformError("No database is open.");
            const std::string sql = "SELECT DISTINCT " + Bracketed(SourceField, "field") + " FROM " +
                                    Bracketed(SourceTable, "table");
            auto connection = std::make_shared<data::Connection>();
            // Values read as the grid reads its records (dates in the control's pattern).
            connection->SetLocale(state.Recordset->Locale());
            // The source the load opened, its password included (the recordset's connection
            // string leaves a password out).
            connection->Open(state.ReopenConnectionString.isEmpty() ? state.Recordset->ActiveConnection()
                                                                    : state.ReopenConnectionString.toStdString());
            data::Recordset values;
            values.Open(sql, connection, data::adOpenStatic, data::adLockOptimistic, -1);
            values.MoveFirst();
            if (values.IsEOF())
                throw PlatformError("The table holds no values.");
            // Fetched once and read again after each MoveNext, so the field has to follow the
            // current record.
            const data::Field& field = values.Fields().Item(0);
            for (; !values.IsEOF(); values.MoveNext()) {
                items += QString::fromStdString(field.Value()).trimmed();
                items += QLatin1Char('/');
            }
            // Each value was followed by a slash: Blue and Red give "Blue/Red/", cut to
            // "Blue/Red". The end-of-records check above guarantees that there is a slash to cut.
            items.chop(1);
            values.Close();
            connection->Close();
        }
        // Reached only after the whole query succeeded, so a failure there leaves the column's
        // former items in place.
        state.ComboItems[ComboCol] = items;
        ColumnModel columns(parts);
        // A column that is already a combo box gets the new items and keeps its lookup settings as
        // they were.
        if (columns.ColumnType(ComboCol) == colComboBox)
            return;
        columns.AssignColumnType(ComboCol, colComboBox);
        // A column that is its own destination is a plain list without lookup. Otherwise the flag
        // and the field name are kept per column, while LookupCol and LookupFieldName are single
        // values that the latest binding overwrites.
        if (destination == ComboCol) {
            state.ComboLookupFlags[ComboCol] = false;
            state.LookupCol = -1;
        } else {
            state.ComboDestFields[ComboCol] = DistenationField;
            state.ComboLookupFlags[ComboCol] = true;
            state.LookupCol = destination;
            state.LookupFieldName = SourceField;
        }
    } catch (const std::exception&) {
        parts.Warn(kBindFailed);
    }
}

void ComboItemsList(ControlParts& parts, int ComboCol, QString& ComboList)
{
    ControlState& state = parts.state;
    try {
        if (ComboCol <= 0) {
            parts.Warn(kColumnNotPositive);
            return;
        }
        if (ComboCol > state.DataColCount || !InColumnTables(state, ComboCol)) {
            parts.Warn(ColumnNotFoundMessage(ComboCol, false));
            return;
        }
        if (ComboList.isEmpty())
            throw PlatformError("The Combo List is empty.");
        // Done before the search for a slash, so "Red/" counts as a single item. ComboList is the
        // caller's own string, so the caller sees the cut too.
        if (ComboList.endsWith(QLatin1Char('/')))
            ComboList.chop(1);
        if (!ComboList.contains(QLatin1Char('/'))) {
            // Yes leaves the column unchanged; another answer goes on and stores the text as a
            // one-item list.
            if (parts.Warn(kSlashQuestion, host::MessageButtons::YesNo) == host::MessageAnswer::Yes)
                return;
            parts.Warn(kOneItemOnly);
        }
        state.ComboItems[ComboCol] = ComboList;
        ColumnModel columns(parts);
        if (columns.ColumnType(ComboCol) != colComboBox)
            columns.AssignColumnType(ComboCol, colComboBox);
    } catch (const std::exception& error) {
        parts.Host().SetScreenPointer(host::ScreenPointer::Default);
        parts.Warn(Describe(error));
    }
}

void ClearComboBox(ControlParts& parts, int NewCol)
{
    try {
        if (NewCol <= 0) {
            parts.Warn(kColumnNotPositive, host::MessageButtons::Ok, kOrbaneTitle);
            return;
        }
        if (NewCol > parts.state.DataColCount) {
            parts.Warn(ColumnNotFoundMessage(NewCol, true), host::MessageButtons::Ok, kOrbaneTitle);
            return;
        }
        // Empties the shared list widget; the column number serves for the checks alone. The text
        // in ComboItems stays, so the next LoadComboList brings the items back.
        parts.editors->ComboCtrl->clear();
    } catch (const std::exception&) {
        parts.Warn(kSetCorrectColumns, host::MessageButtons::Ok, kOrbaneTitle);
    }
}

short ComboListCount(ControlParts& parts, int /*NewCol*/)
{
    const qsizetype count = AllItems(parts).size();
    // Capped at the largest value a 16-bit short holds: 40000 items are reported as 32767.
    return static_cast<short>(std::min<qsizetype>(count, 32767));
}

void ConnectComboList(ControlParts& parts, std::function<void()> listSelected)
{
    // Connected once: a later call only changes the selection handling.
    if (ComboListWiring* wiring = WiringOf(parts)) {
        wiring->listSelected = std::move(listSelected);
        return;
    }
    EditorWidgets& e = *parts.editors;
    QComboBox& list = *e.ComboCtrl;
    // The whole list handed over at once, shown a batch at a time, rows of one height: a long
    // list opens as fast as a short one.
    list.setModel(new ComboItemModel(&list));
    list.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // A list that drops down below the cell (some styles lay a pop-up over the cell instead).
    list.setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    if (auto* view = qobject_cast<QListView*>(list.view()))
        view->setUniformItemSizes(true);
    new ComboListWiring(&list, std::move(listSelected));

    // The handlers keep this pointer, so parts has to outlive the button and the list, whose
    // destruction ends the connections.
    ControlParts* p = &parts;
    QObject::connect(e.ComboButton, &QToolButton::clicked, e.ComboButton, [p] {
        // Caught here because an exception must not pass through Qt's signal delivery.
        try {
            PressComboButton(*p);
        } catch (const std::exception& error) {
            p->Warn(Describe(error));
        }
    });
    // The user's pick in the dropped list runs the same selection handling as the control's.
    QObject::connect(&list, &QComboBox::activated, &list, [p] {
        try {
            ComboListWiring* wiring = WiringOf(*p);
            if (wiring && wiring->listSelected)
                wiring->listSelected();
            else
                p->editors->ComboText->setText(p->editors->ComboCtrl->currentText());
        } catch (const std::exception& error) {
            p->Warn(Describe(error));
        }
    });
}

int LoadComboList(ControlParts& parts, int col)
{
    const ControlState& state = parts.state;
    const QStringList items = InColumnTables(state, col) ? SplitItems(state.ComboItems[col]) : QStringList();
    QComboBox& list = *parts.editors->ComboCtrl;
    // Silences the combo box until the function returns, so refilling it is not taken for a change
    // of selection. The model's own signals still go out, and the view follows them.
    const QSignalBlocker quiet(list);
    if (ComboItemModel* model = ListModel(parts))
        model->SetItems(items);
    else {
        list.clear();
        list.addItems(items);
    }
    return static_cast<int>(items.size());
}

void SelectComboItem(ControlParts& parts, int index)
{
    EditorWidgets& e = *parts.editors;
    // Loading comes first because setCurrentIndex can select just the rows the model reports:
    // picking item 700 brings the loaded rows to 1000, or to the end of a shorter list. An index
    // of -1 loads nothing and clears the selection.
    if (ComboItemModel* model = ListModel(parts))
        model->LoadUpTo(index);
    e.ComboCtrl->setCurrentIndex(index);
    // The dropped list shows the selected item.
    if (QAbstractItemView* view = e.ComboCtrl->view(); view && index >= 0) {
        const QModelIndex item = e.ComboCtrl->model()->index(index, e.ComboCtrl->modelColumn());
        view->setCurrentIndex(item);
        view->scrollTo(item);
    }
    ComboListWiring* wiring = WiringOf(parts);
    if (wiring && wiring->listSelected)
        wiring->listSelected();
    else
        e.ComboText->setText(e.ComboCtrl->currentText());
}

void PressComboButton(ControlParts& parts)
{
    ControlState& state = parts.state;
    EditorWidgets& e = *parts.editors;
    QComboBox& list = *e.ComboCtrl;
    // Lowered before SelectComboItem runs the handler and raised after it, on the typed-text path
    // alone; with an empty ComboText it stays false.
    state.ComboPickCommits = false;
    list.showPopup();
    const QString typed = e.ComboText->text();
    if (!typed.isEmpty()) {
        const QStringList items = AllItems(parts);
        for (qsizetype i = 0; i < items.size(); ++i) {
            // The first item that begins with the typed text wins, ignoring case: "bl" finds Black
            // before Blue. Positions in AllItems equal model rows, since the loaded rows are the
            // front part of the same list.
            if (items.at(i).startsWith(typed, Qt::CaseInsensitive)) {
                SelectComboItem(parts, static_cast<int>(i));
                break;
            }
        }
        // With no match, the list's current item replaces the typed text.
        e.ComboText->setText(list.currentText());
        state.ComboPickCommits = true;
        return;
    }
    if (list.count() > 0)
        SelectComboItem(parts, 0);
    e.ComboText->setText(list.currentText());
    e.ComboText->setFocus();
}

} // namespace tamsel::editing
