#include "binding/RecordsetSource.h"

#include "platform/data/Connection.h"
#include "platform/data/Recordset.h"

#include <algorithm>
#include <limits>

namespace tamsel::binding {

RecordsetSource::RecordsetSource(std::shared_ptr<data::Recordset> recordset) : recordset_(std::move(recordset))
{
    const long long count = recordset_->RecordCount();
    recordCount_ = count < 0 ? 0 : static_cast<int>(std::min<long long>(count, std::numeric_limits<int>::max()));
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

QString RecordsetSource::ValueText(int record, int field) const
{
    const long long position = static_cast<long long>(record) + 1;
    if (recordset_->AbsolutePosition() != position)
        recordset_->SetAbsolutePosition(position);
    const std::string text = recordset_->Fields().Item(field).Value();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace tamsel::binding
