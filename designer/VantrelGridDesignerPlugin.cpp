/*
 * Offers the grid in Qt Designer's widget box and adds a context menu entry for its row colours.
 * TamselWidgets holds the widget description, which Designer asks for names, icon, initial XML and
 * new instances. Its initialize registers a factory with Designer's extension manager. When the
 * task menu of a selected grid is wanted, the factory builds a RowColorsTaskMenu, whose action
 * opens the colours dialog and passes an accepted scheme on to the form.
 */
#include "designer/VantrelGridDesignerPlugin.h"

#include "control/VantrelGrid.h"
#include "dialogs/GridColorsPage.h"

#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerFormWindowInterface>
#include <QtDesigner/QDesignerFormWindowCursorInterface>
#include <QtDesigner/QExtensionManager>

#include <QAction>
#include <QPainter>
#include <QPixmap>

namespace tamsel::designer {

namespace {

// Has to stay equal to the class attribute in domXml, as Designer matches the two by name.
constexpr auto kClassName = "tamsel::VantrelGrid";

// A small grid drawn once: a grey header row and marker column over white cells.
QIcon gridIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(2, 4, 28, 24, Qt::white);
    painter.fillRect(2, 4, 28, 6, QColor(0xc0, 0xc0, 0xc0));
    painter.fillRect(2, 4, 6, 24, QColor(0xc0, 0xc0, 0xc0));
    painter.setPen(QColor(0x60, 0x60, 0x60));
    // Steps of 6 give lines at 4, 10, 16, 22 and 28: four rows, the first exactly covering the
    // grey header band.
    for (int y = 4; y <= 28; y += 6)
        painter.drawLine(2, y, 30, y);
    for (int x : {2, 8, 19, 30})
        painter.drawLine(x, 4, x, 28);
    return QIcon(pixmap);
}

} // namespace

VantrelGridWidgetInterface::VantrelGridWidgetInterface(QObject* parent) : QObject(parent) {}

QString VantrelGridWidgetInterface::name() const { return QString::fromLatin1(kClassName); }
QString VantrelGridWidgetInterface::group() const { return QStringLiteral("Tamsel"); }

QString VantrelGridWidgetInterface::toolTip() const
{
    return QStringLiteral("Editable data grid bound to an Access database or used as a sheet");
}

QString VantrelGridWidgetInterface::whatsThis() const
{
    return QStringLiteral(
        "VantrelGrid shows a grid of text cells with a fixed header row and record-marker column. "
        "Bound, it shows and edits the records of a table, SQL statement or query of an Access "
        ".mdb file; unbound, it is a free sheet that can be saved as a new .mdb file or as HTML.");
}

// This path is written into the code generated from a form, so it must resolve in the programs
// that use the grid, not in this plugin's own source tree.
QString VantrelGridWidgetInterface::includeFile() const { return QStringLiteral("tamsel/VantrelGrid.h"); }
QIcon VantrelGridWidgetInterface::icon() const { return gridIcon(); }

QString VantrelGridWidgetInterface::domXml() const
{
    // Describes a freshly dropped grid: 400 by 240 pixels, with vantrelGrid as the base of its
    // object name.
    return QStringLiteral(
        "<ui language=\"c++\">\n"
        " <widget class=\"tamsel::VantrelGrid\" name=\"vantrelGrid\">\n"
        "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>400</width><height>240</height></rect></property>\n"
        "  <property name=\"toolTip\"><string/></property>\n"
        "  <property name=\"whatsThis\"><string/></property>\n"
        " </widget>\n"
        "</ui>\n");
}

QWidget* VantrelGridWidgetInterface::createWidget(QWidget* parent) { return new VantrelGrid(parent); }

void VantrelGridWidgetInterface::initialize(QDesignerFormEditorInterface* core)
{
    // Without this guard a second call would register another factory, and with it a second source
    // of the same menu entry.
    if (initialized_)
        return;
    if (core != nullptr) {
        if (QExtensionManager* manager = core->extensionManager())
            manager->registerExtensions(new RowColorsTaskMenuFactory(manager), Q_TYPEID(QDesignerTaskMenuExtension));
    }
    initialized_ = true;
}

// The action is a child of the task menu and goes away with it, while the grid is only referred
// to, not owned.
RowColorsTaskMenu::RowColorsTaskMenu(QWidget* grid, QObject* parent)
    : QObject(parent), grid_(grid), editAction_(new QAction(QStringLiteral("Edit Row Colours..."), this))
{
    connect(editAction_, &QAction::triggered, this, &RowColorsTaskMenu::editRowColors);
}

QList<QAction*> RowColorsTaskMenu::taskActions() const { return {editAction_}; }
// Designer runs this action when the selected grid is edited with F2.
QAction* RowColorsTaskMenu::preferredEditAction() const { return editAction_; }

void RowColorsTaskMenu::editRowColors()
{
    // The grid's window is the dialog's parent, which keeps the dialog above the form. Anything
    // but Accepted leaves Designer's property sheet untouched.
    GridColorsPage page(grid_, grid_->window());
    if (page.exec() != QDialog::Accepted)
        return;
    // The page writes the grid itself; Designer keeps the form's values in its property sheet,
    // so hand it the scheme too (as the designable GridRowColor), which marks the form modified
    // and puts the scheme into the .ui file.
    if (QDesignerFormWindowInterface* form = QDesignerFormWindowInterface::findFormWindow(grid_))
        form->cursor()->setProperty(QStringLiteral("GridRowColor"), grid_->property("GridRowColor"));
}

RowColorsTaskMenuFactory::RowColorsTaskMenuFactory(QExtensionManager* parent) : QExtensionFactory(parent) {}

QObject* RowColorsTaskMenuFactory::createExtension(QObject* object, const QString& iid, QObject* parent) const
{
    // The manager can ask for other kinds of extension as well; null tells it that this factory
    // has none to give.
    if (iid != QLatin1String(Q_TYPEID(QDesignerTaskMenuExtension)))
        return nullptr;
    // The cast fails for other widgets, so the colours entry appears on grids alone.
    if (auto* grid = qobject_cast<VantrelGrid*>(object))
        return new RowColorsTaskMenu(grid, parent);
    return nullptr;
}

TamselWidgets::TamselWidgets(QObject* parent) : QObject(parent)
{
    // A further widget joins the collection by being appended here; the parent keeps its
    // description alive as long as the collection.
    widgets_.append(new VantrelGridWidgetInterface(this));
}

} // namespace tamsel::designer
