// Byte-level pieces of the writer: the stored form of text, usage maps, dates given as text.
#include "platform/jet/writer/Encoding.h"
#include "platform/jet/writer/RowEncoder.h"
#include "platform/jet/writer/UsageMap.h"

#include <gtest/gtest.h>

#include <map>

namespace tamsel::jet::writer {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(StoredText, CompressesWhereTheFormatAllowsAndWhenShorter)
{
    struct Case {
        std::u16string text;
        bool allowed;
        Bytes stored;
    };
    // Compressed text costs a two-byte marker, then one byte per character: "abc" takes 5 bytes
    // instead of 6, while "ab" would take 4 either way and stays plain. A zero byte switches
    // between one-byte and two-byte characters, so the first mixed case takes 13 bytes against 14
    // and the next 11 against 10. A character whose low byte is 0 would look like that switch, so
    // its text stays plain even where compression would be shorter.
    const Case cases[] = {
        {u"abc", true, {0xFF, 0xFE, 'a', 'b', 'c'}},
        {u"ab", true, {'a', 0, 'b', 0}},                                   // not shorter
        {u"abc", false, {'a', 0, 'b', 0, 'c', 0}},                         // column without compression
        {u"\u540D\u524D \u00FCnic", true, {0xFF, 0xFE, 0x00, 0x0D, 0x54, 0x4D, 0x52, 0x00, ' ', 0xFC, 'n', 'i', 'c'}},
        {u"\u540D\u524D \u00FCn", true, {0x0D, 0x54, 0x4D, 0x52, ' ', 0, 0xFC, 0, 'n', 0}}, // mixed, not shorter
        {u"a\u4E00bcdef", true, {'a', 0, 0x00, 0x4E, 'b', 0, 'c', 0, 'd', 0, 'e', 0, 'f', 0}}, // low byte 0
        {u"", true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(storedTextBytes(c.text, c.allowed), c.stored) << c.text.size();
}

TEST(UsageMapCodec, InlineUntilPagesSpreadPastOneWindowThenReference)
{
    std::map<std::uint32_t, Page> disk;
    std::uint32_t nextMapPage = 1000000;
    const auto allocate = [&] { return nextMapPage++; };
    UsageMap map;
    // Pages 10 to 521 span exactly 512, the most the inline form can cover.
    for (std::uint32_t page : {10u, 11u, 521u})
        map.add(page);
    auto encoded = map.encode(allocate);
    EXPECT_EQ(encoded.row[0], format::usagemap::kInline);
    EXPECT_TRUE(encoded.changedMapPages.empty());
    // The disk is still empty, so at() would throw if decoding an inline map asked for a map page.
    auto back = UsageMap::decode(encoded.row.data(), encoded.row.size(), [&](std::uint32_t n, Page& p) { p = disk.at(n); });
    EXPECT_EQ(back.pages(), map.pages());

    map.add(522); // 10 .. 522 no longer fits 512 bits
    map.add(40000); // and a page on the second map page
    encoded = map.encode(allocate);
    EXPECT_EQ(encoded.row[0], format::usagemap::kReference);
    ASSERT_EQ(encoded.changedMapPages.size(), 2u);
    // Stands in for writing the map pages out; the decode below fetches them by number.
    for (auto& [number, page] : encoded.changedMapPages)
        disk[number] = page;
    back = UsageMap::decode(encoded.row.data(), encoded.row.size(), [&](std::uint32_t n, Page& p) { p = disk.at(n); });
    EXPECT_EQ(back.pages(), map.pages());
    // Only the map page that changes is written again.
    map.add(523);
    // Page 523 shares a map page with 522, while the one holding 40000 is unchanged.
    encoded = map.encode(allocate);
    EXPECT_EQ(encoded.changedMapPages.size(), 1u);
}

TEST(DateText, ParsesTheProviderFormsAndRefusesOthers)
{
    struct Case {
        const char* text;
        bool ok;
        double days;
    };
    // Values are days since 1899-12-30, with the time as a fraction: 06:00 is 0.25. Before that
    // day the fraction adds to the magnitude, so 06:00 on the 29th is -1.25 and not -0.75.
    const Case cases[] = {
        {"1899-12-30", true, 0.0},
        {"2000-01-01 12:00:00", true, 36526.5},
        {"2000-01-01T06:00", true, 36526.25},
        {"1899-12-29 06:00:00", true, -1.25}, // the time counts forward from midnight
        {"2024-02-29 00:00:00", true, 45351.0},
        {"2023-02-29", false, 0},
        {"2023-13-01", false, 0},
        {"2023-01-01 24:00:00", false, 0},
        {"01/02/2023", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        double days = 0;
        EXPECT_EQ(parseDateText(c.text, days), c.ok) << c.text;
        // The day value is compared only for text that was accepted.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(days, c.days) << c.text;
        }
    }
}

} // namespace
} // namespace tamsel::jet::writer
