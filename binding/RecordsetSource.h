#pragma once
// The grid surface's view of a provider recordset while it binds: field names, the record
// count and each value as the provider's text (null as the empty text; dates in the locale's
// short-date form with the time of day when it is not midnight). Single, double and numeric
// fields are shown in the "#.00" form the fill gives them, so that the fill does not have to
// read and rewrite those cells again. Reading a record makes it the recordset's current
// record; reading record after record costs one move each. While the recordset is still
// reading its source (adAsyncFetch), the records are those read so far.

#include "platform/grid/RecordSource.h"

#include <QChar>

#include <memory>
#include <string>
#include <vector>

namespace tamsel::data {
class Field;
class Recordset;
}

namespace tamsel::binding {

class SharedRecordTexts;

class RecordsetSource : public grid::RecordSource {
public:
    RecordsetSource(std::shared_ptr<data::Recordset> recordset, QChar decimalSeparator);

    int FieldCount() const override;
    QString FieldName(int field) const override;
    int RecordCount() const override;
    QString ValueText(int record, int field) const override;
    void RecordTexts(int record, std::u16string& chars, std::vector<std::uint32_t>& ends) const override;
    std::unique_ptr<Reader> ConcurrentReader() const override;
    // The grid keeps keys of the recordset's snapshot and reads the texts from it (none while
    // an edit is in progress: its texts are the current record's).
    std::shared_ptr<const grid::SharedRows> Shared() const override;
    std::uint64_t SharedKey(int record) const override;

    // True when field's texts are already in "#.00" form with this decimal separator.
    bool ShowsTwoDecimals(int field, QChar decimalSeparator) const;
    const std::shared_ptr<data::Recordset>& Recordset() const { return recordset_; }
    QChar DecimalSeparator() const { return decimalSeparator_; }
    const std::vector<bool>& TwoDecimalFields() const { return twoDecimals_; }

private:
    void moveTo(int record) const;

    std::shared_ptr<data::Recordset> recordset_;
    QChar decimalSeparator_;
    int recordCount_ = 0;
    std::vector<bool> twoDecimals_;  // per field
    mutable std::shared_ptr<const SharedRecordTexts> shared_;  // made when first asked for
    // RecordTexts' buffers, kept from record to record.
    mutable std::string utf8_;
    mutable std::vector<std::size_t> utf8Ends_;
};

// The source's records from..to-1 as the recordset read them (Recordset::FetchedCount), the
// deleted ones left out, in the texts RecordsetSource gives. Reads without moving the
// recordset, and on several threads at once.
class FetchedRecords : public grid::RecordSource {
public:
    FetchedRecords(const RecordsetSource& shownAs, long long from, long long to);

    int FieldCount() const override;
    QString FieldName(int field) const override;
    int RecordCount() const override { return static_cast<int>(records_.size()); }
    long long FetchedRecord(int record) const { return records_[static_cast<std::size_t>(record)]; }
    QString ValueText(int record, int field) const override;
    void RecordTexts(int record, std::u16string& chars, std::vector<std::uint32_t>& ends) const override;
    std::unique_ptr<Reader> ConcurrentReader() const override;
    std::shared_ptr<const grid::SharedRows> Shared() const override;
    std::uint64_t SharedKey(int record) const override;

private:
    const RecordsetSource& shownAs_;
    std::vector<long long> records_;  // fetched record numbers
};

// Single (4), double (5) and numeric (131) fields: the ones shown with "#.00".
bool IsTwoDecimalsField(const data::Field& field);

} // namespace tamsel::binding
