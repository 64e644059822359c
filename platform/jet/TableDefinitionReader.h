#pragma once
// Reads a table definition (TDEF), which may continue over several pages: the one decoder of
// definitions, for the reader and the writer alike.

#include "platform/jet/PageReader.h"
#include "platform/jet/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tamsel::jet {

// What rewriting a definition in place needs beyond the definition itself.
struct DefinitionLayout {
    std::vector<std::uint32_t> continuationPages;  // the pages after the first, in order
    std::vector<LongValueMaps> longValueMaps;      // the list after the index names
};

// Damage (a chain that loops, counts or names past the definition's bytes) is a PlatformError
// naming the definition's first page. With layout, the definition's length field and its list
// of long-value maps are read too and must fit its bytes.
TableDefinition readTableDefinition(const PageReader& pages, std::uint32_t tdefPage, const std::string& name,
                                    DefinitionLayout* layout = nullptr);

} // namespace tamsel::jet
