#include "core/ProcessWide.h"

namespace tamsel {

ChooserVariables& ProcessChooserVariables()
{
    static ChooserVariables variables;
    return variables;
}

} // namespace tamsel
