// The Designer plugin as Designer and QUiLoader use it: the plugin file loads, describes the
// grid, makes grids, offers the colour-scheme page, and a form saved with a grid loads back
// with its properties.

#include "control/VantrelGrid.h"
#include "dialogs/GridColorsPage.h"

#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerTaskMenuExtension>
#include <QtDesigner/QExtensionManager>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPluginLoader>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QUiLoader>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>

namespace tamsel {
namespace {

// Loads the built plugin and uses it through Qt Designer's own interfaces. gridInterface casts the
// plugin's root object to a widget collection and returns its one entry, or null if loading fails
// or the count differs; callers assert the result and print the loader's error. From there the
// tests create a grid directly, let QUiLoader build one from a form, and let the plugin register
// its task menu, whose action changes a live grid.
QDesignerCustomWidgetInterface* gridInterface(QPluginLoader& loader)
{
    auto* collection = qobject_cast<QDesignerCustomWidgetCollectionInterface*>(loader.instance());
    if (collection == nullptr || collection->customWidgets().size() != 1)
        return nullptr;
    return collection->customWidgets().front();
}

TEST(DesignerPlugin, DescribesTheGridAndMakesOne)
{
    QPluginLoader loader(QStringLiteral(TAMSEL_DESIGNER_PLUGIN));
    QDesignerCustomWidgetInterface* grid = gridInterface(loader);
    ASSERT_NE(grid, nullptr) << loader.errorString().toStdString();

    EXPECT_EQ(grid->name(), "tamsel::VantrelGrid");
    EXPECT_EQ(grid->includeFile(), "tamsel/VantrelGrid.h");
    EXPECT_EQ(grid->group(), "Tamsel");
    EXPECT_FALSE(grid->isContainer());
    EXPECT_FALSE(grid->icon().isNull());
    EXPECT_FALSE(grid->toolTip().isEmpty());
    EXPECT_FALSE(grid->whatsThis().isEmpty());

    // Designer reads the widget's class and default geometry from domXml: it must be well formed.
    QXmlStreamReader xml(grid->domXml());
    QString widgetClass;
    // Malformed text also ends this loop, since atEnd turns true after an error; hasError below
    // tells the two endings apart.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("widget"))
            widgetClass = xml.attributes().value(QLatin1String("class")).toString();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Designer ties the XML to the plugin by this class name, so the two must agree.
    EXPECT_EQ(widgetClass, grid->name());

    // Created without a parent, so the unique_ptr is its only owner.
    std::unique_ptr<QWidget> made(grid->createWidget(nullptr));
    // qobject_cast compares meta-objects, so this also fails if plugin and test each carry their
    // own copy of the grid's class.
    EXPECT_NE(qobject_cast<VantrelGrid*>(made.get()), nullptr);
}

TEST(DesignerPlugin, AFormWithAGridLoadsWithItsProperties)
{
    const QByteArray form = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>OrdersForm</class>
 <widget class="QWidget" name="OrdersForm">
  <layout class="QVBoxLayout" name="layout">
   <item>
    <widget class="tamsel::VantrelGrid" name="ordersGrid">
     <property name="Cols"><number>5</number></property>
     <property name="AllowUpdate"><bool>false</bool></property>
     <property name="AllowAddNew"><bool>false</bool></property>
     <property name="Tag"><string>orders</string></property>
     <property name="BackColor"><number>12632256</number></property>
     <property name="RightToLeft"><bool>true</bool></property>
    </widget>
   </item>
  </layout>
 </widget>
 <customwidgets>
  <customwidget>
   <class>tamsel::VantrelGrid</class>
   <extends>QWidget</extends>
   <header>tamsel/VantrelGrid.h</header>
  </customwidget>
 </customwidgets>
</ui>
)";
    QUiLoader loader;
    // Dropping the default paths keeps an installed copy of the plugin from being loaded in place
    // of the one just built.
    loader.clearPluginPaths();
    loader.addPluginPath(QFileInfo(QStringLiteral(TAMSEL_DESIGNER_PLUGIN)).absolutePath());
    ASSERT_TRUE(loader.availableWidgets().contains(QStringLiteral("tamsel::VantrelGrid")));

    QBuffer buffer;
    // Must precede open, as QBuffer refuses new data once it is open.
    buffer.setData(form);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    std::unique_ptr<QWidget> loaded(loader.load(&buffer));
    ASSERT_NE(loaded, nullptr) << loader.errorString().toStdString();

    auto* grid = loaded->findChild<VantrelGrid*>(QStringLiteral("ordersGrid"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->Cols(), 5);
    EXPECT_FALSE(grid->AllowUpdate());
    EXPECT_FALSE(grid->AllowAddNew());
    EXPECT_EQ(grid->Tag(), "orders");
    // The form stores the colour as a decimal number; 12632256 is 0xC0C0C0.
    EXPECT_EQ(grid->BackColor(), 12632256u);
    EXPECT_TRUE(grid->RightToLeft());
}

// Designer's form editor, reduced to the extension manager it gives plugins.
class FormEditor : public QDesignerFormEditorInterface {
public:
    // The editor is the manager's parent and deletes it.
    FormEditor() { setExtensionManager(new QExtensionManager(this)); }
};

TEST(DesignerPlugin, TheTaskMenuOpensTheColourPageAndSetsTheGridsScheme)
{
    QPluginLoader loader(QStringLiteral(TAMSEL_DESIGNER_PLUGIN));
    QDesignerCustomWidgetInterface* gridPlugin = gridInterface(loader);
    ASSERT_NE(gridPlugin, nullptr) << loader.errorString().toStdString();

    // Designer hands the plugin its form editor, whose extension manager the plugin fills.
    FormEditor formEditor;
    QExtensionManager* manager = formEditor.extensionManager();
    // Has to run before the manager is asked for a task menu, since this call is where the plugin
    // registers its extension.
    gridPlugin->initialize(&formEditor);
    ASSERT_TRUE(gridPlugin->isInitialized());

    VantrelGrid grid;
    grid.show();
    auto* taskMenu = qt_extension<QDesignerTaskMenuExtension*>(manager, &grid);
    ASSERT_NE(taskMenu, nullptr);
    ASSERT_EQ(taskMenu->taskActions().size(), 1);
    QAction* edit = taskMenu->preferredEditAction();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "Edit Row Colours...");
    // A plain widget gets no menu even as a child of the grid: the object's own class decides. The
    // grid deletes the widget.
    EXPECT_EQ(qt_extension<QDesignerTaskMenuExtension*>(manager, new QWidget(&grid)), nullptr);

    // The page opens modally: pick the third scheme with the mouse and press OK.
    int picked = -1;
    bool pageSeen = false;
    // trigger does not return until the page closes, so the clicks are queued beforehand and run
    // inside the page's own event loop. If another widget or none is modal, pageSeen stays false
    // and the assertion below reports it.
    QTimer::singleShot(0, [&] {
        auto* page = qobject_cast<GridColorsPage*>(QApplication::activeModalWidget());
        if (page == nullptr)
            return;
        pageSeen = true;
        QTest::mouseClick(page->ColorOption(2), Qt::LeftButton);
        // Read before OK is pressed, while the page is sure to exist.
        picked = page->SelectedScheme();
        auto* buttons = page->findChild<QDialogButtonBox*>();
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    edit->trigger();

    ASSERT_TRUE(pageSeen) << "the colour-scheme page did not open";
    EXPECT_GE(picked, 0);
    // Compared with the page's own choice, so the test does not depend on the number behind the
    // third option.
    EXPECT_EQ(grid.RowColor(), picked);
}

} // namespace
} // namespace tamsel
