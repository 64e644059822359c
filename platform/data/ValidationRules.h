#pragma once
// Validation rules of Jet tables evaluated as Access evaluates them: the rule, an Access
// expression, goes through the Access SQL translator and runs with Access's functions in an
// SQLite connection of its own, over a one-row table holding the row to check.

#include "platform/jet/writer/Validation.h"

#include <memory>

namespace tamsel::data {

std::shared_ptr<jet::writer::ValidationEngine> accessValidationEngine();

} // namespace tamsel::data
