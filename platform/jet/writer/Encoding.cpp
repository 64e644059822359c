#include "platform/jet/writer/Encoding.h"

#include "platform/jet/Format.h"

namespace tamsel::jet::writer {

namespace {

void ucs2BytesInto(const std::u16string& text, std::vector<std::uint8_t>& out)
{
    out.resize(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i)
        putU16(out.data() + 2 * i, static_cast<std::uint16_t>(text[i]));
}

} // namespace

std::vector<std::uint8_t> ucs2Bytes(const std::u16string& text)
{
    std::vector<std::uint8_t> bytes;
    ucs2BytesInto(text, bytes);
    return bytes;
}

std::vector<std::uint8_t> storedTextBytes(const std::u16string& text, bool compressionAllowed)
{
    std::vector<std::uint8_t> bytes;
    storedTextBytesInto(text, compressionAllowed, bytes);
    return bytes;
}

void storedTextBytesInto(const std::u16string& text, bool compressionAllowed, std::vector<std::uint8_t>& out)
{
    // Compressed form: one byte per character whose high byte is zero, two bytes for the
    // others, a 0x00 byte switching between the two modes (it starts one byte per character).
    // A character whose low byte is zero (U+0000, U+0100, U+4E00, a low surrogate DC00, ...)
    // would read as a switch, so a text holding one stays UCS-2; so does a text the form
    // would not make shorter.
    if (!compressionAllowed)
        return ucs2BytesInto(text, out);
    // Written in one pass into room for the longest form (two bytes and a switch per
    // character), then cut to what it took.
    out.resize(2 + 3 * text.size());
    std::uint8_t* at = out.data();
    *at++ = format::text::kCompressedMarker[0];
    *at++ = format::text::kCompressedMarker[1];
    bool oneByte = true;
    for (char16_t c : text) {
        if ((c & 0xFF) == 0)
            return ucs2BytesInto(text, out);
        const bool small = c < 0x100;
        if (small != oneByte) {
            *at++ = format::text::kModeSwitch;
            oneByte = small;
        }
        *at++ = static_cast<std::uint8_t>(c);
        if (!small)
            *at++ = static_cast<std::uint8_t>(c >> 8);
    }
    const std::size_t size = std::size_t(at - out.data());
    if (size >= text.size() * 2)
        return ucs2BytesInto(text, out);
    out.resize(size);
}

} // namespace tamsel::jet::writer
