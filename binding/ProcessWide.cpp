/*
 * Keeps one ChooserVariables instance for the whole process, built on first call.
 */
#include "binding/ProcessWide.h"

namespace tamsel::binding {

ChooserVariables& ProcessChooserVariables()
{
    static ChooserVariables variables;
    return variables;
}

} // namespace tamsel::binding
