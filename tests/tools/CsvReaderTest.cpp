// The CSV reader: records and fields as RFC 4180 has them, encodings, the refusals with their
// lines, and reading from a file in blocks giving what reading the same text at once gives.
#include "tools/tamsel-mdb/CsvReader.h"

#include "platform/common/PlatformError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tamsel::tools {
namespace {

using Records = std::vector<std::vector<std::string>>;
using namespace std::string_literals;

// Runs next() until it returns false and copies each record's fields. When lines is given, it gets
// one entry per record, so its indexes match those of the result. An error thrown by next() passes
// through to the caller, which the refusal test relies on.
Records readAll(CsvReader& reader, std::vector<std::size_t>* lines = nullptr)
{
    Records records;
    while (reader.next()) {
        records.emplace_back(reader.fields().begin(), reader.fields().end());
        if (lines)
            lines->push_back(reader.line());
    }
    return records;
}

// The second argument is the name that error messages quote; no file of that name is opened. The
// two-argument constructor used further down takes a path instead.
Records readText(const std::string& text, CsvEncoding encoding = CsvEncoding::Utf8)
{
    CsvReader reader(text, "t.csv", encoding);
    return readAll(reader);
}

TEST(CsvReader, RecordsAndFields)
{
    struct Case {
        const char* what;
        std::string text;
        Records records;
    };
    // A comma separates fields even when nothing stands beside it: ,"", gives three empty fields,
    // one before the first comma, the quoted one, and one after the last. A final line break ends
    // its record without starting another, so "a,b" with or without one is a single record.
    const Case cases[] = {
        {"a quote inside an unquoted field is text", "1,5\" screen\n2,ok\n3,x\n",
         {{"1", "5\" screen"}, {"2", "ok"}, {"3", "x"}}},
        {"quoted commas, doubled quotes and line breaks", "\"Smith, Ann\",\"said \"\"hi\"\"\r\nthen left\"\n",
         {{"Smith, Ann", "said \"hi\"\r\nthen left"}}},
        {"CRLF, LF and a lone CR end records", "a\r\nb\nc\rd", {{"a"}, {"b"}, {"c"}, {"d"}}},
        {"empty fields, quoted and not", ",\"\",\n", {{"", "", ""}}},
        {"a blank line is a record of one empty field", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
        {"the last record needs no line break", "a,b", {{"a", "b"}}},
        {"a quoted field ends the input", "a,\"b\"", {{"a", "b"}}},
        {"a UTF-8 byte-order mark is skipped", "\xEF\xBB\xBFname\n", {{"name"}}},
        {"UTF-8 text is kept as it is", "Z\xC3\xBCrich,\xE2\x82\xAC,\xF0\x9F\x98\x80\n",
         {{"Z\xC3\xBCrich", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}}},
        {"nothing at all", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readText(c.text), c.records) << c.what;
}

TEST(CsvReader, NamedEncodingsBecomeUtf8)
{
    // 0xE9 is é in both; 0x80 and 0x93 are the euro sign and a curly quote in Windows-1252,
    // control characters in ISO-8859-1.
    const std::string text = "caf\xE9,\x80,\x93q\x94\n";
    // Latin-1 bytes map straight to the code points of the same number, so 0xE9 becomes U+00E9,
    // written C3 A9, and 0x80 becomes U+0080, written C2 80. Windows-1252 gives 0x80 as U+20AC
    // instead, which takes three bytes.
    EXPECT_EQ(readText(text, CsvEncoding::Latin1), (Records{{"caf\xC3\xA9", "\xC2\x80", "\xC2\x93q\xC2\x94"}}));
    EXPECT_EQ(readText(text, CsvEncoding::Windows1252),
              (Records{{"caf\xC3\xA9", "\xE2\x82\xAC", "\xE2\x80\x9Cq\xE2\x80\x9D"}}));
    // Starts as a value that the next lookup must replace, so the comparison shows that the lookup
    // wrote its result.
    CsvEncoding encoding = CsvEncoding::Utf8;
    EXPECT_TRUE(csvEncodingFromName("LATIN1", encoding));
    EXPECT_EQ(encoding, CsvEncoding::Latin1);
    EXPECT_TRUE(csvEncodingFromName("cp1252", encoding));
    EXPECT_EQ(encoding, CsvEncoding::Windows1252);
    EXPECT_FALSE(csvEncodingFromName("ebcdic", encoding));
}

TEST(CsvReader, RecordsKnowTheLineTheyStartOn)
{
    CsvReader reader("h\n\"two\nlines\"\r\nnext\rlast\n", "t.csv", CsvEncoding::Utf8);
    std::vector<std::size_t> lines;
    readAll(reader, &lines);
    EXPECT_EQ(lines, (std::vector<std::size_t>{1, 2, 4, 5}));
}

TEST(CsvReader, RefusesWhatItCannotReadWithTheLine)
{
    struct Case {
        std::string text;
        CsvEncoding encoding;
        std::string message; // a part of it
    };
    // A bad byte is reported on its own line, even inside a quoted field that began earlier, while
    // an unclosed quote is reported on the line that opens it. Positions count from 1 within the
    // line: in "fa\xE7" the bad byte is the third. That literal is split because the hex escape
    // would otherwise take in the following "ade". Texts holding NUL need the s suffix, or they
    // would end at the first NUL.
    const Case cases[] = {
        {"a\nb\nfa\xE7" "ade\n", CsvEncoding::Utf8, "Line 3 of 't.csv' is not valid UTF-8"},
        {"a\nfa\xE7" "ade\n", CsvEncoding::Utf8, "byte 0xE7 at position 3 of the line"},
        {"a\nx\xC0\xAF\n", CsvEncoding::Utf8, "Line 2 of 't.csv' is not valid UTF-8"},       // overlong '/'
        {"a\n\xED\xA0\x80\n", CsvEncoding::Utf8, "Line 2 of 't.csv' is not valid UTF-8"},      // a surrogate
        {"a\n\xF4\x90\x80\x80\n", CsvEncoding::Utf8, "Line 2 of 't.csv' is not valid UTF-8"},  // past U+10FFFF
        {"a\n\"x\ny\xE2\x82\"\n", CsvEncoding::Utf8, "Line 3 of 't.csv' is not valid UTF-8"},  // cut short
        {"a\nok\xE2\x82", CsvEncoding::Utf8, "Line 2 of 't.csv' is not valid UTF-8"},          // at the end
        {"a\n1,\"5\" screen\",3\n", CsvEncoding::Utf8, "Line 2 of 't.csv' has text after the closing quote"},
        {"a\nb\n\"open,\nnever\nclosed\n", CsvEncoding::Utf8, "Line 3 of 't.csv' opens a quoted field that is never closed"},
        {"a\nb\0c\n"s, CsvEncoding::Latin1, "Line 2 of 't.csv' holds a NUL byte"},
        {"\xFF\xFEh\0\n\0"s, CsvEncoding::Utf8, "is UTF-16 text"},
        {"a\n\x81\n", CsvEncoding::Windows1252, "Line 2 of 't.csv' holds a byte that has no character in Windows-1252"},
        {std::string(CsvReader::kMaxFields + 1, ','), CsvEncoding::Utf8, "Line 1 of 't.csv' has more than"},
    };
    for (const Case& c : cases) {
        // Built outside the try block, so the error has to come from reading the records; one
        // thrown by the constructor would fail the test.
        CsvReader reader(c.text, "t.csv", c.encoding);
        try {
            readAll(reader);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const PlatformError& failure) {
            EXPECT_NE(std::string(failure.what()).find(c.message), std::string::npos) << failure.what();
        }
    }
}

TEST(CsvReader, AFileReadInBlocksGivesWhatTheTextGivesAndReadsAgainAfterRewind)
{
    // Records of every kind, repeated past several 1 MiB blocks, so that quoted fields, CRLF,
    // doubled quotes and multi-byte characters fall across block ends at many offsets.
    std::string text = "id,text,note\r\n";
    // The runs of x and y change length with i, so records differ in size and block ends fall at
    // shifting places within them. Each record holds one quoted line break and therefore takes up
    // two lines.
    for (int i = 0; text.size() < (std::size_t(3) << 20) + 12345; ++i)
        text += std::to_string(i) + ",\"Z\xC3\xBCrich, \"\"Nord\"\"\r\n" + std::string(std::size_t(i % 7), 'x') +
                "\",5\" \xF0\x9F\x98\x80" + std::string(std::size_t(i % 3), 'y') + (i % 2 ? "\r\n" : "\n");
    const auto path = std::filesystem::temp_directory_path() / ("tamsel-csv-" + std::to_string(::getpid()) + ".csv");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the reader opens it.
    std::ofstream(path, std::ios::binary) << text;

    CsvReader fromFile(path.string(), CsvEncoding::Utf8);
    std::vector<std::size_t> lines;
    const Records records = readAll(fromFile, &lines);
    CsvReader fromText(text, "t.csv", CsvEncoding::Utf8);
    std::vector<std::size_t> textLines;
    EXPECT_EQ(records, readAll(fromText, &textLines));
    EXPECT_EQ(lines, textLines);
    // Fatal on failure, because the checks below index record 1001.
    ASSERT_GT(records.size(), 20000u);
    // Record 0 is the header, so record 1001 was made with i = 1000: 1000 % 7 gives six x and 1000
    // % 3 gives one y.
    EXPECT_EQ(records[1001], (std::vector<std::string>{"1000", "Z\xC3\xBCrich, \"Nord\"\r\n" + std::string(6, 'x'),
                                                       "5\" \xF0\x9F\x98\x80" + std::string(1, 'y')}));
    EXPECT_EQ(lines[1001], 2u * 1001);

    // The reader has reached the end of the file by now; after rewinding it must give every record
    // again, header included.
    ASSERT_TRUE(fromFile.rewind());
    EXPECT_EQ(readAll(fromFile), records);
    std::filesystem::remove(path);
}

TEST(CsvReader, AnUnclosedQuoteStopsAtTheRecordLimitInsteadOfFillingMemory)
{
    const auto path = std::filesystem::temp_directory_path() / ("tamsel-csv-open-" + std::to_string(::getpid()) + ".csv");
    {
        std::ofstream out(path, std::ios::binary);
        out << "a\n\"";
        const std::string line(1 << 20, 'q');
        for (std::size_t i = 0; i <= CsvReader::kMaxRecordBytes >> 20; ++i)
            out << line;
    }
    CsvReader reader(path.string(), CsvEncoding::Utf8);
    // The first record is complete and must still be delivered; only the second call meets the
    // open quote.
    ASSERT_TRUE(reader.next());
    try {
        reader.next();
        ADD_FAILURE() << "an unclosed quote was read to the end";
    } catch (const PlatformError& failure) {
        EXPECT_NE(std::string(failure.what()).find("Line 2 of"), std::string::npos) << failure.what();
        EXPECT_NE(std::string(failure.what()).find("closing quote"), std::string::npos) << failure.what();
    }
    std::filesystem::remove(path);
}

} // namespace
} // namespace tamsel::tools
