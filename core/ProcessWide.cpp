/*
 * Holds each shared set in a function-local static, built on the first call.
 */
#include "core/ProcessWide.h"

namespace tamsel {

ChooserVariables& ProcessChooserVariables()
{
    static ChooserVariables variables;
    return variables;
}

SaveVariables& ProcessSaveVariables()
{
    static SaveVariables variables;
    return variables;
}

} // namespace tamsel
