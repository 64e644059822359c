// The tests of the IIf/Nz/Switch/Choose family that need a function: IsNumeric and IsDate.
// IIf, Nz, Switch, Choose and IsNull are written by the translator as SQL CASE, coalesce and
// IS NULL, which evaluate lazily and need nothing here.
#include "platform/jet/functions/FunctionSupport.h"

namespace tamsel::jet::functions {

void registerChoiceFunctions(sqlite3* db)
{
    addFunction(db, "acc_isnumeric", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        bool numeric = false;
        switch (sqlite3_value_type(v[0])) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: numeric = true; break;
        case SQLITE_TEXT: numeric = parseNumber(toText(v[0])).has_value(); break;
        default: break;
        }
        sqlite3_result_int(c, numeric ? 1 : 0);
    }, NullRule::Handled);
    addFunction(db, "acc_isdate", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        const bool date = sqlite3_value_type(v[0]) == SQLITE_TEXT && parseDateText(toText(v[0])).has_value();
        sqlite3_result_int(c, date ? 1 : 0);
    }, NullRule::Handled);
}

} // namespace tamsel::jet::functions
