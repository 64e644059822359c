/*
 * Turns the export options into an ExportForm and writes rows in that form: CSV, JSON lines or
 * INSERT statements. takeExportForm removes its options from the arguments and leaves the rest for
 * the caller; RowWriter then appends text to out_. The calls must follow the layout of the output:
 * header() once at the start, then for each row cell() for column 0 upwards and endRow() to close
 * it. Column 0 opens the row and later columns put their separator first, so a skipped or
 * reordered cell breaks the row.
 */
#include "tools/tamsel-mdb/RowFormats.h"

#include <cmath>
#include <cstdio>

namespace tamsel::tools {

namespace {

void appendJsonString(std::string_view text, std::string& out)
{
    out.push_back('"');
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Without the cast, the bytes of non-ASCII letters would be negative where char is
            // signed and would be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
                out += escaped;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

// Numbers reuse the CSV text, which stands unquoted in JSON.
void appendJsonValue(const data::StorageValue& value, std::string& out)
{
    using Kind = data::StorageValue::Kind;
    switch (value.kind) {
    case Kind::Null: out += "null"; return;
    case Kind::Integer: appendCsvValue(value, out); return;
    case Kind::Real:
        // JSON has no NaN or infinity.
        if (std::isfinite(value.real))
            appendCsvValue(value, out);
        else
            out += "null";
        return;
    case Kind::Text: appendJsonString(value.bytes, out); return;
    case Kind::Blob: {
        // The CSV text of a blob goes through a string of its own, because in JSON it has to be
        // quoted and escaped.
        std::string hex;
        appendCsvValue(value, hex);
        appendJsonString(hex, out);
        return;
    }
    }
}

} // namespace

// Options may stand anywhere among the arguments. Whatever is not recognised, --param included,
// stays in args in its old order. args is replaced only at the end, so a UsageError leaves it
// untouched. A repeated --delimiter or --quote overrides the earlier one.
ExportForm takeExportForm(std::vector<std::string>& args)
{
    ExportForm form;
    bool chosen = false;
    // Refuses a second choice of form even when it is the same one, so --json given twice is an
    // error.
    const auto choose = [&](ExportForm::Kind kind, const std::string& option) {
        if (chosen)
            throw UsageError("export takes one of --json and --insert, not also " + option + ".");
        chosen = true;
        form.kind = kind;
    };
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves i on to the value, so the loop does not read that value as an option or an
        // argument.
        const auto operand = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw UsageError(arg + " needs a value.");
            return args[++i];
        };
        if (arg == "--no-header") {
            form.header = false;
        } else if (arg == "--delimiter") {
            // Accepts the word tab or a backslash followed by t, as a shell may pass it on.
            // Otherwise exactly one byte is taken, which rules out non-ASCII characters in UTF-8;
            // a quote or line break would be mistaken for CSV's own marks.
            const std::string& value = operand();
            if (value == "tab" || value == "\\t")
                form.csv.delimiter = '\t';
            else if (value.size() == 1 && value != "\"" && value != "\n" && value != "\r")
                form.csv.delimiter = value[0];
            else
                throw UsageError("--delimiter takes one character (or \"tab\"), not '" + value + "'.");
        } else if (arg == "--quote") {
            const std::string& value = operand();
            if (value == "minimal")
                form.csv.quote = CsvStyle::Quote::Minimal;
            else if (value == "all")
                form.csv.quote = CsvStyle::Quote::All;
            else if (value == "none")
                form.csv.quote = CsvStyle::Quote::None;
            else
                throw UsageError("--quote takes minimal, all or none, not '" + value + "'.");
        } else if (arg == "--json") {
            choose(ExportForm::Kind::JsonLines, arg);
        } else if (arg == "--insert") {
            const std::string& value = operand();
            choose(ExportForm::Kind::Insert, arg);
            if (!parseSqlDialect(value, form.dialect))
                throw UsageError("--insert takes sqlite, postgres or mysql, not '" + value + "'.");
        } else {
            rest.push_back(arg);
        }
    }
    args = std::move(rest);
    return form;
}

RowWriter::RowWriter(const ExportForm& form, std::string table, std::vector<std::string> columns, std::string& out)
    : form_(form), table_(std::move(table)), columns_(std::move(columns)), out_(out)
{
    // The part shared by the rows' statements is built once, up to the opening bracket of the
    // values. It reads table_ and columns_, since the parameters have been moved from.
    if (form_.kind == ExportForm::Kind::Insert) {
        insertHead_ = "INSERT INTO ";
        appendQuotedName(form_.dialect, table_, insertHead_);
        insertHead_ += " (";
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (i)
                insertHead_ += ", ";
            appendQuotedName(form_.dialect, columns_[i], insertHead_);
        }
        insertHead_ += ") VALUES (";
    }
}

void RowWriter::header()
{
    // The other forms need no header: their rows carry the column names themselves.
    if (form_.kind != ExportForm::Kind::Csv || !form_.header)
        return;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (i)
            out_.push_back(form_.csv.delimiter);
        appendCsvField(columns_[i], out_, form_.csv);
    }
    out_.push_back('\n');
}

void RowWriter::cell(int column, const data::StorageValue& value)
{
    // Only integers count as yes/no values, so a null in such a column stays null. booleans_ may
    // be shorter than the column list; columns past its end are ordinary.
    const bool yesNo = value.kind == data::StorageValue::Kind::Integer && std::size_t(column) < booleans_.size()
                       && booleans_[std::size_t(column)];
    switch (form_.kind) {
    case ExportForm::Kind::Csv:
        if (column)
            out_.push_back(form_.csv.delimiter);
        appendCsvValue(value, out_, form_.csv);
        return;
    case ExportForm::Kind::JsonLines:
        // Two columns give {"id": 1, "name": "x"}, with the closing brace left to endRow(). A
        // column number without a name makes at() throw.
        out_ += column ? ", " : "{";
        appendJsonString(columns_.at(std::size_t(column)), out_);
        out_ += ": ";
        if (yesNo)
            out_ += value.integer ? "true" : "false";
        else
            appendJsonValue(value, out_);
        return;
    case ExportForm::Kind::Insert:
        out_ += column ? ", " : insertHead_;
        // SQLite gets the stored number; the other dialects get a boolean keyword.
        if (yesNo && form_.dialect != SqlDialect::Sqlite)
            out_ += value.integer ? "TRUE" : "FALSE";
        else
            appendSqlLiteral(form_.dialect, value, out_);
        return;
    }
}

void RowWriter::endRow()
{
    switch (form_.kind) {
    case ExportForm::Kind::Csv: out_.push_back('\n'); return;
    // Without columns no cell() has written the opening brace, so the whole empty object is
    // written here.
    case ExportForm::Kind::JsonLines: out_ += columns_.empty() ? "{}\n" : "}\n"; return;
    case ExportForm::Kind::Insert: out_ += ");\n"; return;
    }
}

} // namespace tamsel::tools
