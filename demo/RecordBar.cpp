/*
 * Builds a tool bar that drives the grid's record methods and shows where the current record
 * stands. A single closure works out the position text. The buttons run it after their grid
 * method, the grid's RowColChange signal runs it when the current cell moves, and the caller gets
 * a copy to run after a load. That closure holds the grid by reference and the label by pointer,
 * so it may be called only while both are alive.
 */
#include "demo/RecordBar.h"

#include "control/VantrelGrid.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QToolBar>

#include <functional>

namespace demo {

std::function<void()> AddRecordBar(QMainWindow& window, tamsel::VantrelGrid& grid)
{
    // The demo is for trying the record methods: they are all allowed.
    grid.SetAllowUpdate(true);
    grid.SetAllowAddNew(true);
    grid.SetAllowDelete(true);

    window.addToolBarBreak();
    QToolBar* bar = window.addToolBar(QStringLiteral("Records"));
    bar->setObjectName(QStringLiteral("recordBar"));
    bar->setMovable(false);
    auto* position = new QLabel(bar);
    position->setObjectName(QStringLiteral("recordPosition"));
    position->setMinimumWidth(110);
    position->setAlignment(Qt::AlignCenter);

    // Data rows follow the header row; a new record not saved yet counts as one of them.
    const auto showPosition = [&grid, position] {
        if (!grid.IsBoundGrid()) {
            position->setText(QStringLiteral("No records"));
            return;
        }
        // While records still arrive, the count so far, marked with "+" (Rows would wait).
        const bool complete = grid.RowsComplete();
        // The header row is taken off: 831 rows give 830 records and row 12 reads "12 of 830";
        // with 501 rows present in an unfinished load the count reads "500+".
        const int records = (complete ? grid.Rows() : grid.RowsPresent()) - 1;
        const QString count = complete ? QString::number(records) : QString::number(records) + QLatin1Char('+');
        const int row = grid.Row();
        // Row 0 is the header, so it shows the plain count, as does a grid without records ("0
        // records").
        position->setText(row >= 1 && row <= records ? QStringLiteral("%1 of %2").arg(row).arg(count)
                                                     : QStringLiteral("%1 records").arg(count));
    };
    // The member pointer lets one helper serve all eight buttons. The clicked handler outlives
    // this function, so it copies member and showPosition.
    const auto addButton = [&](const char* name, const QString& caption, void (tamsel::VantrelGrid::*member)()) {
        auto* button = new QPushButton(caption, bar);
        button->setObjectName(QLatin1String(name));
        bar->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, &grid, [&grid, member, showPosition] {
            (grid.*member)();
            // Saving or deleting can change the count while the current cell stays where it was,
            // so the text is not left to RowColChange alone.
            showPosition();
        });
    };
    addButton("btnNewRecord", QStringLiteral("New"), &tamsel::VantrelGrid::AddNewRecord);
    addButton("btnSaveRecord", QStringLiteral("Save"), &tamsel::VantrelGrid::SaveRecord);
    addButton("btnCancelRecord", QStringLiteral("Cancel"), &tamsel::VantrelGrid::CancelSaveRecord);
    addButton("btnDeleteRecord", QStringLiteral("Delete"), &tamsel::VantrelGrid::DeleteRecord);
    bar->addSeparator();
    addButton("btnFirstRecord", QStringLiteral("|<  First"), &tamsel::VantrelGrid::FirstRecord);
    addButton("btnPreviousRecord", QStringLiteral("<  Previous"), &tamsel::VantrelGrid::PreviousRecord);
    // The label is created before the buttons because their handlers need it, but it takes its
    // place in the bar here, between Previous and Next.
    bar->addWidget(position);
    addButton("btnNextRecord", QStringLiteral("Next  >"), &tamsel::VantrelGrid::NextRecord);
    addButton("btnLastRecord", QStringLiteral("Last  >|"), &tamsel::VantrelGrid::LastRecord);
    QObject::connect(&grid, &tamsel::VantrelGrid::RowColChange, position, showPosition);
    showPosition();
    return showPosition;
}

} // namespace demo
