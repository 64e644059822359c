/*
 * Registers the acc_* SQL functions on one SQLite connection by handing the handle to eight group
 * registrars in turn, from conversions to aggregates; it keeps no state of its own.
 */
#include "platform/data/AccessSqlFunctions.h"

#include "platform/jet/functions/FunctionSupport.h"

namespace tamsel::data {

void registerAccessFunctions(sqlite3* db)
{
    namespace functions = jet::functions;
    functions::registerConversionFunctions(db);
    functions::registerChoiceFunctions(db);
    functions::registerTextFunctions(db);
    functions::registerMathFunctions(db);
    functions::registerDateFunctions(db);
    functions::registerFormatFunction(db);
    functions::registerOperatorFunctions(db);
    functions::registerAggregateFunctions(db);
}

} // namespace tamsel::data
