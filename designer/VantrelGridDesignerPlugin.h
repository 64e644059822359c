#pragma once
// Qt Designer plugin for the grid control: places VantrelGrid in Designer's widget box, lets
// its design-time properties be edited in the property editor, and offers the colour-scheme
// page from the grid's context menu ("Edit Row Colours...").

#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#include <QtDesigner/QDesignerTaskMenuExtension>
#include <QtDesigner/QExtensionFactory>

#include <QObject>

class QAction;
class QDesignerFormEditorInterface;

namespace tamsel::designer {

// What Designer shows of the grid: its name, group, icon, texts and header.
class VantrelGridWidgetInterface : public QObject, public QDesignerCustomWidgetInterface {
    Q_OBJECT
    Q_INTERFACES(QDesignerCustomWidgetInterface)
public:
    explicit VantrelGridWidgetInterface(QObject* parent = nullptr);

    QString name() const override;
    QString group() const override;
    QString toolTip() const override;
    QString whatsThis() const override;
    QString includeFile() const override;
    QIcon icon() const override;
    bool isContainer() const override { return false; }
    QString domXml() const override;
    QWidget* createWidget(QWidget* parent) override;
    bool isInitialized() const override { return initialized_; }
    void initialize(QDesignerFormEditorInterface* core) override;

private:
    bool initialized_ = false;
};

// The context-menu entry that opens the colour-scheme page for the grid under the cursor.
class RowColorsTaskMenu : public QObject, public QDesignerTaskMenuExtension {
    Q_OBJECT
    Q_INTERFACES(QDesignerTaskMenuExtension)
public:
    RowColorsTaskMenu(QWidget* grid, QObject* parent);
    QList<QAction*> taskActions() const override;
    QAction* preferredEditAction() const override;

private:
    void editRowColors();

    QWidget* grid_;
    QAction* editAction_;
};

class RowColorsTaskMenuFactory : public QExtensionFactory {
    Q_OBJECT
public:
    explicit RowColorsTaskMenuFactory(QExtensionManager* parent);

protected:
    QObject* createExtension(QObject* object, const QString& iid, QObject* parent) const override;
};

// The collection Designer loads from the plugin file.
class TamselWidgets : public QObject, public QDesignerCustomWidgetCollectionInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QDesignerCustomWidgetCollectionInterface")
    Q_INTERFACES(QDesignerCustomWidgetCollectionInterface)
public:
    explicit TamselWidgets(QObject* parent = nullptr);
    QList<QDesignerCustomWidgetInterface*> customWidgets() const override { return widgets_; }

private:
    QList<QDesignerCustomWidgetInterface*> widgets_;
};

} // namespace tamsel::designer
