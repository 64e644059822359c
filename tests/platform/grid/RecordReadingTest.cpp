// Reading records in order with the work spread over threads: every record arrives once, in
// order, with its own texts, and a failure on a worker reaches the caller.
#include "platform/common/PlatformError.h"
#include "platform/grid/RecordReading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace tamsel::grid {
namespace {

// Record r's field f reads "r.f"; record failAt (when set) cannot be read.
class CountingRecords : public RecordSource {
public:
    // Records count from 0, so the default of -1 matches none and the source reads without error.
    CountingRecords(int records, bool concurrent, int failAt = -1)
        : records_(records), concurrent_(concurrent), failAt_(failAt)
    {
    }
    int FieldCount() const override { return 3; }
    QString FieldName(int f) const override { return QString::number(f); }
    int RecordCount() const override { return records_; }
    QString ValueText(int r, int f) const override
    {
        if (r == failAt_)
            throw PlatformError("record " + std::to_string(r) + " is damaged");
        return QStringLiteral("%1.%2").arg(r).arg(f);
    }
    // A null reader tells the caller that this source cannot be read from several threads. The
    // count of readers handed out is how the tests see whether the work was shared.
    std::unique_ptr<Reader> ConcurrentReader() const override
    {
        if (!concurrent_)
            return nullptr;
        ++readersMade;
        struct Own : Reader {
            // The reader borrows the source, which has to outlive it.
            const CountingRecords& source;
            explicit Own(const CountingRecords& s) : source(s) {}
            void RecordTexts(int r, std::u16string& chars, std::vector<std::uint32_t>& ends) override
            {
                // The qualified name runs the base class's version directly, without virtual
                // dispatch.
                source.RecordSource::RecordTexts(r, chars, ends);
            }
        };
        return std::make_unique<Own>(*this);
    }
    // Mutable because ConcurrentReader is const, atomic so that the count holds whichever thread
    // asks for a reader.
    mutable std::atomic<int> readersMade{0};

private:
    int records_;
    bool concurrent_;
    int failAt_;
};

std::u16string expectedTexts(int r)
{
    return QStringLiteral("%1.0%1.1%1.2").arg(r).toStdU16String();
}

TEST(RecordReading, EveryRecordArrivesOnceInOrderWithItsOwnTexts)
{
    struct Case {
        const char* what;
        int records;
        bool concurrent;
        int workers;
        // Whether at least one concurrent reader should have been requested.
        bool expectReaders;
    };
    // 100,003 is not a multiple of four, so equal shares leave a remainder that must arrive too.
    // The last four rows are the ways to stay on one thread: no concurrent reader, too few
    // records, no records, a single worker.
    const Case cases[] = {
        {"many records, four workers", 100'003, true, 4, true},
        {"many records, the machine's choice", 30'000, true, 0, true},
        {"a source that reads on one thread", 30'000, false, 4, false},
        {"too few records to share out", 100, true, 4, false},
        {"no records", 0, true, 4, false},
        {"one worker", 30'000, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingRecords source(c.records, c.concurrent);
        int next = 0;
        // Gathered into one flag so that a fault gives one failure instead of thousands. Both
        // variables are plain ones, so the check relies on the taker never being run by two
        // threads at once.
        bool allMatch = true;
        ReadRecordsInOrder(
            source, c.records,
            [&](int record, std::u16string_view chars, std::span<const std::uint32_t> ends) {
                // The size is tested before ends[2] is read. The last end must equal the length of
                // the whole text, which shows that nothing follows the third field.
                allMatch = allMatch && record == next && chars == expectedTexts(record) && ends.size() == 3
                    && ends[2] == chars.size();
                ++next;
            },
            c.workers);
        EXPECT_EQ(next, c.records);
        EXPECT_TRUE(allMatch);
        // With 0 the number of workers depends on the machine, so nothing is asserted about
        // readers for that row.
        if (c.workers != 0) {
            EXPECT_EQ(source.readersMade > 0, c.expectReaders);
        }
    }
}

TEST(RecordReading, AFailureOnAWorkerOrInTheTakerReachesTheCaller)
{
    // The damaged record lies well inside the range, so there are good records on both sides of it
    // when the reading fails.
    CountingRecords damaged(50'000, true, 31'234);
    int taken = 0;
    try {
        ReadRecordsInOrder(damaged, 50'000, [&](int, std::u16string_view, std::span<const std::uint32_t>) { ++taken; }, 4);
        ADD_FAILURE() << "no error";
    } catch (const PlatformError& error) {
        EXPECT_STREQ(error.what(), "record 31234 is damaged");
    }
    // Records 0 to 31,233 make 31,234 good ones. The bound is an upper one because the error may
    // arrive before all of them were handed over.
    EXPECT_LE(taken, 31'234);  // nothing past the damaged record

    CountingRecords good(50'000, true);
    // Here the source is sound and the taker throws, so the error starts on the receiving side and
    // must still end the whole call with the same exception type.
    EXPECT_THROW(ReadRecordsInOrder(
                     good, 50'000,
                     [&](int record, std::u16string_view, std::span<const std::uint32_t>) {
                         if (record == 20'000)
                             throw PlatformError("the store is full");
                     },
                     4),
                 PlatformError);
}

} // namespace
} // namespace tamsel::grid
