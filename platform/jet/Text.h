#pragma once
// Text of Jet 4 files: UCS-2 little-endian, optionally in the format's compressed form, and
// the UTF-8 the rest of the system speaks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tamsel::jet {

// Decodes stored text (compressed or plain UCS-2) to UTF-8. An odd trailing byte of plain
// UCS-2 is ignored; unpaired surrogates become U+FFFD.
std::string decodeText(const std::uint8_t* bytes, std::size_t length);
// Appends the decoded text to out (no allocation when out has room).
void appendDecodedText(const std::uint8_t* bytes, std::size_t length, std::string& out);

// Plain UCS-2 little-endian (names in table definitions) to UTF-8.
std::string decodeUcs2(const std::uint8_t* bytes, std::size_t length);

std::string toUtf8(std::u16string_view text);
// Invalid UTF-8 sequences become U+FFFD.
std::u16string toUtf16(std::string_view text);
// The same into out (replacing what it held; no allocation when out has room).
void toUtf16Into(std::string_view text, std::u16string& out);

// ASCII case-insensitive comparison, as Jet compares object names.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

} // namespace tamsel::jet
