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
#include <QStringListModel>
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

// The first grid column whose bound field name is exactly field; 0 when none is.
int DestinationColumn(const grid::GridSurface& g, const QString& field)
{
    for (int b = 1; b < g.Cols(); ++b)
        if (g.ColHeaderCaption(0, b) == field)
            return b;
    return 0;
}

bool InColumnTables(const ControlState& state, int col)
{
    return col >= 0 && static_cast<std::size_t>(col) < state.ComboItems.size();
}

std::string Bracketed(const QString& name, const char* what)
{
    return data::bracketName(name.toStdString(), what);
}

// The list model behind ComboCtrl; a second ConnectComboList would not replace it.
QStringListModel* ListModel(const ControlParts& parts)
{
    return qobject_cast<QStringListModel*>(parts.editors->ComboCtrl->model());
}

// The pieces of an item text: split at every "/", blanks around each piece removed; an empty
// text gives no items.
QStringList SplitItems(const QString& items)
{
    if (items.isEmpty())
        return {};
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

ComboListWiring* WiringOf(const ControlParts& parts)
{
    return static_cast<ComboListWiring*>(
        parts.editors->ComboCtrl->findChild<QObject*>(QStringLiteral("tamselComboWiring"), Qt::FindDirectChildrenOnly));
}

} // namespace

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
            WaitCursor wait(parts);
            parts.Host().Yield();
            if (!state.Recordset || state.Recordset->ActiveConnection().empty())
                throw PlatformError("No database is open.");
            const std::string sql = "SELECT DISTINCT " + Bracketed(SourceField, "field") + " FROM " +
                                    Bracketed(SourceTable, "table");
            auto connection = std::make_shared<data::Connection>();
            connection->Open(state.Recordset->ActiveConnection());
            data::Recordset values;
            values.Open(sql, connection, data::adOpenStatic, data::adLockOptimistic, -1);
            values.MoveFirst();
            if (values.IsEOF())
                throw PlatformError("The table holds no values.");
            const data::Field& field = values.Fields().Item(0);
            for (; !values.IsEOF(); values.MoveNext()) {
                items += QString::fromStdString(field.Value()).trimmed();
                items += QLatin1Char('/');
            }
            items.chop(1);
            values.Close();
            connection->Close();
        }
        state.ComboItems[ComboCol] = items;
        ColumnModel columns(parts);
        if (columns.ColumnType(ComboCol) == colComboBox)
            return;
        columns.AssignColumnType(ComboCol, colComboBox);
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
        if (ComboList.endsWith(QLatin1Char('/')))
            ComboList.chop(1);
        if (!ComboList.contains(QLatin1Char('/'))) {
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
        parts.editors->ComboCtrl->clear();
    } catch (const std::exception&) {
        parts.Warn(kSetCorrectColumns, host::MessageButtons::Ok, kOrbaneTitle);
    }
}

short ComboListCount(ControlParts& parts, int /*NewCol*/)
{
    return static_cast<short>(std::min(parts.editors->ComboCtrl->count(), 32767));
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
    // One model of plain strings: a fill hands over the whole list at once, and the drop-down
    // lays its rows out at one height, so a long list opens as fast as a short one.
    list.setModel(new QStringListModel(&list));
    list.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (auto* view = qobject_cast<QListView*>(list.view()))
        view->setUniformItemSizes(true);
    new ComboListWiring(&list, std::move(listSelected));

    ControlParts* p = &parts;
    QObject::connect(e.ComboButton, &QToolButton::clicked, e.ComboButton, [p] {
        try {
            PressComboButton(*p);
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
    const QSignalBlocker quiet(list);
    if (QStringListModel* model = ListModel(parts))
        model->setStringList(items);
    else {
        list.clear();
        list.addItems(items);
    }
    return list.count();
}

void SelectComboItem(ControlParts& parts, int index)
{
    EditorWidgets& e = *parts.editors;
    e.ComboCtrl->setCurrentIndex(index);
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
    state.ComboPickCommits = false;
    list.showPopup();
    const QString typed = e.ComboText->text();
    if (!typed.isEmpty()) {
        const int count = list.count();
        for (int i = 0; i < count; ++i) {
            if (list.itemText(i).startsWith(typed, Qt::CaseInsensitive)) {
                SelectComboItem(parts, i);
                break;
            }
        }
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
