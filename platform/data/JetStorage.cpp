// Placeholder until the Jet engine is joined to the provider.
#include "platform/data/JetStorage.h"

#include "platform/common/PlatformError.h"

namespace tamsel::data {

std::unique_ptr<Storage> openJetStorage(const std::string& path, const OpenOptions&)
{
    throw PlatformError("Cannot open '" + path + "': Jet 4 database files are not supported yet.");
}

bool jetCanCreate() { return false; }

void createJetDatabase(const std::string& path)
{
    throw PlatformError("Cannot create '" + path + "': Jet 4 database files cannot be written yet.");
}

void compactJetDatabase(const std::string& source, const std::string&)
{
    throw PlatformError("Cannot compact '" + source + "': Jet 4 database files cannot be written yet.");
}

} // namespace tamsel::data
