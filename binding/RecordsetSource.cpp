/*
 * Turns the records of a provider recordset into the texts a grid shows, as UTF-16 with "#.00"
 * numbers where the field type calls for them. RecordsetSource reads by moving the recordset to
 * the record, while the readers and the shared rows go through a record number or a snapshot key
 * instead. Both bulk routes end in toGridTexts, so a cell reads the same whichever way it was
 * fetched. FetchedRecords lays a list of fetched record numbers over a RecordsetSource and borrows
 * its field flags and separator. An edit in progress makes RecordsetSource withhold its reader and
 * shared rows, leaving the current-record route.
 */
#include "binding/RecordsetSource.h"

#include "binding/CellText.h"
#include "platform/data/Connection.h"
#include "platform/data/Recordset.h"
#include "platform/data/SnapshotTexts.h"
#include "platform/common/PlatformError.h"

#include <algorithm>
#include <limits>

namespace tamsel::binding {

// The count and the field flags are worked out once here, so records fetched later do not change
// RecordCount() of this object.
RecordsetSource::RecordsetSource(std::shared_ptr<data::Recordset> recordset, QChar decimalSeparator)
    : recordset_(std::move(recordset)), decimalSeparator_(decimalSeparator)
{
    // Records still to be read from the source are not asked for here.
    const long long count = recordset_->FetchComplete() ? recordset_->RecordCount() : recordset_->FetchedCount();
    // A negative count becomes 0, and one too large for the interface's int is cut to the largest
    // int.
    recordCount_ = count < 0 ? 0 : static_cast<int>(std::min<long long>(count, std::numeric_limits<int>::max()));
    const data::Fields& fields = recordset_->Fields();
    twoDecimals_.resize(static_cast<size_t>(fields.Count()));
    // Testing the field type once per field leaves only a flag lookup for each cell.
    for (int f = 0; f < fields.Count(); ++f)
        twoDecimals_[static_cast<size_t>(f)] = IsTwoDecimalsField(fields.Item(f));
}

int RecordsetSource::FieldCount() const
{
    return recordset_->Fields().Count();
}

QString RecordsetSource::FieldName(int field) const
{
    return QString::fromStdString(recordset_->Fields().Item(field).Name());
}

int RecordsetSource::RecordCount() const
{
    return recordCount_;
}

// Records count from 0 and recordset positions from 1, so record 0 is position 1. The recordset is
// shared, so this moves it for its other users too; when it already stands on the record no move
// is made.
void RecordsetSource::moveTo(int record) const
{
    const long long position = static_cast<long long>(record) + 1;
    if (recordset_->AbsolutePosition() != position)
        recordset_->SetAbsolutePosition(position);
}

QString RecordsetSource::ValueText(int record, int field) const
{
    moveTo(record);
    const std::string text = recordset_->Fields().Item(field).Value();
    if (field >= 0 && static_cast<size_t>(field) < twoDecimals_.size() && twoDecimals_[static_cast<size_t>(field)])
        return formatTwoDecimals(std::string_view(text), decimalSeparator_);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

namespace {

// The grid's form of one field's UTF-8 text, appended to out: UTF-16, "#.00" when asked.
void appendGridText(std::string_view text, bool twoDecimals, QChar decimalSeparator, std::u16string& out)
{
    if (twoDecimals) {
        const QString formatted = formatTwoDecimals(text, decimalSeparator);
        out.append(reinterpret_cast<const char16_t*>(formatted.utf16()), static_cast<std::size_t>(formatted.size()));
        return;
    }
    // ASCII, the common case: each byte is its own UTF-16 unit.
    const std::size_t at = out.size();
    // The room is made for one unit per byte before it is known whether the text is ASCII; out may
    // already hold earlier fields, so writing starts at the old end.
    out.resize(at + text.size());
    unsigned char seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        seen |= byte;
        out[at + i] = byte;
    }
    // seen holds the OR of all bytes, so its top bit is set as soon as one byte is not ASCII. The
    // units written are then cut off and the text decoded properly: the two bytes of "é" become
    // one unit, not two.
    if (seen >= 0x80) {
        out.resize(at);
        const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        out.append(reinterpret_cast<const char16_t*>(decoded.utf16()), static_cast<std::size_t>(decoded.size()));
    }
}

// The grid's form of a record's UTF-8 texts.
void toGridTexts(const std::string& utf8, const std::vector<std::size_t>& utf8Ends, const std::vector<bool>& twoDecimals,
                 QChar decimalSeparator, std::u16string& chars, std::vector<std::uint32_t>& ends)
{
    // Texts lie end to end, and each end is an offset from the start of the record. For plain
    // fields "ab" and "é", utf8Ends is {2, 4}, in bytes, while ends becomes {2, 3}, in UTF-16
    // units.
    chars.clear();
    ends.resize(utf8Ends.size());
    std::size_t begin = 0;
    for (std::size_t f = 0; f < utf8Ends.size(); ++f) {
        const std::string_view text(utf8.data() + begin, utf8Ends[f] - begin);
        begin = utf8Ends[f];
        appendGridText(text, f < twoDecimals.size() && twoDecimals[f], decimalSeparator, chars);
        ends[f] = static_cast<std::uint32_t>(chars.size());
    }
}

} // namespace

// The recordset's records as the grid shows them, read from the recordset's snapshot by key
// when a cell is painted or read: the grid keeps keys, not copies of the texts.
class SharedRecordTexts final : public grid::SharedRows {
public:
    // The flags are copied, not referenced, because the shared pointer handed out can outlive the
    // RecordsetSource that made it.
    SharedRecordTexts(const data::Recordset& recordset, const std::vector<bool>& twoDecimals, QChar decimalSeparator)
        : texts_(recordset), twoDecimals_(twoDecimals), decimalSeparator_(decimalSeparator)
    {
    }

    // Adds to out without clearing it, whereas RowTexts replaces what chars held.
    void AppendText(std::uint64_t key, int field, std::u16string& out) const override
    {
        utf8_.clear();
        texts_.AppendField(key, field, utf8_);
        const auto f = static_cast<std::size_t>(field);
        appendGridText(utf8_, f < twoDecimals_.size() && twoDecimals_[f], decimalSeparator_, out);
    }

    void RowTexts(std::uint64_t key, std::u16string& chars, std::vector<std::uint32_t>& ends) const override
    {
        utf8_.clear();
        texts_.AppendFields(key, utf8_, utf8Ends_);
        toGridTexts(utf8_, utf8Ends_, twoDecimals_, decimalSeparator_, chars, ends);
    }

    // Equal keys stand for equal texts only when the snapshot, the flags and the separator all
    // agree; rows of another class never match.
    bool SameRows(const grid::SharedRows& other) const override
    {
        const auto* texts = dynamic_cast<const SharedRecordTexts*>(&other);
        return texts && texts->texts_.SameSnapshot(texts_) && texts->twoDecimals_ == twoDecimals_
            && texts->decimalSeparator_ == decimalSeparator_;
    }

private:
    data::SnapshotTexts texts_;
    std::vector<bool> twoDecimals_;
    QChar decimalSeparator_;
    // Scratch space reused by both const readers, so calls on one object must not overlap.
    mutable std::string utf8_;
    mutable std::vector<std::size_t> utf8Ends_;
};

namespace {

// Reads records by position in the recordset's order, or (with `fetched`) by their number
// among the records read from the source.
class ConcurrentRecordReader final : public grid::RecordSource::Reader {
public:
    // The flags and the fetched list are borrowed, so the source that owns them must outlive the
    // reader.
    ConcurrentRecordReader(const data::Recordset& recordset, const std::vector<bool>& twoDecimals, QChar decimalSeparator,
                           const std::vector<long long>* fetched = nullptr)
        : reader_(recordset), twoDecimals_(twoDecimals), decimalSeparator_(decimalSeparator), fetched_(fetched)
    {
    }

    void RecordTexts(int record, std::u16string& chars, std::vector<std::uint32_t>& ends) override
    {
        utf8_.clear();
        if (fetched_)
            reader_.AppendFetched((*fetched_)[static_cast<std::size_t>(record)], utf8_, utf8Ends_);
        else
            reader_.Append(record, utf8_, utf8Ends_);
        toGridTexts(utf8_, utf8Ends_, twoDecimals_, decimalSeparator_, chars, ends);
    }

private:
    data::RecordTextReader reader_;
    const std::vector<bool>& twoDecimals_;
    QChar decimalSeparator_;
    const std::vector<long long>* fetched_;
    std::string utf8_;
    std::vector<std::size_t> utf8Ends_;
};

} // namespace

// With the record already current, moveTo leaves the recordset alone, so the texts can be read in
// the middle of an edit.
void RecordsetSource::RecordTexts(int record, std::u16string& chars, std::vector<std::uint32_t>& ends) const
{
    moveTo(record);
    utf8_.clear();
    recordset_->AppendCurrentTexts(utf8_, utf8Ends_);
    toGridTexts(utf8_, utf8Ends_, twoDecimals_, decimalSeparator_, chars, ends);
}

std::unique_ptr<grid::RecordSource::Reader> RecordsetSource::ConcurrentReader() const
{
    // An edit in progress shows in the current record's texts, which only RecordTexts reads.
    if (recordset_->EditMode() != data::adEditNone)
        return nullptr;
    return std::make_unique<ConcurrentRecordReader>(*recordset_, twoDecimals_, decimalSeparator_);
}

std::shared_ptr<const grid::SharedRows> RecordsetSource::Shared() const
{
    // An edit in progress shows in the current record's texts, which only RecordTexts reads.
    if (recordset_->EditMode() != data::adEditNone)
        return nullptr;
    // Made once and then handed out again; the edit test above comes first, so an existing object
    // is held back during an edit too.
    if (!shared_)
        shared_ = std::make_shared<const SharedRecordTexts>(*recordset_, twoDecimals_, decimalSeparator_);
    return shared_;
}

// The record number goes in counted from 0, unlike the position moveTo sets.
std::uint64_t RecordsetSource::SharedKey(int record) const
{
    return data::SnapshotTexts::KeyAtPosition(*recordset_, record);
}

// The separator must match as well: a text formatted with a comma is not in the form wanted with a
// point. A field outside the flags gives false.
bool RecordsetSource::ShowsTwoDecimals(int field, QChar decimalSeparator) const
{
    return decimalSeparator == decimalSeparator_ && field >= 0 && static_cast<size_t>(field) < twoDecimals_.size()
        && twoDecimals_[static_cast<size_t>(field)];
}

// Takes from up to but not including to. With 10 to 14 and 12 deleted, records_ is {10, 11, 13},
// so record 2 is fetched record 13. shownAs is kept by reference and must outlive this object.
FetchedRecords::FetchedRecords(const RecordsetSource& shownAs, long long from, long long to) : shownAs_(shownAs)
{
    const data::RecordTextReader reader(*shownAs.Recordset());
    for (long long r = from; r < to; ++r)
        if (!reader.IsDeleted(r))
            records_.push_back(r);
}

int FetchedRecords::FieldCount() const { return shownAs_.FieldCount(); }

QString FetchedRecords::FieldName(int field) const { return shownAs_.FieldName(field); }

// Builds the whole record's texts and cuts one out: with ends {2, 5}, field 1 starts at 2 and is 3
// units long. A field out of range gives an empty text.
QString FetchedRecords::ValueText(int record, int field) const
{
    std::u16string chars;
    std::vector<std::uint32_t> ends;
    RecordTexts(record, chars, ends);
    if (field < 0 || static_cast<std::size_t>(field) >= ends.size())
        return {};
    const std::uint32_t begin = field ? ends[static_cast<std::size_t>(field) - 1] : 0;
    return QString(reinterpret_cast<const QChar*>(chars.data() + begin),
                   static_cast<qsizetype>(ends[static_cast<std::size_t>(field)] - begin));
}

// Each call has its own reader and buffers, so nothing in this object changes. For a long run of
// records, one reader from ConcurrentReader() saves setting that up each time.
void FetchedRecords::RecordTexts(int record, std::u16string& chars, std::vector<std::uint32_t>& ends) const
{
    ConcurrentRecordReader reader(*shownAs_.Recordset(), shownAs_.TwoDecimalFields(), shownAs_.DecimalSeparator(), &records_);
    reader.RecordTexts(record, chars, ends);
}

// The same object the main source hands out, so rows added from either source share it; null
// during an edit.
std::shared_ptr<const grid::SharedRows> FetchedRecords::Shared() const
{
    return shownAs_.Shared();
}

std::uint64_t FetchedRecords::SharedKey(int record) const
{
    const std::optional<std::uint64_t> key = data::SnapshotTexts::KeyOfFetched(*shownAs_.Recordset(), FetchedRecord(record));
    // The list was made earlier, so a record in it may since have been deleted and have no key.
    // The message counts from 1: fetched record 12 is reported as 13.
    if (!key)
        throw PlatformError("The record " + std::to_string(FetchedRecord(record) + 1) + " was deleted while it was shown.");
    return *key;
}

// The reader points into records_, so this object must outlive it.
std::unique_ptr<grid::RecordSource::Reader> FetchedRecords::ConcurrentReader() const
{
    return std::make_unique<ConcurrentRecordReader>(*shownAs_.Recordset(), shownAs_.TwoDecimalFields(),
                                                    shownAs_.DecimalSeparator(), &records_);
}

bool IsTwoDecimalsField(const data::Field& field)
{
    const data::AdoType type = field.adoType();
    return type == data::AdoType::Single || type == data::AdoType::Double || type == data::AdoType::Numeric;
}

} // namespace tamsel::binding
