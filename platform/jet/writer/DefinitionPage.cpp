#include "platform/jet/writer/DefinitionPage.h"

#include "platform/jet/PageReader.h"
#include "platform/jet/writer/Encoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tamsel::jet::writer {
namespace def = format::definition;

namespace {

// Bytes a new file made by the Jet 4 catalog component carries in its definition page,
// besides the fields named in Format.h: a block of small counters at the start of the masked
// block, two constants after the password, and a constant tail at 0x98 and from 0xE00 on.
constexpr std::uint8_t kMaskedLeadIn[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                                          0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
constexpr std::size_t kAfterPasswordOffset = 0x6A;
constexpr std::uint8_t kAfterPassword[] = {0x1C, 0x26, 0x00, 0x00};
constexpr std::size_t kEngineVersionOffset = 0x98;
constexpr std::uint8_t kEngineVersion[] = {0x54, 0x06, 0x00, 0x00, '4', '.', '0', 0x00};
constexpr std::size_t kTailOffset = 0xE00;
constexpr std::uint16_t kCodePage1252 = 1252;
constexpr std::uint32_t kGeneralSortOrder = 0x409;

} // namespace

Page newDefinitionPage(double creationDate)
{
    Page page{};
    page[0] = static_cast<std::uint8_t>(format::PageType::Definition);
    page[1] = 1;
    std::memcpy(page.data() + def::kEngineNameOffset, def::kJetEngineName, def::kEngineNameSize);
    page[def::kVersionOffset] = def::kVersionJet4;

    std::uint8_t* masked = page.data() + def::kMaskedOffset;
    std::memcpy(masked, kMaskedLeadIn, sizeof kMaskedLeadIn);
    putU16(page.data() + def::kCodePageOffset, kCodePage1252);
    putU32(page.data() + def::kDatabaseKeyOffset, 0);
    // No password: the stored bytes are the creation-date mask itself (zeros XOR mask).
    const auto days = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::floor(creationDate)));
    for (std::size_t i = 0; i < def::kPasswordSize; ++i)
        page[def::kPasswordOffset + i] = std::uint8_t(days >> (8 * (i % 4)));
    std::memcpy(page.data() + kAfterPasswordOffset, kAfterPassword, sizeof kAfterPassword);
    putU32(page.data() + def::kSortOrderOffset, kGeneralSortOrder);
    putDouble(page.data() + def::kCreationDateOffset, creationDate);
    applyRc4(def::kHeaderMaskKey, sizeof def::kHeaderMaskKey, masked, def::kMaskedSize);

    std::memcpy(page.data() + kEngineVersionOffset, kEngineVersion, sizeof kEngineVersion);
    page[kTailOffset] = 0x01;
    page[kTailOffset + 1] = 0x01;
    for (std::size_t i = kTailOffset + 2; i < format::kPageSize; i += 2)
        page[i + 1] = 0x01;
    return page;
}

} // namespace tamsel::jet::writer
