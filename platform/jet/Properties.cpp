#include "platform/jet/Properties.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/Database.h"
#include "platform/jet/Text.h"
#include "platform/jet/ValueCodec.h"

#include <cstring>

namespace tamsel::jet {

namespace {

constexpr std::uint16_t kNamesBlock = 0x80;
constexpr std::uint16_t kObjectBlock = 0x00;
constexpr std::uint16_t kColumnBlock = 0x01;

class Reader {
public:
    Reader(const Bytes& bytes, std::size_t from, std::size_t to) : bytes_(bytes), at_(from), end_(to) {}
    bool done() const { return at_ >= end_; }
    std::size_t at() const { return at_; }
    std::uint32_t u32()
    {
        need(4);
        const std::uint32_t v = std::uint32_t(bytes_[at_]) | std::uint32_t(bytes_[at_ + 1]) << 8
                                | std::uint32_t(bytes_[at_ + 2]) << 16 | std::uint32_t(bytes_[at_ + 3]) << 24;
        at_ += 4;
        return v;
    }
    std::uint16_t u16()
    {
        need(2);
        const auto v = std::uint16_t(bytes_[at_] | bytes_[at_ + 1] << 8);
        at_ += 2;
        return v;
    }
    std::uint8_t u8()
    {
        need(1);
        return bytes_[at_++];
    }
    const std::uint8_t* take(std::size_t size)
    {
        need(size);
        const std::uint8_t* p = bytes_.data() + at_;
        at_ += size;
        return p;
    }
    void need(std::size_t size) const
    {
        if (size > end_ - at_)
            throw PlatformError("The properties of an object run past their end.");
    }

private:
    const Bytes& bytes_;
    std::size_t at_;
    std::size_t end_;
};

Value decodeProperty(std::uint8_t type, const std::uint8_t* bytes, std::size_t size)
{
    const auto whole = [&]() -> Value {
        std::int64_t v = 0;
        if (size == 1)
            v = bytes[0];
        else if (size == 2)
            v = std::int16_t(bytes[0] | bytes[1] << 8);
        else if (size == 4)
            v = std::int32_t(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16
                             | std::uint32_t(bytes[3]) << 24);
        else
            return Bytes(bytes, bytes + size);
        return v;
    };
    switch (static_cast<format::ColumnType>(type)) {
    case format::ColumnType::Boolean: return size > 0 && bytes[0] != 0;
    case format::ColumnType::Byte:
    case format::ColumnType::Integer:
    case format::ColumnType::Long: return whole();
    case format::ColumnType::Text:
    case format::ColumnType::Memo: return decodeUcs2(bytes, size);
    default: return Bytes(bytes, bytes + size);
    }
}

} // namespace

ObjectProperties parseProperties(const Bytes& blob)
{
    if (blob.size() < 4 || std::memcmp(blob.data(), "MR2\0", 4) != 0)
        throw PlatformError("The properties of an object do not start as Jet 4 properties do.");
    ObjectProperties out;
    std::vector<std::string> names;
    Reader blocks(blob, 4, blob.size());
    while (!blocks.done()) {
        const std::size_t start = blocks.at();
        const std::uint32_t length = blocks.u32();
        const std::uint16_t kind = blocks.u16();
        if (length < 6)
            throw PlatformError("A block of an object's properties is too short.");
        blocks.need(length - 6);
        const std::size_t end = start + length;
        Reader block(blob, blocks.at(), end);
        blocks.take(length - 6);
        if (kind == kNamesBlock) {
            while (!block.done()) {
                const std::uint16_t size = block.u16();
                names.push_back(decodeUcs2(block.take(size), size));
            }
            continue;
        }
        if (kind != kObjectBlock && kind != kColumnBlock)
            continue;   // index properties: nothing the engine uses
        const std::size_t headerStart = block.at();
        const std::uint32_t headerLength = block.u32();
        const std::uint16_t nameLength = block.u16();
        const std::string owner = decodeUcs2(block.take(nameLength), nameLength);
        if (headerLength < 6u + nameLength)
            throw PlatformError("A block of an object's properties has a header shorter than its name.");
        block.take(headerLength - 6 - nameLength);
        (void)headerStart;
        ObjectProperties::Values& values = kind == kObjectBlock ? out.object : out.columns[owner];
        while (!block.done()) {
            const std::size_t entryStart = block.at();
            const std::uint16_t entryLength = block.u16();
            block.u8();   // flags
            const std::uint8_t type = block.u8();
            const std::uint16_t nameIndex = block.u16();
            const std::uint16_t valueLength = block.u16();
            const std::uint8_t* value = block.take(valueLength);
            if (entryLength < 8u + valueLength)
                throw PlatformError("A property of an object is longer than its entry.");
            block.take(entryLength - (block.at() - entryStart));
            if (nameIndex >= names.size())
                throw PlatformError("A property of an object names a property name the object does not list.");
            values[names[nameIndex]] = decodeProperty(type, value, valueLength);
        }
    }
    return out;
}

std::map<std::uint32_t, ObjectProperties> readTableProperties(const Database& database)
{
    std::map<std::uint32_t, ObjectProperties> out;
    const auto catalog = database.table(format::catalog::kTableName);
    const int id = catalog->findColumn("Id");
    const int type = catalog->findColumn("Type");
    const int properties = catalog->findColumn("LvProp");
    if (id < 0 || type < 0 || properties < 0)
        return out;
    TableScan scan(database, catalog);
    while (scan.next()) {
        if (scan.value(std::size_t(type)) != Value(std::int64_t(format::catalog::kTypeTable)))
            continue;
        const Value blob = scan.value(std::size_t(properties));
        const auto* bytes = std::get_if<Bytes>(&blob);
        const Value page = scan.value(std::size_t(id));
        const auto* number = std::get_if<std::int64_t>(&page);
        if (!bytes || !number || *number <= 0)
            continue;
        try {
            out[std::uint32_t(*number)] = parseProperties(*bytes);
        } catch (const PlatformError&) {
            // Unreadable properties carry nothing the engine could keep to.
        }
    }
    return out;
}

Value propertyValue(const ObjectProperties::Values& values, const std::string& name)
{
    for (const auto& [key, value] : values)
        if (equalsIgnoreCase(key, name))
            return value;
    return Value();
}

} // namespace tamsel::jet
