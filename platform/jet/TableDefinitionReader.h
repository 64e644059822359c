#pragma once
// Reads a table definition (TDEF), which may continue over several pages.

#include "platform/jet/PageReader.h"
#include "platform/jet/Types.h"

namespace tamsel::jet {

TableDefinition readTableDefinition(const PageReader& pages, std::uint32_t tdefPage, const std::string& name);

} // namespace tamsel::jet
