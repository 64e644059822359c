#pragma once
// Umbrella header for hosts: the grid control, its host services and its property bags.
#include "control/VantrelGrid.h"
#include "core/FilePropertyBag.h"
#include "core/MemoryPropertyBag.h"
#include "dialogs/GridColorsPage.h"
#include "platform/host/ScriptedHost.h"
