#pragma once
// Umbrella header for hosts: the grid control, its host services and its property bags.
#include "control/VantrelGrid.h"
#include "platform/host/ScriptedHost.h"
