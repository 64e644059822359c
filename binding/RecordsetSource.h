#pragma once
// The grid surface's view of a provider recordset while it binds: field names, the record
// count and each value as the provider's text (null as the empty text; dates in the locale's
// short-date form with the time of day when it is not midnight). Single, double and numeric
// fields are shown in the "#.00" form the fill gives them, so that the fill does not have to
// read and rewrite those cells again. Reading a record makes it the recordset's current
// record; reading record after record costs one move each.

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

class RecordsetSource : public grid::RecordSource {
public:
    RecordsetSource(std::shared_ptr<data::Recordset> recordset, QChar decimalSeparator);

    int FieldCount() const override;
    QString FieldName(int field) const override;
    int RecordCount() const override;
    QString ValueText(int record, int field) const override;
    void RecordTexts(int record, std::u16string& chars, std::vector<std::uint32_t>& ends) const override;
    std::unique_ptr<Reader> ConcurrentReader() const override;

    // True when field's texts are already in "#.00" form with this decimal separator.
    bool ShowsTwoDecimals(int field, QChar decimalSeparator) const;

private:
    void moveTo(int record) const;

    std::shared_ptr<data::Recordset> recordset_;
    QChar decimalSeparator_;
    int recordCount_ = 0;
    std::vector<bool> twoDecimals_;  // per field
    // RecordTexts' buffers, kept from record to record.
    mutable std::string utf8_;
    mutable std::vector<std::size_t> utf8Ends_;
};

// Single (4), double (5) and numeric (131) fields: the ones shown with "#.00".
bool IsTwoDecimalsField(const data::Field& field);

} // namespace tamsel::binding
