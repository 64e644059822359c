#pragma once
// Umbrella header for hosts: the grid control, its host services and its property bags.
#include "control/FilePropertyBag.h"
#include "control/MemoryPropertyBag.h"
#include "control/VantrelGrid.h"
#include "dialogs/GridColorsPage.h"
#include "platform/host/ScriptedHost.h"
