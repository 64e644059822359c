// libFuzzer target over the CSV reader and the import's column profiles: any bytes, read in
// each encoding, every field profiled, may only ever end in a PlatformError. Crashes,
// sanitizer reports, other exceptions and records that break the reader's own limits are
// findings.
#include "platform/common/PlatformError.h"
#include "tools/tamsel-mdb/CsvImport.h"
#include "tools/tamsel-mdb/CsvReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void readEverything(const std::uint8_t* data, std::size_t size, tamsel::tools::CsvEncoding encoding)
{
    using namespace tamsel::tools;
    CsvReader reader(std::string(reinterpret_cast<const char*>(data), size), "fuzz.csv", encoding);
    std::vector<CsvColumnProfile> profiles;
    std::size_t lastLine = 0;
    try {
        while (reader.next()) {
            const auto& fields = reader.fields();
            if (fields.empty() || fields.size() > CsvReader::kMaxFields || reader.line() <= lastLine)
                std::abort();
            lastLine = reader.line();
            if (profiles.size() < fields.size())
                profiles.resize(fields.size());
            for (std::size_t i = 0; i < fields.size(); ++i) {
                profiles[i].add(fields[i]);
                profiles[i].kind();
            }
        }
    } catch (const tamsel::PlatformError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using tamsel::tools::CsvEncoding;
    for (const CsvEncoding encoding : {CsvEncoding::Utf8, CsvEncoding::Latin1, CsvEncoding::Windows1252})
        readEverything(data, size, encoding);
    return 0;
}
