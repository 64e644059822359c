/*
 * Converts between stored text bytes, UTF-16 units and UTF-8. Text on its way to UTF-8 goes
 * through one small decoder, which remembers at most a single high surrogate between units, so a
 * caller puts the units in order and then calls finish. The entry points differ in how they obtain
 * units: from bytes that may carry the compressed marker, from plain byte pairs, or from a UTF-16
 * view. The opposite direction works straight on the bytes and writes into a buffer sized
 * beforehand. The name comparison at the end stands apart and folds ASCII letters only.
 */
#include "platform/jet/Text.h"

#include "platform/jet/Format.h"

namespace tamsel::jet {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The number of bytes follows from the size of the code: 0x20AC takes the third branch and gives
// E2 82 AC. Surrogates are not checked here; the decoder replaces them before calling.
void appendUtf8(char32_t code, std::string& out)
{
    if (code < 0x80) {
        out.push_back(char(code));
    } else if (code < 0x800) {
        out.push_back(char(0xC0 | (code >> 6)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(char(0xE0 | (code >> 12)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (code >> 18)));
        out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
}

// Feeds UTF-16 code units one by one, pairing surrogates.
class Utf16Decoder {
public:
    explicit Utf16Decoder(std::string& out) : out_(out) {}
    void put(char16_t unit)
    {
        if (pendingHigh_ != 0) {
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // Each half carries ten bits above 0x10000: D83D then DE00 gives 0x10000 + (0x3D
                // << 10) + 0x200 = 0x1F600.
                appendUtf8(0x10000 + ((char32_t(pendingHigh_) - 0xD800) << 10) + (char32_t(unit) - 0xDC00), out_);
                pendingHigh_ = 0;
                return;
            }
            // The waiting half found no partner. Only that half is replaced; the current unit
            // still goes through the tests below and may itself begin a new pair.
            appendUtf8(kReplacement, out_);
            pendingHigh_ = 0;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF)
            pendingHigh_ = unit;
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
            appendUtf8(kReplacement, out_);
        else if (unit < 0x80)
            out_.push_back(char(unit));
        else
            appendUtf8(unit, out_);
    }
    // No high surrogate waits for its pair: ASCII may be appended as it stands.
    bool idle() const { return pendingHigh_ == 0; }
    void finish()
    {
        // A high surrogate at the very end of the text is still held here; without this call it
        // would vanish instead of becoming U+FFFD.
        if (pendingHigh_ != 0)
            appendUtf8(kReplacement, out_);
        pendingHigh_ = 0;
    }

private:
    std::string& out_;
    // Zero means that nothing waits, which is unambiguous because a high surrogate is at least
    // 0xD800.
    char16_t pendingHigh_ = 0;
};

} // namespace

void appendDecodedText(const std::uint8_t* bytes, std::size_t length, std::string& out)
{
    namespace text = format::text;
    Utf16Decoder decoder(out);
    if (length >= 2 && bytes[0] == text::kCompressedMarker[0] && bytes[1] == text::kCompressedMarker[1]) {
        bool compressed = true;
        std::size_t i = 2;
        while (i < length) {
            // Tested in both modes wherever a character would start. The byte itself yields no
            // text.
            if (bytes[i] == text::kModeSwitch) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                // Runs of ASCII, the usual content of a compressed text, go out in one append.
                std::size_t end = i;
                while (end < length && bytes[end] < 0x80 && bytes[end] != text::kModeSwitch)
                    ++end;
                // With a surrogate waiting, a direct append would put the ASCII ahead of its
                // U+FFFD, so put() takes one byte first and the run resumes after it. Bytes from
                // 0x80 up also go to put(), as units of the same value: E9 becomes C3 A9.
                if (end > i && decoder.idle()) {
                    out.append(reinterpret_cast<const char*>(bytes + i), end - i);
                    i = end;
                    continue;
                }
                decoder.put(char16_t(bytes[i]));
                ++i;
            } else {
                if (i + 1 >= length)
                    break;
                decoder.put(char16_t(bytes[i] | (bytes[i + 1] << 8)));
                i += 2;
            }
        }
    } else {
        for (std::size_t i = 0; i + 1 < length; i += 2)
            decoder.put(char16_t(bytes[i] | (bytes[i + 1] << 8)));
    }
    decoder.finish();
}

std::string decodeText(const std::uint8_t* bytes, std::size_t length)
{
    std::string out;
    // A starting size, not a limit: a plain unit of two bytes can need three in UTF-8.
    out.reserve(length);
    appendDecodedText(bytes, length, out);
    return out;
}

// The compressed marker is not looked for here, so a name that begins with those two bytes is read
// as ordinary units.
std::string decodeUcs2(const std::uint8_t* bytes, std::size_t length)
{
    std::string out;
    out.reserve(length / 2);
    Utf16Decoder decoder(out);
    for (std::size_t i = 0; i + 1 < length; i += 2)
        decoder.put(char16_t(bytes[i] | (bytes[i + 1] << 8)));
    decoder.finish();
    return out;
}

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    Utf16Decoder decoder(out);
    for (char16_t unit : text)
        decoder.put(unit);
    decoder.finish();
    return out;
}

std::u16string toUtf16(std::string_view text)
{
    std::u16string out;
    toUtf16Into(text, out);
    return out;
}

void toUtf16Into(std::string_view text, std::u16string& out)
{
    // A byte gives at most one unit (four give two): the units go into room made once.
    out.resize(text.size());
    char16_t* at = out.data();
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            *at++ = char16_t(lead);
            ++i;
            continue;
        }
        char32_t code = kReplacement;
        std::size_t extra = 0;
        if ((lead & 0xE0) == 0xC0) {
            code = lead & 0x1F;
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            code = lead & 0x0F;
            extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            code = lead & 0x07;
            extra = 3;
        } else {
            *at++ = char16_t(kReplacement);
            ++i;
            continue;
        }
        bool valid = true;
        // Stops at the first byte that is missing or is not a continuation byte (10xxxxxx); each
        // good one adds six bits.
        for (std::size_t k = 1; valid && k <= extra; ++k) {
            if (i + k >= text.size()) {
                valid = false;
                break;
            }
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (next & 0x3F);
        }
        // Only the lead byte is given up, so a good character right after it survives: E2 41 gives
        // U+FFFD and then A. The upper bound also keeps the surrogate split below within its
        // range.
        if (!valid || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            *at++ = char16_t(kReplacement);
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            // The reverse of the decoder's pairing: 0x1F600 leaves 0xF600, which splits into D83D
            // and DE00.
            code -= 0x10000;
            *at++ = char16_t(0xD800 + (code >> 10));
            *at++ = char16_t(0xDC00 + (code & 0x3FF));
        } else {
            *at++ = char16_t(code);
        }
        i += extra + 1;
    }
    // Cuts the unused tail, since multi-byte characters produce fewer units than bytes.
    out.resize(std::size_t(at - out.data()));
}

// Bytes outside A to Z must match exactly, so accented letters that differ in case are unequal.
// Folding cannot damage a multi-byte character, whose bytes all lie above the ASCII range.
bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace tamsel::jet
