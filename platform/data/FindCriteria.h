#pragma once
// The criteria of Recordset::Find: "Field op value", with op one of = <> < > <= >= LIKE and
// value a number, a 'quoted text' (quotes doubled inside) or a #date#.

#include "platform/data/Fields.h"
#include "platform/data/LocaleFacts.h"
#include "platform/data/Snapshot.h"

#include <string>

namespace tamsel::data {

class DateTextWriter;

class FindCriterion {
public:
    // A criterion naming a field the recordset does not have, without a comparison, or with a
    // date that is not understood is a PlatformError quoting it.
    static FindCriterion parse(const std::string& criteria, const Fields& fields);

    // The index of the field the criterion tests.
    int field() const { return field_; }

    // True when a value of the field meets the criterion. A null meets none. LIKE matches the
    // value's text as Field::Value shows it ('*' or '%' any run, '?' or '_' one character,
    // without regard to letter case); a quoted text compared with a number is read as a
    // number in the recordset's locale.
    bool matches(const TypedValue& value, AdoType type, const LocaleFacts& locale, const DateTextWriter& dates);

private:
    enum class Op { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual, Like };

    int field_ = -1;
    Op op_ = Op::Equal;
    TypedValue literal_;
    std::string literalText_;  // what literal_.bytes views, for a text
    std::string valueText_;    // scratch for LIKE
};

} // namespace tamsel::data
