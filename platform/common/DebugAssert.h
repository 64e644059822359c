#pragma once
// Checks of what calling code promises, made in debug builds: a failure is a programmer's
// error. What a file or a user supplies is never checked with these; damage or bad input is
// a PlatformError.

#include <cassert>

#define TAMSEL_DEBUG_ASSERT(condition) assert(condition)
