#include "control/VantrelGrid.h"

namespace tamsel {

VantrelGrid::VantrelGrid(QWidget* parent) : QWidget(parent) {}
VantrelGrid::~VantrelGrid() = default;

} // namespace tamsel
