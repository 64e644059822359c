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
    // Compressed form: one byte per character whose high byte is zero, two bytes for the
    // others, a 0x00 byte switching between the two modes (it starts one byte per character).
    // A character whose low byte is zero (U+0000, U+0100, U+4E00, a low surrogate DC00, ...)
    // would read as a switch, so a text holding one stays UCS-2; so does a text the form
    // would not make shorter.
    if (!compressionAllowed)
        return ucs2Bytes(text);
    std::size_t size = 2;
    bool oneByte = true;
    for (char16_t c : text) {
        if ((c & 0xFF) == 0)
            return ucs2Bytes(text);
        const bool small = c < 0x100;
        if (small != oneByte) {
            ++size;
            oneByte = small;
        }
        size += small ? 1 : 2;
    }
    if (size >= text.size() * 2)
        return ucs2Bytes(text);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(size);
    bytes.push_back(format::text::kCompressedMarker[0]);
    bytes.push_back(format::text::kCompressedMarker[1]);
    oneByte = true;
    for (char16_t c : text) {
        const bool small = c < 0x100;
        if (small != oneByte) {
            bytes.push_back(format::text::kModeSwitch);
            oneByte = small;
        }
        bytes.push_back(static_cast<std::uint8_t>(c));
        if (!small)
            bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

} // namespace tamsel::jet::writer
