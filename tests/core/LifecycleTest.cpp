// Creation, the layout rule, ClearGrid / ResetGrid, CloseDataSource and destruction.

#include "control/ControlFixtures.h"

#include "core/EditorWidgets.h"
#include "core/Lifecycle.h"
#include "platform/data/Catalog.h"
#include "platform/data/Connection.h"
#include "platform/data/Recordset.h"
#include "platform/widgets/DateCtrl.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tamsel {
namespace {

using testing::GridOnHost;

// The desktop's dates are German for this program, set before Qt first reads the environment
// (before main); no other test here asks the desktop's locale.
const bool kGermanDesktopDates = [] {
    qunsetenv("LC_ALL");
    return qputenv("LC_TIME", "de_DE.UTF-8");
}();

// A Jet file of the test's own with one table "Sales" of two records, made by the provider.
QString MakeSalesFile(const QTemporaryDir& dir)
{
    const QString file = dir.filePath(QStringLiteral("shop.mdb"));
    data::Catalog catalog;
    auto connection = catalog.Create("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.toStdString() +
                                     ";Jet OLEDB:Engine Type=5");
    data::Table table;
    table.SetName("Sales");
    table.Columns().Append("Name", 202, 40);
    table.Columns().Append("Qty", 3, 0);
    catalog.Tables().Append(table);
    connection->Execute("INSERT INTO [Sales] VALUES ('tea', 3), ('rice', 5)");
    connection->Close();
    return file;
}

// True while this process holds the file open: a descriptor or a mapping names it.
bool ProcessHoldsFile(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        if (fd.symLinkTarget() == target)
            return true;
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(maps.readAll()).contains(target);
}

// The file is closed: nothing of this process holds it, it can be renamed, reopened for writing
// under its new name and deleted.
void ExpectFileClosed(const QString& path)
{
    EXPECT_FALSE(ProcessHoldsFile(path));
    const QString moved = path + QStringLiteral(".moved");
    ASSERT_TRUE(QFile::rename(path, moved));
    QFile reopened(moved);
    EXPECT_TRUE(reopened.open(QIODevice::ReadWrite));
    reopened.close();
    EXPECT_TRUE(QFile::remove(moved));
}

void ExpectEmptySheet(const GridOnHost& g, int dataColCount)
{
    grid::GridSurface& s = g.surface();
    EXPECT_EQ(s.Rows(), 2);
    EXPECT_EQ(s.Cols(), 3);
    EXPECT_EQ(s.FixedRows(), 1);
    EXPECT_EQ(s.FixedCols(), 1);
    for (int c = 0; c < s.Cols(); ++c)
        EXPECT_EQ(s.TextMatrix(0, c), "") << "header cell " << c;
    EXPECT_EQ(s.TextMatrix(1, 0), ">>");
    EXPECT_EQ(s.ColWidth(0), 480);
    EXPECT_EQ(s.ColAlignment(0), 4);
    EXPECT_EQ(s.Row(), 1);
    EXPECT_EQ(s.Col(), 1);
    EXPECT_EQ(g.state().DataColCount, dataColCount);
}

TEST(LifecycleTest, NewControlShowsTheMarkerAndHasNoDataColumns)
{
    GridOnHost g;
    ExpectEmptySheet(g, 0);
    const ControlState& st = g.state();
    EXPECT_FALSE(st.IsBound);
    EXPECT_FALSE(st.RecordDirty);
    EXPECT_TRUE(st.RestoreWidthPending);
    EXPECT_TRUE(st.CellClickEditing);
    EXPECT_FALSE(st.EditorKeyActive);
    EXPECT_FALSE(st.EditorEscPressed);
    EXPECT_FALSE(st.QuietReload);
    EXPECT_TRUE(st.ColTypes.empty());
    // The initialisation of a newly placed control has run.
    EXPECT_TRUE(st.AllowAddNew && st.AllowDelete && st.AllowSort && st.AllowUpdate);
    EXPECT_EQ(st.GridRowColor, WhiteWhite);
    EXPECT_EQ(st.DateFormat, "dd/MM/yyyy");
    EXPECT_EQ(g.parts().editors->DateCtrl->Format(), DateCtrl::dtpCustom);
    EXPECT_EQ(g.parts().editors->DateCtrl->CustomFormat(), "dd/MM/yyyy");
    EXPECT_EQ(st.ScrollBarWidth, 17 * 15);
    EXPECT_TRUE(g.host->Messages().empty());
    EXPECT_TRUE(g.grid->LastError().isEmpty());
}

TEST(LifecycleTest, ChildControlsArePresentNamedAndHidden)
{
    GridOnHost g;
    VantrelGrid& grid = *g.grid;
    struct Child {
        const char* name;
        const char* parent;
        bool hiddenItself;
    };
    const Child children[] = {
        {"flxGrid", nullptr, false},     {"TextBack", nullptr, true},     {"TextCtrl", "TextBack", true},
        {"ComboBack", nullptr, true},    {"ComboHide", "ComboBack", false}, {"ComboText", "ComboHide", false},
        {"ComboButton", "ComboHide", false}, {"ComboCtrl", "ComboBack", true}, {"DateBack", nullptr, true},
        {"DateHide", "DateBack", false}, {"DateText", "DateHide", false}, {"DateButton", "DateHide", false},
        {"DateCtrl", "DateBack", true},  {"pb", nullptr, true},          {"lblAbout", nullptr, false},
        {"imgChecked", nullptr, true},   {"imgUnchecked", nullptr, true},
    };
    for (const Child& child : children) {
        auto* widget = grid.findChild<QWidget*>(child.name);
        ASSERT_NE(widget, nullptr) << child.name;
        const QString parentName = child.parent ? child.parent : "";
        EXPECT_EQ(widget->parentWidget() == &grid ? QString() : widget->parentWidget()->objectName(), parentName)
            << child.name;
        EXPECT_EQ(widget->isHidden(), child.hiddenItself) << child.name;
    }
    for (const char* name : {"mnuSortA", "mnuSortE"}) {
        auto* menu = grid.findChild<QMenu*>(name);
        ASSERT_NE(menu, nullptr) << name;
        EXPECT_FALSE(menu->isVisible());
    }
    EXPECT_EQ(grid.findChild<QMenu*>("mnuSortE")->actions().at(0)->text(), "Sort Ascending");
    EXPECT_EQ(grid.findChild<QMenu*>("mnuSortE")->actions().at(1)->text(), "Sort Descending");
    EXPECT_NE(grid.findChild<QObject*>("cmnDlg"), nullptr);

    auto* caption = grid.findChild<QLabel*>("lblAbout");
    EXPECT_EQ(caption->text(), kAboutCaption);
    EXPECT_EQ(caption->font().family(), "Arial");
    EXPECT_DOUBLE_EQ(caption->font().pointSizeF(), 8.25);
    EXPECT_EQ(caption->alignment(), Qt::AlignCenter);
    EXPECT_NE(g.parts().checkedPicture, g.parts().uncheckedPicture);
}

TEST(LifecycleTest, OverlaysAndPicturesStartAtTheirDesignPositions)
{
    GridOnHost g;
    struct Placement {
        const char* name;
        QRect twips;
    };
    // The back panels and the pictures keep their design place; their inner parts are laid
    // out from the panel size.
    const Placement placements[] = {
        {"TextBack", {2640, 840, 1050, 375}}, {"ComboBack", {0, 600, 1215, 615}},
        {"DateBack", {1320, 600, 1245, 615}}, {"imgChecked", {3720, 960, 225, 225}},
        {"imgUnchecked", {3960, 960, 225, 225}},
    };
    for (const Placement& p : placements)
        EXPECT_EQ(g.parts().TwipsGeometry(*g.grid->findChild<QWidget*>(p.name)), p.twips) << p.name;

    // Combo editor 1215 x 615: strip over the whole panel, button 255 wide at the right,
    // text box 1215 - 270 wide, the hidden list 315 high at the bottom.
    const EditorWidgets& e = *g.parts().editors;
    EXPECT_EQ(g.parts().TwipsGeometry(*e.ComboHide), QRect(0, 0, 1215, 615));
    EXPECT_EQ(g.parts().TwipsGeometry(*e.ComboButton), QRect(1215 - 255, 0, 255, 600));
    const QRect comboText = g.parts().TwipsGeometry(*e.ComboText);
    EXPECT_EQ(comboText.left(), 0);
    EXPECT_EQ(comboText.width(), 1215 - 270);
    EXPECT_EQ(g.parts().TwipsGeometry(*e.ComboCtrl), QRect(0, 615 - 315, 1215, 315));
    // Date editor 1245 x 615: the picker keeps its 300 height at the bottom.
    EXPECT_EQ(g.parts().TwipsGeometry(*e.DateButton), QRect(1245 - 255, 0, 255, 600));
    EXPECT_EQ(g.parts().TwipsGeometry(*e.DateCtrl), QRect(0, 615 - 300, 1245, 300));
    // Text editor: as wide as its panel, one line of the control's font high, centred in the
    // panel height less 30.
    const QRect text = g.parts().TwipsGeometry(*e.TextCtrl);
    const int lineHeight = g.parts().TextHeightTwips(QString());
    EXPECT_EQ(text.width(), 1050);
    EXPECT_EQ(text.height(), lineHeight);
    EXPECT_NEAR(text.top(), (375 - lineHeight - 30) / 2, 15);
}

TEST(LifecycleTest, LayoutRuleOnResize)
{
    GridOnHost g;
    g.grid->show();
    // Width and height in twips (multiples of 15: whole pixels at 15 twips per pixel).
    const QSize sizes[] = {{3000, 1500}, {6000, 4500}, {15000, 9000}, {450, 300}};
    for (const QSize& size : sizes) {
        g.grid->resize(size.width() / 15, size.height() / 15);
        const int w = size.width();
        const int h = size.height();
        EXPECT_EQ(g.surface().Left(), 0);
        EXPECT_EQ(g.surface().Top(), 0);
        EXPECT_EQ(g.surface().Width(), w - 15) << w;
        EXPECT_EQ(g.surface().Height(), h - 225) << h;
        const QRect pb = g.parts().TwipsGeometry(*g.parts().pb);
        EXPECT_EQ(pb, QRect(15, h - 225, w - 30, 240)) << w;
        const QRect caption = g.parts().TwipsGeometry(*g.parts().lblAbout);
        EXPECT_EQ(caption.topLeft(), QPoint(15, h - 225));
        EXPECT_EQ(caption.height(), 240);
    }
    // Shorter than the strip: the grid gets no height instead of a negative one.
    g.grid->resize(200, 10);
    EXPECT_EQ(g.surface().Height(), 0);
    EXPECT_EQ(g.surface().Width(), 200 * 15 - 15);
}

TEST(LifecycleTest, LayoutRuleKeepsGridThenCaptionInFrontAndAnOpenEditorAboveThem)
{
    GridOnHost g;
    g.grid->show();
    g.grid->resize(400, 300);
    QList<QWidget*> stacked;
    for (QObject* child : g.grid->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
            stacked << w;
    ASSERT_GE(stacked.size(), 2);
    EXPECT_EQ(stacked.at(stacked.size() - 2), g.parts().flxGrid);
    EXPECT_EQ(stacked.last(), g.parts().lblAbout);

    // An editor panel that is open stays above the grid when the control is laid out again.
    g.parts().editors->TextBack->show();
    g.parts().editors->TextBack->raise();
    g.grid->resize(500, 300);
    QList<QWidget*> after;
    for (QObject* child : g.grid->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
            after << w;
    EXPECT_EQ(after.last(), g.parts().editors->TextBack);
}

TEST(LifecycleTest, ClearGridLeavesTheEmptySheet)
{
    GridOnHost g;
    g.grid->SetCols(6);
    g.surface().SetRows(10);
    g.surface().SetTextMatrix(4, 3, "kept?");
    g.surface().SetTextMatrix(7, 0, ">>");
    g.parts().editors->DateBack->show();
    g.state().DateEditorShown = true;
    g.state().ProviderReadOnly = 1;
    g.state().BoolFieldList = "2";

    g.grid->ClearGrid();

    ExpectEmptySheet(g, 2);
    EXPECT_EQ(g.surface().TextMatrix(1, 2), "");
    EXPECT_TRUE(g.parts().editors->DateBack->isHidden());
    EXPECT_FALSE(g.state().DateEditorShown);
    EXPECT_FALSE(g.state().CellClickEditing);
    // What ResetGrid leaves alone; the field classes of the last load go.
    EXPECT_EQ(g.state().ProviderReadOnly, 1);
    EXPECT_EQ(g.state().BoolFieldList, "");
    EXPECT_EQ(g.state().ColTypes.size(), 6u);  // the tables keep the size of the last Cols
    EXPECT_TRUE(g.host->Messages().empty());
}

TEST(LifecycleTest, ClearGridClosesTheDataSourceOfABoundGridOnlyAndTheFileIsClosedAfter)
{
    QTemporaryDir dir;
    const QString file = MakeSalesFile(dir);
    GridOnHost g;
    g.grid->LoadGridFromTable(file, QStringLiteral("Sales"));
    ASSERT_TRUE(g.state().IsBound);
    const std::weak_ptr<data::Recordset> recordset = g.state().Recordset;
    const std::weak_ptr<data::Connection> connection = g.state().Connection;
    ASSERT_FALSE(recordset.expired());
    ASSERT_FALSE(connection.expired());
    EXPECT_TRUE(ProcessHoldsFile(file));

    // Unbound: the data source is left alone.
    g.state().IsBound = false;
    g.grid->ClearGrid();
    EXPECT_EQ(g.state().Recordset, recordset.lock());
    EXPECT_EQ(recordset.lock()->State(), data::adStateOpen);

    g.state().IsBound = true;
    g.grid->ClearGrid();
    EXPECT_EQ(g.state().Recordset, nullptr);
    EXPECT_EQ(g.state().Connection, nullptr);
    EXPECT_TRUE(recordset.expired());  // released by every holder, the grid surface included
    EXPECT_TRUE(connection.expired());
    EXPECT_FALSE(g.state().IsBound);
    EXPECT_EQ(g.surface().Rows(), 2);
    EXPECT_EQ(g.surface().Cols(), 3);
    EXPECT_EQ(g.surface().TextMatrix(1, 0), ">>");
    EXPECT_TRUE(g.host->Messages().empty());
    ExpectFileClosed(file);
}

TEST(LifecycleTest, ARecordsetClosedBeforeIsReleasedWithTheConnection)
{
    QTemporaryDir dir;
    const QString file = MakeSalesFile(dir);
    GridOnHost g;
    g.grid->LoadGridFromTable(file, QStringLiteral("Sales"));
    g.state().Recordset->Close();
    g.grid->ClearGrid();
    EXPECT_EQ(g.state().Recordset, nullptr);
    EXPECT_EQ(g.state().Connection, nullptr);
    EXPECT_TRUE(g.host->Messages().empty());
    ExpectFileClosed(file);
}

TEST(LifecycleTest, DestructionClosesTheDataSource)
{
    QTemporaryDir dir;
    const QString file = MakeSalesFile(dir);
    std::weak_ptr<data::Recordset> recordset;
    std::weak_ptr<data::Connection> connection;
    {
        GridOnHost g;
        g.grid->LoadGridFromTable(file, QStringLiteral("Sales"));
        recordset = g.state().Recordset;
        connection = g.state().Connection;
        ASSERT_FALSE(recordset.expired());
        g.grid.reset();
        EXPECT_TRUE(recordset.expired());
        EXPECT_TRUE(connection.expired());
    }
    ExpectFileClosed(file);
}

TEST(LifecycleTest, LocaleAndScrollBarQuestions)
{
    // A failing locale service leaves DateFormat empty; the picker then shows ISO dates.
    auto host = testing::StrictHost();
    host->SetLocaleInfo(host::LocaleItem::ShortDate, std::nullopt);
    VantrelGrid grid(host);
    EXPECT_EQ(grid.Parts().state.DateFormat, "");
    EXPECT_EQ(grid.Parts().editors->DateCtrl->displayFormat(), "yyyy-MM-dd");

    // Scroll bar width: pixels times twips per pixel in single precision, nearest integer.
    struct Case {
        int pixels;
        double twipsPerPixel;
        int twips;
    };
    for (const Case& c : {Case{17, 15.0, 255}, Case{16, 15.0, 240}, Case{17, 10.0, 170}, Case{15, 11.3, 170}}) {
        host->SetScrollBarWidthPixels(c.pixels);
        host->SetTwipsPerPixel(c.twipsPerPixel);
        EXPECT_EQ(GetScrollBarWidth(grid.Parts()), c.twips) << c.pixels << " x " << c.twipsPerPixel;
    }
}

TEST(LifecycleTest, ShortDatePatternComesFromTheSystemLocale)
{
    // Without a fixed answer the desktop's system locale decides.
    ASSERT_TRUE(kGermanDesktopDates);
    auto host = std::make_shared<host::ScriptedHost>();
    VantrelGrid grid(host);
    EXPECT_EQ(grid.Parts().state.DateFormat.toStdString(), "dd.MM.yy");
}

} // namespace
} // namespace tamsel

namespace tamsel {
namespace {

// Exactly one row carries the marker, wherever the rows went since the last marking.
TEST(LifecycleTest, TheMarkerIsOnOneRowAfterMovesSortsAndRowChanges)
{
    struct Case {
        const char* name;
        std::function<void(grid::GridSurface&)> between;  // after marking row 3
        int markedRow;                                    // then marked
    };
    const std::vector<Case> cases = {
        {"a plain move", [](grid::GridSurface&) {}, 5},
        {"the same row again", [](grid::GridSurface&) {}, 3},
        {"rows sorted, the marked one moving", [](grid::GridSurface& s) {
             s.SetCol(1);
             s.SetSort(grid::GridSurface::SortGenericDescending);
         }, 2},
        {"a row added", [](grid::GridSurface& s) { s.SetRows(s.Rows() + 1); }, 6},
        {"a row added holding the marker's text", [](grid::GridSurface& s) {
             s.SetRows(s.Rows() + 1);
             s.SetTextMatrix(s.Rows() - 1, 0, QStringLiteral(">>"));
         }, 6},
        {"a row inserted above the marker", [](grid::GridSurface& s) { s.AddItem(QStringLiteral("\tnew"), 2); }, 5},
        {"rows removed below the marker", [](grid::GridSurface& s) { s.SetRows(5); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridOnHost g;
        grid::GridSurface& s = g.surface();
        g.grid->SetCols(3);
        g.grid->SetRows(7);
        for (int r = 1; r < 7; ++r)
            s.SetTextMatrix(r, 1, QString::number(r));
        ShowRowMarker(g.parts(), 3);
        c.between(s);
        ShowRowMarker(g.parts(), c.markedRow);
        QStringList markers;
        for (int r = 0; r < s.Rows(); ++r)
            if (!s.TextMatrix(r, 0).isEmpty())
                markers << QStringLiteral("%1:%2").arg(r).arg(s.TextMatrix(r, 0));
        EXPECT_EQ(markers, QStringList{QStringLiteral("%1:>>").arg(c.markedRow)});
    }
}

} // namespace
} // namespace tamsel
