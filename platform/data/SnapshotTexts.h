#pragma once
// The texts of a recordset's records as Field::Value gives them, read from the recordset's
// snapshot by key (Snapshot::keyOf) rather than by position. A key names a record's values
// as they were when the key was taken, and SnapshotTexts shares the snapshot with the
// recordset: the texts stay readable after the recordset changes, requeries or closes, so
// a reader such as a grid can keep keys instead of copies of the texts.
//
// Reading formats one value at a time with the field's text writer, made once per field; one
// SnapshotTexts is for one thread.

#include "platform/data/LocaleFacts.h"
#include "platform/data/Snapshot.h"
#include "platform/data/Storage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tamsel::data {

class DateTextWriter;
class FieldTextWriter;
class Recordset;

class SnapshotTexts {
public:
    // The recordset must be open.
    explicit SnapshotTexts(const Recordset& recordset);
    ~SnapshotTexts();
    SnapshotTexts(const SnapshotTexts&) = delete;
    SnapshotTexts& operator=(const SnapshotTexts&) = delete;

    int FieldCount() const { return static_cast<int>(types_.size()); }
    // True when both read the same snapshot.
    bool SameSnapshot(const SnapshotTexts& other) const { return snapshot_ == other.snapshot_; }

    // The key of the record at `position` of the recordset's order (0 is the first record).
    static std::uint64_t KeyAtPosition(const Recordset& recordset, long long position);
    // The key of the source's record `fetched` (0 .. FetchedCount - 1); nothing when it was deleted.
    static std::optional<std::uint64_t> KeyOfFetched(const Recordset& recordset, long long fetched);

    // Appends the text of field `field` of the record `key`; nothing for a field out of range.
    void AppendField(std::uint64_t key, int field, std::string& out) const;
    // Appends every field's text; ends[f] receives the end (in out) of field f's text.
    void AppendFields(std::uint64_t key, std::string& out, std::vector<std::size_t>& ends) const;

private:
    std::shared_ptr<const Snapshot> snapshot_;
    std::vector<AdoType> types_;
    LocaleFacts locale_;
    std::unique_ptr<DateTextWriter> dates_;
    std::vector<FieldTextWriter> writers_;  // per field, over locale_ and dates_
    void decode(std::uint64_t key) const;

    mutable std::vector<TypedValue> values_;
    mutable std::uint64_t decodedKey_ = UINT64_MAX;  // the key values_ holds (keys are below 2^63)
};

} // namespace tamsel::data
