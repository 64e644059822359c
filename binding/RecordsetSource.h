#pragma once
// The grid surface's view of a provider recordset while it binds: field names, the record
// count and each value as the provider's text (null as the empty text). Reading a record
// makes it the recordset's current record; reading record after record costs one move each.

#include "platform/grid/RecordSource.h"

#include <memory>

namespace tamsel::data {
class Recordset;
}

namespace tamsel::binding {

class RecordsetSource : public grid::RecordSource {
public:
    explicit RecordsetSource(std::shared_ptr<data::Recordset> recordset);

    int FieldCount() const override;
    QString FieldName(int field) const override;
    int RecordCount() const override;
    QString ValueText(int record, int field) const override;

private:
    std::shared_ptr<data::Recordset> recordset_;
    int recordCount_ = 0;
};

} // namespace tamsel::binding
