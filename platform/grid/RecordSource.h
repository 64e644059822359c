#pragma once
// What the grid surface reads when it is bound to a set of records (GridSurface::SetDataSource).
// The surface knows nothing of the data provider: whoever binds it hands over an adapter that
// answers these questions. The surface reads everything once, while binding, and keeps nothing
// of the source but its SharedRows (when it offers them); later cell writes never reach it.

#include "platform/grid/SharedRows.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tamsel::grid {

class RecordSource {
public:
    virtual ~RecordSource() = default;

    // Number of fields of each record; the bound grid shows field f in column f + 1.
    virtual int FieldCount() const = 0;
    // Name of field f (0-based); shown in the header row and returned by ColHeaderCaption.
    virtual QString FieldName(int field) const = 0;
    // Number of records; the bound grid shows record r (0-based, in source order) in row r + 1.
    virtual int RecordCount() const = 0;
    // The text of field `field` of record `record`; a null value is an empty (or null) string.
    virtual QString ValueText(int record, int field) const = 0;

    // The texts of all fields of record `record`, one after another: chars is cleared and
    // receives them, ends[f] the end (in chars) of field f's text. Binding reads records this
    // way; a source that can give a whole record at less cost than field by field says so
    // here. The default asks ValueText.
    virtual void RecordTexts(int record, std::u16string& chars, std::vector<std::uint32_t>& ends) const
    {
        chars.clear();
        const int fields = FieldCount();
        ends.resize(static_cast<std::size_t>(fields < 0 ? 0 : fields));
        for (int f = 0; f < fields; ++f) {
            const QString text = ValueText(record, f);
            chars.append(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
            ends[static_cast<std::size_t>(f)] = static_cast<std::uint32_t>(chars.size());
        }
    }

    // Reads records as RecordTexts does, with buffers of its own.
    class Reader {
    public:
        virtual ~Reader() = default;
        virtual void RecordTexts(int record, std::u16string& chars, std::vector<std::uint32_t>& ends) = 0;
    };
    // Rows whose texts the surface may read where they are held, in place of copies: the
    // surface then keeps SharedKey(record) for each record and reads its texts from these
    // rows when asked. nullptr: the surface copies the texts (RecordTexts).
    virtual std::shared_ptr<const SharedRows> Shared() const { return nullptr; }
    virtual std::uint64_t SharedKey(int record) const
    {
        (void)record;
        return 0;
    }

    // A reader that may run on another thread while other readers of this source run on theirs
    // (and nothing else uses the source); nullptr when the source reads on one thread only.
    virtual std::unique_ptr<Reader> ConcurrentReader() const { return nullptr; }
};

} // namespace tamsel::grid
