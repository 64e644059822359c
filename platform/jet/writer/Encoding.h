#pragma once
// Byte-level encoders of the writer: little-endian fields, UTF-8 to UCS-2, and the Jet 4
// compressed form of Unicode text.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::jet::writer {

inline void putU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void putU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
inline void putU64(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
inline void putDouble(std::uint8_t* p, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    putU64(p, bits);
}
inline void putFloat(std::uint8_t* p, float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    putU32(p, bits);
}
inline std::uint16_t getU16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t getU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Appends little-endian fields to a growing byte buffer.
class ByteBuffer {
public:
    std::vector<std::uint8_t> bytes;

    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v) { grow(2, [&](std::uint8_t* p) { putU16(p, v); }); }
    void u32(std::uint32_t v) { grow(4, [&](std::uint8_t* p) { putU32(p, v); }); }
    void append(const std::uint8_t* data, std::size_t size) { bytes.insert(bytes.end(), data, data + size); }
    void append(const std::vector<std::uint8_t>& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
    void zeros(std::size_t count) { bytes.insert(bytes.end(), count, 0); }
    std::size_t size() const { return bytes.size(); }

private:
    template <typename F>
    void grow(std::size_t n, F&& write)
    {
        bytes.resize(bytes.size() + n);
        write(bytes.data() + bytes.size() - n);
    }
};

// UCS-2 little-endian bytes of text.
std::vector<std::uint8_t> ucs2Bytes(const std::u16string& text);

// The bytes a text value is stored as: the compressed form (0xFF 0xFE, then one byte per
// Latin-1 character and two per other character, 0x00 switching between the two) when
// compression is allowed and the format can hold the text so, and it is shorter; otherwise
// UCS-2.
std::vector<std::uint8_t> storedTextBytes(const std::u16string& text, bool compressionAllowed);
// The same into out (replacing what it held), which keeps its memory from one text to the next.
void storedTextBytesInto(const std::u16string& text, bool compressionAllowed, std::vector<std::uint8_t>& out);

} // namespace tamsel::jet::writer
