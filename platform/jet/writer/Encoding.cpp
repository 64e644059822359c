#include "platform/jet/writer/Encoding.h"

#include "platform/jet/Format.h"

namespace tamsel::jet::writer {

std::vector<std::uint8_t> ucs2Bytes(const std::u16string& text)
{
    std::vector<std::uint8_t> bytes(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i)
        putU16(bytes.data() + 2 * i, static_cast<std::uint16_t>(text[i]));
    return bytes;
}

std::vector<std::uint8_t> storedTextBytes(const std::u16string& text, bool compressionAllowed)
{
    // One byte per character plus the two marker bytes is shorter than UCS-2 from two
    // characters on. A character whose low byte is zero (U+0000, U+0100, ...) would read as
    // a mode switch, so such a text stays uncompressed; so does anything outside one byte.
    bool compressible = compressionAllowed && text.size() > 2;
    for (char16_t c : text) {
        if (!compressible)
            break;
        if (c == 0 || c > 0xFF)
            compressible = false;
    }
    if (!compressible)
        return ucs2Bytes(text);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() + 2);
    bytes.push_back(format::text::kCompressedMarker[0]);
    bytes.push_back(format::text::kCompressedMarker[1]);
    for (char16_t c : text)
        bytes.push_back(static_cast<std::uint8_t>(c));
    return bytes;
}

} // namespace tamsel::jet::writer
