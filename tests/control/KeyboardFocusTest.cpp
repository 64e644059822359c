// Where the keyboard goes: the control in a host window with a button after it in the focus
// chain (as the demo's toolbar buttons are), given the focus by the host, and its editors ended
// by their keys or by scrolling. The focus never passes through the host's widgets on the way
// (each visit tells the host and the control the control was left), the keys the user presses
// next reach the grid, and a bound record is not written just because the focus went astray.

#include "editing/EditorDriving.h"

#include "support/FileRecords.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <string>
#include <vector>

namespace tamsel::testing {
namespace {

// The control laid out in a host window between a line edit and a button.
struct GridInWindow {
    explicit GridInWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        layout->addWidget(before);
        layout->addWidget(g.grid.get());
        after = new QPushButton(QStringLiteral("After"), &window);
        layout->addWidget(after);
        window.resize(700, 460);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget window;  // first: it outlives the grid, which the fixture below deletes
    EditingGrid g;
    QLineEdit* before = nullptr;
    QPushButton* after = nullptr;
};

// Every widget outside the control that the focus reaches while it lives.
class FocusOutsideControl {
public:
    explicit FocusOutsideControl(const VantrelGrid& control)
    {
        QObject::connect(qApp, &QApplication::focusChanged, &context_, [this, &control](QWidget*, QWidget* now) {
            if (now && now != &control && !control.isAncestorOf(now))
                reached_ << now->metaObject()->className();
        });
    }
    QStringList reached() const { return reached_; }

private:
    QObject context_;
    QStringList reached_;
};

// Columns: 1 text, 2 combo, 3 date; 30 data rows of texts.
void FillSheet(EditingGrid& g)
{
    g.grid->SetCols(4);
    g.grid->SetRows(31);
    g.grid->SetColumnType(2, colComboBox);
    g.grid->ComboItemsList(2, QStringLiteral("Red/Green/Blue"));
    g.grid->SetColumnType(3, colDateControl);
    for (int r = 1; r <= 30; ++r) {
        g.grid->SetTextMatrix(r, 1, QStringLiteral("r%1").arg(r));
        g.grid->SetTextMatrix(r, 2, QStringLiteral("Red"));
        g.grid->SetTextMatrix(r, 3, QStringLiteral("01/02/2025"));
    }
}

TEST(KeyboardFocusTest, AHostGivingTheControlTheFocusGivesTheKeyboardToTheGrid)
{
    GridInWindow w;
    FillSheet(w.g);
    w.before->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w.before);

    w.g.grid->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), &w.g.surface());
    EXPECT_TRUE(w.g.grid->hasFocus());
    const int row = w.g.grid->Row();
    EditingGrid::Press(Qt::Key_Down);
    EXPECT_EQ(w.g.grid->Row(), row + 1);
}

TEST(KeyboardFocusTest, EndingAnEditKeepsTheFocusOnTheGrid)
{
    struct Case {
        const char* name;
        int col;
        QString typed;
        Qt::Key key;
        QString cell;     // the cell's text afterwards
        int colAfter;     // the current column afterwards
    };
    const std::vector<Case> cases = {
        {"text editor, Enter", 1, "Zed", Qt::Key_Return, "Zed", 1},
        {"text editor, keypad Enter", 1, "Zed", Qt::Key_Enter, "Zed", 1},
        {"text editor, Escape", 1, "Zed", Qt::Key_Escape, "r3", 1},
        {"text editor, Tab", 1, "Zed", Qt::Key_Tab, "Zed", 2},
        {"combo editor, Enter", 2, "Green", Qt::Key_Return, "Green", 2},
        {"combo editor, Escape", 2, "Green", Qt::Key_Escape, "Red", 2},
        {"date editor, Enter", 3, "15/01/2024", Qt::Key_Return, "15/01/2024", 3},
        {"date editor, Escape", 3, "15/01/2024", Qt::Key_Escape, "01/02/2025", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridInWindow w;
        FillSheet(w.g);
        w.g.ClickCell(3, c.col);
        ASSERT_NE(w.g.OpenPanel(), nullptr);
        w.g.host->ClearMessages();
        if (c.col == 1)
            EditingGrid::Type(c.typed);  // typed over the selected text
        else
            qobject_cast<QLineEdit*>(QApplication::focusWidget())->setText(c.typed);
        const FocusOutsideControl outside(*w.g.grid);
        EditingGrid::Press(c.key);
        EXPECT_EQ(outside.reached(), QStringList());

        EXPECT_EQ(w.g.OpenPanel(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), &w.g.surface());
        EXPECT_EQ(w.g.Cell(3, c.col), c.cell);
        EXPECT_EQ(w.g.grid->Col(), c.colAfter);
        // The next key is the grid's.
        EditingGrid::Press(Qt::Key_Down);
        EXPECT_EQ(w.g.grid->Row(), 4);
        w.g.ExpectWarnings({});
    }
}

TEST(KeyboardFocusTest, ScrollingUnderAnOpenEditorKeepsTheFocusOnTheGrid)
{
    GridInWindow w;
    FillSheet(w.g);
    w.g.ClickCell(2, 1);
    EditingGrid::Type("kept");
    const QPoint at = w.g.CellPoint(4, 1);
    QWheelEvent wheel(at, w.g.surface().mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    const FocusOutsideControl outside(*w.g.grid);
    QApplication::sendEvent(&w.g.surface(), &wheel);
    EXPECT_EQ(outside.reached(), QStringList());
    ASSERT_GT(w.g.grid->TopRow(), 1);
    EXPECT_EQ(w.g.OpenPanel(), nullptr);
    EXPECT_EQ(w.g.Cell(2, 1), "kept");
    EXPECT_EQ(QApplication::focusWidget(), &w.g.surface());
}

// A bound record is written when the current cell moves or the control loses the focus, not
// by Enter: the focus passing through the host's button on the way wrote it early.
TEST(KeyboardFocusTest, EnterInABoundGridWritesTheRecordOnlyWhenTheCellIsLeft)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("Stock.db");
    MakeFileWith(Store::Sqlite, file,
                 {"CREATE TABLE Stock (Id INTEGER PRIMARY KEY, Name VARCHAR(40) NOT NULL)",
                  "INSERT INTO Stock (Name) VALUES ('Ann')", "INSERT INTO Stock (Name) VALUES ('Bob')"});
    const auto names = [&] { return RecordsInFile(file, "SELECT Name FROM [Stock] ORDER BY Id"); };
    GridInWindow w;
    w.g.grid->SetAllowUpdate(true);
    w.g.grid->LoadGridFromTable(file, "Stock");
    ASSERT_TRUE(w.g.grid->IsBoundGrid());

    w.g.ClickCell(1, 2);
    EditingGrid::Type("Zed");
    const FocusOutsideControl outside(*w.g.grid);
    EditingGrid::Press(Qt::Key_Return);
    EXPECT_EQ(outside.reached(), QStringList());
    EXPECT_EQ(QApplication::focusWidget(), &w.g.surface());
    EXPECT_EQ(w.g.Cell(1, 2), "Zed");
    EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Bob"}));

    EditingGrid::Press(Qt::Key_Down);
    EXPECT_EQ(names(), (std::vector<std::string>{"Zed", "Bob"}));
    w.g.ExpectWarnings({});
}

} // namespace
} // namespace tamsel::testing
