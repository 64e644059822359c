#include "binding/RecordsetSource.h"

#include "binding/CellText.h"
#include "platform/data/Connection.h"
#include "platform/data/Recordset.h"

#include <algorithm>
#include <limits>

namespace tamsel::binding {

RecordsetSource::RecordsetSource(std::shared_ptr<data::Recordset> recordset, QChar decimalSeparator)
    : recordset_(std::move(recordset)), decimalSeparator_(decimalSeparator)
{
    const long long count = recordset_->RecordCount();
    recordCount_ = count < 0 ? 0 : static_cast<int>(std::min<long long>(count, std::numeric_limits<int>::max()));
    const data::Fields& fields = recordset_->Fields();
    twoDecimals_.resize(static_cast<size_t>(fields.Count()));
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

QString RecordsetSource::ValueText(int record, int field) const
{
    const long long position = static_cast<long long>(record) + 1;
    if (recordset_->AbsolutePosition() != position)
        recordset_->SetAbsolutePosition(position);
    const std::string text = recordset_->Fields().Item(field).Value();
    if (field >= 0 && static_cast<size_t>(field) < twoDecimals_.size() && twoDecimals_[static_cast<size_t>(field)])
        return formatTwoDecimals(std::string_view(text), decimalSeparator_);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool RecordsetSource::ShowsTwoDecimals(int field, QChar decimalSeparator) const
{
    return decimalSeparator == decimalSeparator_ && field >= 0 && static_cast<size_t>(field) < twoDecimals_.size()
        && twoDecimals_[static_cast<size_t>(field)];
}

bool IsTwoDecimalsField(const data::Field& field)
{
    const data::AdoType type = field.adoType();
    return type == data::AdoType::Single || type == data::AdoType::Double || type == data::AdoType::Numeric;
}

} // namespace tamsel::binding
