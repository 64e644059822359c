#include "tools/tamsel-mdb/CsvImport.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/Text.h"
#include "platform/jet/writer/DatabaseWriter.h"
#include "platform/jet/writer/RowEncoder.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <unistd.h>
#include <vector>

namespace tamsel::tools {

namespace {

using jet::format::ColumnType;
using jet::writer::DatabaseWriter;

// Rows the field types are first decided from.
constexpr std::size_t kFirstBlockRecords = 4096;
constexpr std::size_t kFirstBlockBytes = std::size_t(4) << 20;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allZeros(std::string_view digits) { return digits.find_first_not_of('0') == std::string_view::npos; }

// A number as written: [+-]digits[.digits][(e|E)[+-]digits].
struct NumberText {
    bool negative = false;
    bool plus = false;
    std::string_view whole;
    std::string_view fraction;
    bool exponent = false;
    long exponentValue = 0;

    bool isZero() const { return allZeros(whole) && allZeros(fraction); }
    // The form a number prints back in: no '+', no leading zeros, no negative zero.
    bool printsBack() const
    {
        return !plus && !(whole.size() > 1 && whole[0] == '0') && !(negative && isZero());
    }
    // Digits from the first that is not zero to the last that is not zero (0 for zero).
    std::size_t significantDigits() const
    {
        std::size_t count = 0;
        std::size_t pendingZeros = 0;
        for (const std::string_view part : {whole, fraction})
            for (const char c : part) {
                if (c != '0') {
                    count += pendingZeros + 1;
                    pendingZeros = 0;
                } else if (count > 0) {
                    ++pendingZeros;
                }
            }
        return count;
    }
    std::size_t wholeDigits() const
    {
        const auto first = whole.find_first_not_of('0');
        return first == std::string_view::npos ? 0 : whole.size() - first;
    }
};

bool readNumber(std::string_view text, NumberText& n)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        n.negative = text[i] == '-';
        n.plus = text[i] == '+';
        ++i;
    }
    const std::size_t wholeStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    n.whole = text.substr(wholeStart, i - wholeStart);
    if (n.whole.empty())
        return false;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fractionStart = ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        n.fraction = text.substr(fractionStart, i - fractionStart);
        if (n.fraction.empty())
            return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        n.exponent = true;
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            negative = text[i++] == '-';
        const std::size_t digitsStart = i;
        long value = 0;
        for (; i < text.size() && isDigit(text[i]); ++i)
            if (value < 1000000)
                value = value * 10 + (text[i] - '0');
        if (i == digitsStart)
            return false;
        n.exponentValue = negative ? -value : value;
    }
    return i == text.size();
}

// The number as the binary floating-point type, when the type keeps all its digits.
template <typename Real>
bool exactReal(std::string_view text, const NumberText& n, Real& value)
{
    const char* begin = text.data() + (n.plus ? 1 : 0);
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(begin, end, value);
    if (parsed.ec != std::errc() || parsed.ptr != end || !(value == 0 || std::isnormal(value)))
        return false;
    return n.significantDigits() <= std::size_t(std::numeric_limits<Real>::digits10);
}

// Whether the binary floating-point type keeps all significant digits of the number: a
// decimal of up to 15 (a Single: 6) digits comes back from a double printed to that many
// digits by any printer; 9007199254740993 or 0.30000000000000004 do not.
template <typename Real>
bool fitsReal(std::string_view text, const NumberText& n)
{
    if (n.significantDigits() > std::size_t(std::numeric_limits<Real>::digits10))
        return false;
    // A plain decimal of that many digits is a normal number (or zero); an exponent may take
    // it out of the type's range.
    if (!n.exponent && n.whole.size() + n.fraction.size() < 30)
        return true;
    Real value = 0;
    return exactReal(text, n, value);
}

// A Decimal of the given scale and precision holding the number exactly; false when it has
// more digits than that.
bool exactDecimal(const NumberText& n, unsigned precision, unsigned scale, jet::Decimal& out)
{
    if (n.exponent || n.wholeDigits() + scale > precision)
        return false;
    if (n.fraction.size() > scale && !allZeros(n.fraction.substr(scale)))
        return false;
    out = jet::Decimal{};
    out.precision = std::uint8_t(precision);
    out.scale = std::uint8_t(scale);
    auto push = [&](char digit) {
        std::uint64_t carry = std::uint64_t(digit - '0');
        for (std::uint32_t& word : out.magnitude) {
            const std::uint64_t product = std::uint64_t(word) * 10 + carry;
            word = std::uint32_t(product);
            carry = product >> 32;
        }
    };
    for (char c : n.whole)
        push(c);
    for (unsigned i = 0; i < scale; ++i)
        push(i < n.fraction.size() ? n.fraction[i] : '0');
    out.negative = n.negative && !n.isZero();
    return true;
}

bool wholeNumberOf(const NumberText& n, std::int64_t& out)
{
    if (n.exponent || !allZeros(n.fraction))
        return false;
    std::int64_t magnitude = 0;
    const auto parsed = std::from_chars(n.whole.data(), n.whole.data() + n.whole.size(), magnitude);
    if (parsed.ec != std::errc())
        return false;
    out = n.negative ? -magnitude : magnitude;
    return true;
}

// "YYYY-MM-DD", optionally with " HH:MM" or " HH:MM:SS" (or a "T" before the time).
bool isoDate(std::string_view cell, double& days)
{
    if (cell.size() != 10 && cell.size() != 16 && cell.size() != 19)
        return false;
    if (!isDigit(cell.front()) || !isDigit(cell.back()) || (cell.size() > 10 && cell[10] != ' ' && cell[10] != 'T'))
        return false;
    thread_local std::string text; // the engine's date parser takes a string; reused, it allocates once
    text.assign(cell);
    return jet::writer::parseDateText(text, days);
}

bool isBooleanText(std::string_view cell)
{
    return jet::equalsIgnoreCase(cell, "true") || jet::equalsIgnoreCase(cell, "false");
}

std::size_t utf16Units(std::string_view text)
{
    std::size_t units = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        units += (b & 0xC0) != 0x80 ? 1 : 0;
        units += b >= 0xF0 ? 1 : 0; // beyond the BMP: a surrogate pair
    }
    return units;
}

void setText(jet::Value& value, std::string_view text)
{
    if (auto* held = std::get_if<std::string>(&value))
        held->assign(text);
    else
        value.emplace<std::string>(text);
}

std::string shown(std::string_view cell)
{
    return cell.size() > 40 ? std::string(cell.substr(0, 40)) + "..." : std::string(cell);
}

// The first rows, held while the field types are decided from them.
class RecordBlock {
public:
    void add(const CsvReader& reader)
    {
        records_.push_back({reader.line(), ends_.size(), reader.fields().size()});
        for (const std::string_view field : reader.fields()) {
            text_.append(field);
            ends_.push_back(text_.size());
        }
    }
    std::size_t records() const { return records_.size(); }
    std::size_t bytes() const { return text_.size(); }
    template <typename Visit>
    void forEach(Visit&& visit) const
    {
        std::vector<std::string_view> fields;
        for (const Record& record : records_) {
            fields.clear();
            std::size_t start = record.firstField == 0 ? 0 : ends_[record.firstField - 1];
            for (std::size_t i = 0; i < record.fieldCount; ++i) {
                const std::size_t end = ends_[record.firstField + i];
                fields.emplace_back(text_.data() + start, end - start);
                start = end;
            }
            visit(fields, record.line);
        }
    }

private:
    struct Record {
        std::size_t line;
        std::size_t firstField;
        std::size_t fieldCount;
    };
    std::string text_;
    std::vector<std::size_t> ends_;
    std::vector<Record> records_;
};

// The next record of the table's rows; blank lines are skipped (unless the file has one
// column, where a blank line is an empty cell). PlatformError when a record is too wide.
bool nextRecord(CsvReader& reader, std::size_t width)
{
    while (reader.next()) {
        const auto& fields = reader.fields();
        if (width > 1 && fields.size() == 1 && fields[0].empty())
            continue;
        if (fields.size() > width)
            throw PlatformError(reader.where(reader.line()) + " has " + std::to_string(fields.size()) +
                                " fields; the first line names " + std::to_string(width) + ".");
        return true;
    }
    return false;
}

std::vector<std::string> readHeader(CsvReader& reader)
{
    if (!reader.next())
        throw PlatformError("The CSV file '" + reader.name() + "' is empty; its first line must name the fields.");
    std::vector<std::string> names;
    for (const std::string_view field : reader.fields())
        names.emplace_back(field);
    if (names.size() == 1 && names[0].empty())
        throw PlatformError("The first line of '" + reader.name() + "' is empty; it must name the fields.");
    for (std::size_t c = 0; c < names.size(); ++c) {
        if (names[c].empty())
            names[c] = "Field " + std::to_string(c + 1);
        for (std::size_t earlier = 0; earlier < c; ++earlier)
            if (jet::equalsIgnoreCase(names[earlier], names[c]))
                throw PlatformError("The first line of '" + reader.name() + "' names the field '" + names[c] +
                                    "' twice (columns " + std::to_string(earlier + 1) + " and " +
                                    std::to_string(c + 1) + ").");
    }
    return names;
}

// The database being written: an existing file, or a new one that is written under a
// temporary name beside its path and given its name only when the import has succeeded.
class ImportTarget {
public:
    ImportTarget(const std::string& path, bool mustExist, std::function<void(std::size_t)> progress)
        : path_(path), progress_(std::move(progress))
    {
        if (::access(path.c_str(), F_OK) == 0) {
            writer_ = DatabaseWriter::open(path);
            return;
        }
        if (mustExist)
            throw PlatformError("The database '" + path + "' does not exist; --append adds rows to a table of an "
                                "existing file.");
        jet::writer::removeStaleTemporaries(path);
        temporary_ = jet::writer::temporaryNameBeside(path);
        writer_ = DatabaseWriter::createAt(temporary_);
    }
    ~ImportTarget()
    {
        if (temporary_.empty())
            return;
        writer_.reset();
        ::unlink(temporary_.c_str());
    }
    ImportTarget(const ImportTarget&) = delete;
    ImportTarget& operator=(const ImportTarget&) = delete;

    DatabaseWriter& writer() { return *writer_; }
    const std::string& path() const { return path_; }
    // The count of rows written so far, for a progress line.
    void rowsWritten(std::size_t rows) const
    {
        if (progress_)
            progress_(rows);
    }

    // After the commit: on the disk, and a new file under its name (never over another file).
    void finish()
    {
        writer_->flush();
        if (temporary_.empty())
            return;
        if (::link(temporary_.c_str(), path_.c_str()) != 0)
            throw PlatformError("Cannot create the database file '" + path_ + "': " + std::strerror(errno) + ".");
        ::unlink(temporary_.c_str());
        temporary_.clear();
        jet::writer::syncParentFolder(path_);
    }

private:
    std::string path_;
    std::function<void(std::size_t)> progress_;
    std::string temporary_;
    std::unique_ptr<DatabaseWriter> writer_;
};

// Rows into a table whose fields the import chose.
class NewTableImport {
public:
    NewTableImport(ImportTarget& target, CsvReader& reader, std::vector<std::string> header, std::string table)
        : target_(target), writer_(target.writer()), reader_(reader), header_(std::move(header)),
          table_(std::move(table)), profiles_(header_.size()), values_(header_.size())
    {
    }

    std::size_t run()
    {
        if (writer_.hasTable(table_))
            throw PlatformError("The database '" + target_.path() + "' already has a table '" + table_ +
                                "'; import --append adds rows to it.");
        RecordBlock block;
        while (block.records() < kFirstBlockRecords && block.bytes() < kFirstBlockBytes &&
               nextRecord(reader_, header_.size())) {
            profile(reader_.fields());
            block.add(reader_);
        }
        writer_.begin();
        try {
            start();
            block.forEach([&](const std::vector<std::string_view>& fields, std::size_t line) { write(fields, line); });
            std::size_t widenedAt = 0;
            while (nextRecord(reader_, header_.size())) {
                if (!take(reader_.fields())) {
                    widenedAt = reader_.line();
                    break;
                }
                insert(reader_.line());
            }
            if (widenedAt != 0)
                restart(widenedAt);
            writer_.commit();
        } catch (...) {
            if (writer_.inTransaction())
                writer_.rollback();
            throw;
        }
        return rows_;
    }

private:
    // True when the row changed what some column has been.
    bool profile(const std::vector<std::string_view>& fields)
    {
        bool changed = false;
        for (std::size_t c = 0; c < profiles_.size(); ++c)
            changed |= profiles_[c].add(c < fields.size() ? fields[c] : std::string_view());
        return changed;
    }

    bool fitsFields() const
    {
        for (std::size_t c = 0; c < profiles_.size(); ++c)
            if (!profiles_[c].sameField(fields_[c]))
                return false;
        return true;
    }

    // A row needs wider fields than those the table was made with: the rest of the file is read
    // for its types, and the rows are written again from the start into a table made for all.
    void restart(std::size_t line)
    {
        while (nextRecord(reader_, header_.size()))
            profile(reader_.fields());
        writer_.rollback();
        if (!reader_.rewind())
            throw PlatformError(reader_.where(line) + " needs wider field types than the lines before it, and '" +
                                reader_.name() + "' cannot be read a second time (it is not a regular file); "
                                "import it from a file.");
        reader_.next(); // the header
        writer_.begin();
        start();
        while (nextRecord(reader_, header_.size()))
            write(reader_.fields(), reader_.line());
    }

    void start()
    {
        fields_ = profiles_;
        rows_ = 0;
        jet::writer::NewTable table;
        table.name = table_;
        for (std::size_t c = 0; c < header_.size(); ++c) {
            jet::writer::NewColumn column;
            column.name = header_[c];
            switch (fields_[c].kind()) {
            case CsvFieldKind::Boolean: column.type = ColumnType::Boolean; break;
            case CsvFieldKind::Long: column.type = ColumnType::Long; break;
            case CsvFieldKind::Double: column.type = ColumnType::Double; break;
            case CsvFieldKind::Decimal:
                column.type = ColumnType::Numeric;
                column.precision = std::uint8_t(jet::format::kNumericMaxPrecision);
                column.scale = fields_[c].scale();
                break;
            case CsvFieldKind::DateTime: column.type = ColumnType::DateTime; break;
            case CsvFieldKind::Text:
                column.type = ColumnType::Text;
                column.size = std::uint16_t(jet::format::kMaxTextCharacters);
                break;
            case CsvFieldKind::Memo: column.type = ColumnType::Memo; break;
            }
            table.columns.push_back(column);
        }
        writer_.createTable(table);
    }

    void write(const std::vector<std::string_view>& fields, std::size_t line)
    {
        for (std::size_t c = 0; c < values_.size(); ++c)
            convert(c, c < fields.size() ? fields[c] : std::string_view());
        insert(line);
    }

    // Profiles a row past the first block and converts its cells; false when a cell needs a
    // wider field than the table was made with.
    bool take(const std::vector<std::string_view>& fields)
    {
        bool changed = false;
        profiled_.clear();
        for (std::size_t c = 0; c < values_.size(); ++c) {
            const std::string_view cell = c < fields.size() ? fields[c] : std::string_view();
            if (!profiles_[c].addKeepingField(cell, values_[c])) {
                changed |= profiles_[c].add(cell);
                profiled_.push_back(c);
            }
        }
        if (changed && !fitsFields())
            return false;
        for (const std::size_t c : profiled_)
            convert(c, c < fields.size() ? fields[c] : std::string_view());
        return true;
    }

    // A cell the profile has checked against its field, as the field's value.
    void convert(std::size_t c, std::string_view cell)
    {
        jet::Value& value = values_[c];
        if (cell.empty()) {
            value = std::monostate{};
            return;
        }
        NumberText number;
        switch (fields_[c].kind()) {
        case CsvFieldKind::Boolean: value = cell[0] == 't' || cell[0] == 'T'; break;
        case CsvFieldKind::Long: {
            std::int64_t whole = 0;
            std::from_chars(cell.data(), cell.data() + cell.size(), whole);
            value = whole;
            break;
        }
        case CsvFieldKind::Double: {
            double real = 0;
            std::from_chars(cell.data(), cell.data() + cell.size(), real);
            value = real;
            break;
        }
        case CsvFieldKind::Decimal: {
            jet::Decimal decimal;
            readNumber(cell, number);
            exactDecimal(number, jet::format::kNumericMaxPrecision, fields_[c].scale(), decimal);
            value = decimal;
            break;
        }
        case CsvFieldKind::DateTime: {
            double days = 0;
            isoDate(cell, days);
            value = jet::DateTime{days};
            break;
        }
        case CsvFieldKind::Text:
        case CsvFieldKind::Memo: setText(value, cell); break;
        }
    }

    void insert(std::size_t line)
    {
        try {
            writer_.appendRow(table_, values_);
        } catch (const PlatformError& failure) {
            throw PlatformError(reader_.where(line) + ": " + failure.what());
        }
        ++rows_;
        target_.rowsWritten(rows_);
    }

    ImportTarget& target_;
    DatabaseWriter& writer_;
    CsvReader& reader_;
    std::vector<std::string> header_;
    std::string table_;
    std::vector<CsvColumnProfile> profiles_;  // every row read so far
    std::vector<CsvColumnProfile> fields_;    // what the table was made for
    std::vector<jet::Value> values_;
    std::vector<std::size_t> profiled_;  // columns of the row taken whose cells took the full profile
    std::size_t rows_ = 0;
};

// A cell as the value of an existing field, which must hold it exactly.
jet::Value appendValue(const jet::ColumnDefinition& column, std::string_view cell, const std::string& table,
                       const std::string& where)
{
    if (cell.empty())
        return std::monostate{};
    const auto refuse = [&](const std::string& why) {
        return PlatformError(where + ": the value '" + shown(cell) + "' does not fit the field '" + column.name +
                             "' of table '" + table + "': " + why + ".");
    };
    NumberText number;
    const bool isNumber = readNumber(cell, number);
    switch (column.type) {
    case ColumnType::Boolean:
        for (const char* yes : {"true", "yes", "on", "1", "-1"})
            if (jet::equalsIgnoreCase(cell, yes))
                return true;
        for (const char* no : {"false", "no", "off", "0"})
            if (jet::equalsIgnoreCase(cell, no))
                return false;
        throw refuse("a Yes/No field takes true or false");
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long: {
        std::int64_t whole = 0;
        if (!isNumber || !wholeNumberOf(number, whole))
            throw refuse("it is not a whole number");
        return whole;
    }
    case ColumnType::Single: {
        float real = 0;
        if (!isNumber || !exactReal(cell, number, real))
            throw refuse(isNumber ? "a Single keeps 6 significant digits" : "it is not a number");
        return double(real);
    }
    case ColumnType::Double: {
        double real = 0;
        if (!isNumber || !exactReal(cell, number, real))
            throw refuse(isNumber ? "a Double keeps 15 significant digits" : "it is not a number");
        return real;
    }
    case ColumnType::Currency:
        // The engine reads currency from its text exactly (at most four decimals).
        if (!isNumber || number.exponent)
            throw refuse("it is not a number");
        return std::string(cell);
    case ColumnType::Numeric: {
        jet::Decimal decimal;
        if (!isNumber || !exactDecimal(number, column.precision, column.scale, decimal))
            throw refuse(isNumber ? "the field holds " + std::to_string(column.precision) + " digits, " +
                                        std::to_string(column.scale) + " of them after the point"
                                  : "it is not a number");
        return decimal;
    }
    case ColumnType::DateTime:
    case ColumnType::ExtDateTime: {
        double days = 0;
        if (!jet::writer::parseDateText(std::string(cell), days))
            throw refuse("dates are written YYYY-MM-DD or YYYY-MM-DD HH:MM:SS");
        return jet::DateTime{days};
    }
    default:
        // Text, memo, GUID, binary: the engine checks the length and form.
        return std::string(cell);
    }
}

std::size_t appendRows(ImportTarget& target, CsvReader& reader, const std::vector<std::string>& header,
                       const std::string& table)
{
    DatabaseWriter& writer = target.writer();
    if (!writer.hasTable(table))
        throw PlatformError("The database '" + target.path() + "' has no table '" + table + "' to add rows to.");
    const jet::TableDefinition definition = writer.table(table);
    std::vector<std::size_t> fieldOf(header.size());
    std::string fieldNames;
    for (const jet::ColumnDefinition& column : definition.columns)
        fieldNames += (fieldNames.empty() ? "" : ", ") + column.name;
    for (std::size_t c = 0; c < header.size(); ++c) {
        std::size_t found = 0;
        while (found < definition.columns.size() && !jet::equalsIgnoreCase(definition.columns[found].name, header[c]))
            ++found;
        if (found == definition.columns.size())
            throw PlatformError("The table '" + table + "' of '" + target.path() + "' has no field '" + header[c] +
                                "', which column " + std::to_string(c + 1) + " of '" + reader.name() +
                                "' names (its fields: " + fieldNames + ").");
        fieldOf[c] = found;
    }
    std::vector<jet::Value> values(definition.columns.size());
    std::size_t rows = 0;
    writer.begin();
    try {
        while (nextRecord(reader, header.size())) {
            const auto& fields = reader.fields();
            const std::string where = reader.where(reader.line());
            for (std::size_t c = 0; c < header.size(); ++c)
                values[fieldOf[c]] = appendValue(definition.columns[fieldOf[c]],
                                                 c < fields.size() ? fields[c] : std::string_view(), table, where);
            try {
                writer.appendRow(table, values);
            } catch (const PlatformError& failure) {
                throw PlatformError(where + ": " + failure.what());
            }
            ++rows;
            target.rowsWritten(rows);
        }
        writer.commit();
    } catch (...) {
        if (writer.inTransaction())
            writer.rollback();
        throw;
    }
    return rows;
}

} // namespace

bool CsvColumnProfile::add(std::string_view cell)
{
    // Each test runs only while its answer may still be yes.
    const auto lower = [](bool& flag, bool stays) {
        if (flag && !stays) {
            flag = false;
            return true;
        }
        return false;
    };
    const auto raise = [](auto& maximum, auto value) {
        if (value <= maximum)
            return false;
        maximum = value;
        return true;
    };
    if (cell.empty())
        return !std::exchange(empty_, true);
    bool changed = !std::exchange(any_, true);
    if (cell.size() > longest_)
        changed |= raise(longest_, utf16Units(cell));
    if (boolean_)
        changed |= lower(boolean_, isBooleanText(cell));
    if (number_) {
        NumberText n;
        if (!readNumber(cell, n) || !n.printsBack()) {
            changed |= lower(number_, false);
        } else {
            if (integer_)
                changed |= lower(integer_, n.fraction.empty() && !n.exponent);
            if (integer_ && int32_) {
                std::int64_t whole = 0;
                changed |= lower(int32_, n.whole.size() <= 10 && wholeNumberOf(n, whole) &&
                                             whole >= std::numeric_limits<std::int32_t>::min() &&
                                             whole <= std::numeric_limits<std::int32_t>::max());
            }
            if (doubleExact_)
                changed |= lower(doubleExact_, fitsReal<double>(cell, n));
            if (plain_)
                changed |= lower(plain_, !n.exponent);
            changed |= raise(integerDigits_, unsigned(std::min<std::size_t>(n.wholeDigits(), 1000)));
            changed |= raise(scale_, unsigned(std::min<std::size_t>(n.fraction.size(), 1000)));
        }
    }
    if (date_) {
        double days = 0;
        changed |= lower(date_, isoDate(cell, days));
    }
    return changed;
}

bool CsvColumnProfile::addKeepingField(std::string_view cell, jet::Value& value)
{
    // Each case takes only cells that leave every test of add as it stands, and counts what
    // add would count of them: the longest cell, and the digits a Decimal would need should a
    // later cell widen the field to one. Anything else goes to add.
    if (cell.empty() || !any_)
        return false;
    const auto noteLength = [this](std::size_t units) { longest_ = std::max(longest_, units); };
    switch (kind()) {
    case CsvFieldKind::Boolean:
        if (!isBooleanText(cell))
            return false;
        noteLength(cell.size());
        value = cell[0] == 't' || cell[0] == 'T';
        return true;
    case CsvFieldKind::Long: {
        // A Long column has seen numbers only: no cell was true, false or a date.
        NumberText n;
        if (!readNumber(cell, n) || !n.printsBack() || !n.fraction.empty() || n.exponent || n.whole.size() > 10)
            return false;
        std::int64_t whole = 0;
        if (!wholeNumberOf(n, whole) || whole < std::numeric_limits<std::int32_t>::min()
            || whole > std::numeric_limits<std::int32_t>::max())
            return false;
        noteLength(cell.size());
        integerDigits_ = std::max(integerDigits_, unsigned(n.wholeDigits()));
        value = whole;
        return true;
    }
    case CsvFieldKind::Double: {
        // Not whole any more: integer_ and int32_ stay as they are whatever the cell.
        NumberText n;
        if (!readNumber(cell, n) || !n.printsBack() || !fitsReal<double>(cell, n))
            return false;
        double real = 0;
        if (std::from_chars(cell.data(), cell.data() + cell.size(), real).ec != std::errc())
            return false;
        noteLength(cell.size());
        plain_ = plain_ && !n.exponent;
        integerDigits_ = std::max(integerDigits_, unsigned(std::min<std::size_t>(n.wholeDigits(), 1000)));
        scale_ = std::max(scale_, unsigned(std::min<std::size_t>(n.fraction.size(), 1000)));
        value = real;
        return true;
    }
    case CsvFieldKind::DateTime: {
        // A date column has seen dates only: no cell was a number, true or false.
        double days = 0;
        if (!isoDate(cell, days))
            return false;
        noteLength(cell.size());
        value = jet::DateTime{days};
        return true;
    }
    case CsvFieldKind::Text:
    case CsvFieldKind::Memo:
        // Text once no test is left that a later cell could make a number or a date of; a
        // Text cell past the length of a Text field makes a Memo.
        if (number_ || date_ || (boolean_ && !empty_))
            return false;
        if (cell.size() > longest_) {
            const std::size_t units = utf16Units(cell);
            if (kind() == CsvFieldKind::Text && units > jet::format::kMaxTextCharacters)
                return false;
            noteLength(units);
        }
        setText(value, cell);
        return true;
    case CsvFieldKind::Decimal:
        break;
    }
    return false;
}

CsvFieldKind CsvColumnProfile::kind() const
{
    if (!any_)
        return CsvFieldKind::Text;
    if (boolean_ && !empty_)
        return CsvFieldKind::Boolean;
    if (number_) {
        const bool decimalFits = plain_ && integerDigits_ + scale_ <= jet::format::kNumericMaxPrecision;
        if (integer_ && int32_)
            return CsvFieldKind::Long;
        // Whole numbers past a Long stay whole: a Decimal without decimals keeps every digit.
        if (integer_ && decimalFits)
            return CsvFieldKind::Decimal;
        if (!integer_ && doubleExact_)
            return CsvFieldKind::Double;
        if (decimalFits)
            return CsvFieldKind::Decimal;
    }
    if (date_)
        return CsvFieldKind::DateTime;
    return longest_ > jet::format::kMaxTextCharacters ? CsvFieldKind::Memo : CsvFieldKind::Text;
}

std::size_t importCsv(const CsvImportOptions& options)
{
    CsvReader reader(options.csv, options.encoding);
    const std::vector<std::string> header = readHeader(reader);
    ImportTarget target(options.database, options.append, options.progress);
    const std::size_t rows = options.append ? appendRows(target, reader, header, options.table)
                                            : NewTableImport(target, reader, header, options.table).run();
    target.finish();
    return rows;
}

} // namespace tamsel::tools
