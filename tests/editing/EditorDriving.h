#pragma once
// A grid control shown in an active window of its own on a scripted host, driven as a user
// drives it: the mouse over and on cells, keys to whatever widget has the focus. Cells are
// found from the public geometry and checked with the grid's own hit test (MouseRow and
// MouseCol) before a click, so a wrong position fails the test instead of clicking elsewhere.

#include "control/VantrelGrid.h"
#include "core/ControlParts.h"
#include "core/EditorWidgets.h"
#include "platform/grid/GridSurface.h"
#include "platform/host/ScriptedHost.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace tamsel::testing {

inline std::shared_ptr<host::ScriptedHost> EditingHost()
{
    auto host = std::make_shared<host::ScriptedHost>();
    host->SetFailureHandler([](const QString& description) { ADD_FAILURE() << description.toStdString(); });
    host->SetTwipsPerPixel(15);
    // The width the grid's own scroll bars have, so that the right-to-left shift is exact.
    host->SetScrollBarWidthPixels(QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    host->SetLocaleInfo(host::LocaleItem::ShortDate, QStringLiteral("dd/MM/yyyy"));
    return host;
}

class EditingGrid {
public:
    explicit EditingGrid(QSize size = QSize(640, 360))
    {
        grid->resize(size);
        grid->show();
        grid->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(grid.get()));
    }

    std::shared_ptr<host::ScriptedHost> host = EditingHost();
    std::unique_ptr<VantrelGrid> grid = std::make_unique<VantrelGrid>(host);

    ControlParts& parts() const { return grid->Parts(); }
    ControlState& state() const { return grid->Parts().state; }
    grid::GridSurface& surface() const { return *grid->Parts().flxGrid; }
    EditorWidgets& editors() const { return *grid->Parts().editors; }

    // A point inside cell (row, col) of the grid surface, in its own coordinates.
    QPoint CellPoint(int row, int col) const
    {
        const grid::GridSurface& g = surface();
        const int border = g.BorderStyle() == 0 ? 0 : (g.Appearance() == 1 ? 2 : 1);
        auto spanX = [&](int from, int to) {
            int pixels = 0;
            for (int c = from; c < to; ++c)
                pixels += g.ColWidth(c) / 15;
            return pixels;
        };
        auto spanY = [&](int from, int to) {
            int pixels = 0;
            for (int r = from; r < to; ++r)
                pixels += g.RowHeight(r) / 15;
            return pixels;
        };
        const int logicalX = col < g.FixedCols() ? spanX(0, col) : spanX(0, g.FixedCols()) + spanX(g.LeftCol(), col);
        const int y = row < g.FixedRows() ? spanY(0, row) : spanY(0, g.FixedRows()) + spanY(g.TopRow(), row);
        const int x = logicalX + g.ColWidth(col) / 15 / 2;
        const int widgetX = g.RightToLeft() ? g.width() - border - 1 - x : border + x;
        return QPoint(widgetX, border + y + g.RowHeight(row) / 15 / 2);
    }

    // The cell the grid's hit test finds at a point of the surface (the move is sent to the
    // surface itself, whatever lies over it).
    std::pair<int, int> CellAt(QPoint point) const
    {
        QMouseEvent move(QEvent::MouseMove, point, surface().mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&surface(), &move);
        return {surface().MouseRow(), surface().MouseCol()};
    }

    // Rests the mouse over a cell (key presses start edits only with the mouse over the cells).
    void HoverCell(int row, int col) const
    {
        const QPoint point = CellPoint(row, col);
        ASSERT_EQ(CellAt(point), std::make_pair(row, col));
    }

    void ClickCell(int row, int col, Qt::KeyboardModifiers modifiers = {}) const
    {
        const QPoint point = CellPoint(row, col);
        ASSERT_EQ(CellAt(point), std::make_pair(row, col));
        QTest::mouseClick(&surface(), Qt::LeftButton, modifiers, point);
    }

    // Keys go to the widget that has the focus, as a user's do.
    static QWidget* Focused() { return QApplication::focusWidget(); }
    // One key at a time, each to the widget that has the focus then.
    static void Type(const QString& text)
    {
        for (const QChar ch : text)
            QTest::keyClick(Focused(), ch.toLatin1());
    }
    static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(Focused(), key, modifiers); }

    // The one open editor's panel, or nullptr.
    QWidget* OpenPanel() const
    {
        EditorWidgets& e = editors();
        for (QWidget* panel : {static_cast<QWidget*>(e.TextBack), static_cast<QWidget*>(e.ComboBack),
                               static_cast<QWidget*>(e.DateBack)})
            if (panel->isVisible())
                return panel;
        return nullptr;
    }

    QString Cell(int row, int col) const { return grid->TextMatrix(row, col); }

    // Expects exactly these warning texts since the last call and forgets them.
    void ExpectWarnings(const QStringList& texts) const
    {
        EXPECT_EQ(host->MessageTexts(), texts);
        host->ClearMessages();
    }
    void AnswerOk(int n = 1) const
    {
        for (int i = 0; i < n; ++i)
            host->QueueAnswer(host::MessageAnswer::Ok);
    }
};

} // namespace tamsel::testing
