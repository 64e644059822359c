#pragma once
#include <QWidget>

namespace tamsel {

// The grid control a host places on its window.
class VantrelGrid : public QWidget {
    Q_OBJECT
public:
    explicit VantrelGrid(QWidget* parent = nullptr);
    ~VantrelGrid() override;
};

} // namespace tamsel
