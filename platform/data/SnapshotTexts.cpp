/*
 * Produces the display texts of records from a shared snapshot. The static functions turn a
 * position or fetch number into a key; the append functions decode that key and run one writer per
 * field over the values.
 */
#include "platform/data/SnapshotTexts.h"

#include "platform/common/PlatformError.h"
#include "platform/data/FieldValues.h"
#include "platform/data/Recordset.h"
#include "platform/data/ValueText.h"

namespace tamsel::data {

// Members are initialised in declaration order, and dates_ is built from locale_, so locale_ must
// stay declared before it.
SnapshotTexts::SnapshotTexts(const Recordset& recordset)
    : snapshot_(recordset.snapshot_), locale_(recordset.Locale()), dates_(std::make_unique<DateTextWriter>(locale_))
{
    recordset.requireOpen("Reading records");
    for (int f = 0; f < recordset.Fields().Count(); ++f) {
        types_.push_back(recordset.Fields().Item(f).adoType());
        writers_.emplace_back(types_.back(), locale_, *dates_);
    }
}

// Defined here because the header only declares DateTextWriter, and unique_ptr needs the full type
// to delete it.
SnapshotTexts::~SnapshotTexts() = default;

std::uint64_t SnapshotTexts::KeyAtPosition(const Recordset& recordset, long long position)
{
    recordset.requireOpen("Reading records");
    if (position < 0 || position >= static_cast<long long>(recordset.order_.size()))
        throw PlatformError("There is no record at position " + std::to_string(position + 1) + " of "
                            + std::to_string(recordset.order_.size()) + ".");
    // order_ maps the position to a snapshot row; the message above counts from 1.
    return recordset.snapshot_->keyOf(recordset.order_[static_cast<std::size_t>(position)]);
}

std::optional<std::uint64_t> SnapshotTexts::KeyOfFetched(const Recordset& recordset, long long fetched)
{
    recordset.requireOpen("Reading records");
    if (fetched < 0 || fetched >= recordset.FetchedCount())
        throw PlatformError("The record " + std::to_string(fetched + 1) + " has not been read ("
                            + std::to_string(recordset.FetchedCount()) + " records are).");
    // Fetch numbers are snapshot row numbers, so order_ is not consulted.
    const auto row = static_cast<std::uint32_t>(fetched);
    if (recordset.snapshot_->isDeleted(row))
        return std::nullopt;
    return recordset.snapshot_->keyOf(row);
}

void SnapshotTexts::decode(std::uint64_t key) const
{
    // A key's bytes never change, so cells of one record read one after another decode it once.
    if (key == decodedKey_)
        return;
    std::int64_t rowId = 0;
    // Forgets the old key first: if decoding throws, half-changed values are not taken for a
    // decoded record.
    decodedKey_ = UINT64_MAX;
    snapshot_->decodeKey(key, values_, rowId);
    decodedKey_ = key;
}

void SnapshotTexts::AppendField(std::uint64_t key, int field, std::string& out) const
{
    if (field < 0 || field >= FieldCount())
        return;
    decode(key);
    const auto f = static_cast<std::size_t>(field);
    writers_[f].append(out, values_[f]);
}

void SnapshotTexts::AppendFields(std::uint64_t key, std::string& out, std::vector<std::size_t>& ends) const
{
    decode(key);
    // Field f starts where field f - 1 ends, and field 0 at out's length before the call.
    // Appending "ab", "" and "c" to an empty out gives 2, 2, 3.
    ends.resize(types_.size());
    for (std::size_t f = 0; f < types_.size(); ++f) {
        writers_[f].append(out, values_[f]);
        ends[f] = out.size();
    }
}

} // namespace tamsel::data
