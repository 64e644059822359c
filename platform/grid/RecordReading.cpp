/*
 * Reads records on the calling thread, or through a ring of batch slots filled by workers. Each
 * worker claims the next batch number, reads its records without holding the lock and puts them in
 * the slot given by the number modulo the slot count. The calling thread empties the slots in
 * batch order and passes the records to the sink. One mutex guards slots, counters and stop state.
 * A failure in a worker or the sink stops the workers and is rethrown after they are joined.
 */
#include "platform/grid/RecordReading.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tamsel::grid {

namespace {

constexpr int kRecordsPerBatch = 4096;
// Below this, starting threads costs more than it saves.
constexpr int kFewRecords = 2 * kRecordsPerBatch;
constexpr int kMostWorkers = 8;
constexpr int kBatchesAheadPerWorker = 3;  // bounds the texts read but not yet taken

// The texts of a run of records, one after another; ends are counted from each record's start.
struct Batch {
    std::u16string chars;
    std::vector<std::uint32_t> ends;
    std::vector<std::size_t> recordStarts;  // in chars; one more than the records
    std::vector<std::size_t> endStarts;     // in ends; one more than the records
};

void readSerially(const RecordSource& source, int records, const RecordTextsSink& take)
{
    std::u16string chars;
    std::vector<std::uint32_t> ends;
    for (int r = 0; r < records; ++r) {
        source.RecordTexts(r, chars, ends);
        take(r, chars, ends);
    }
}

class BatchPipeline {
public:
    // Batches round up: 10000 records make 3, and then 3 slots are enough however many workers
    // there are. There must be at least one record, as slots are found modulo their number.
    BatchPipeline(int records, int workers)
        : records_(records), batches_((records + kRecordsPerBatch - 1) / kRecordsPerBatch),
          slots_(static_cast<std::size_t>(std::min(batches_, workers * kBatchesAheadPerWorker)))
    {
    }

    // Worker side: read batches until there are none left or the reading stopped.
    void Work(RecordSource::Reader& reader)
    {
        std::u16string chars;
        std::vector<std::uint32_t> ends;
        for (;;) {
            int batch = 0;
            {
                std::unique_lock lock(mutex_);
                if (stopped_ || nextToRead_ >= batches_)
                    return;
                // Numbers are claimed in order under the lock, so each batch has one reader and
                // the batch Take waits for is not skipped.
                batch = nextToRead_++;
                // The slot is free once the batch that used it before has been taken.
                freed_.wait(lock, [&] { return stopped_ || batch < taken_ + static_cast<int>(slots_.size()); });
                if (stopped_)
                    return;
            }
            Batch out;
            try {
                const int first = batch * kRecordsPerBatch;
                const int last = std::min(records_, first + kRecordsPerBatch);
                out.recordStarts.reserve(static_cast<std::size_t>(last - first) + 1);
                out.endStarts.reserve(static_cast<std::size_t>(last - first) + 1);
                for (int r = first; r < last; ++r) {
                    reader.RecordTexts(r, chars, ends);
                    out.recordStarts.push_back(out.chars.size());
                    out.endStarts.push_back(out.ends.size());
                    out.chars += chars;
                    out.ends.insert(out.ends.end(), ends.begin(), ends.end());
                }
                out.recordStarts.push_back(out.chars.size());
                out.endStarts.push_back(out.ends.size());
            } catch (...) {
                // An exception leaving the thread function would end the program, so it is handed
                // to the calling thread.
                Stop(std::current_exception());
                return;
            }
            std::lock_guard lock(mutex_);
            slots_[static_cast<std::size_t>(batch) % slots_.size()] = std::move(out);
            ready_.notify_all();
        }
    }

    // Calling thread: hand over every batch in order.
    void Take(const RecordTextsSink& take)
    {
        for (int batch = 0; batch < batches_; ++batch) {
            Batch in;
            {
                std::unique_lock lock(mutex_);
                std::optional<Batch>& slot = slots_[static_cast<std::size_t>(batch) % slots_.size()];
                // A failure ends the taking at once, even if this slot is already filled.
                ready_.wait(lock, [&] { return failure_ || slot.has_value(); });
                if (failure_)
                    return;
                in = std::move(*slot);
                // A moved-from optional still holds a value; without the reset, the wait for the
                // slot's next batch would pass too early.
                slot.reset();
                ++taken_;
                freed_.notify_all();
            }
            const int first = batch * kRecordsPerBatch;
            // The sink runs without the lock, so workers go on meanwhile. Its views point into
            // this batch and end with it.
            for (std::size_t i = 0; i + 1 < in.recordStarts.size(); ++i) {
                const std::u16string_view chars(in.chars.data() + in.recordStarts[i],
                                                in.recordStarts[i + 1] - in.recordStarts[i]);
                const std::span<const std::uint32_t> ends(in.ends.data() + in.endStarts[i],
                                                          in.endStarts[i + 1] - in.endStarts[i]);
                take(first + static_cast<int>(i), chars, ends);
            }
        }
    }

    void Stop(std::exception_ptr failure = nullptr)
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        // Only the first failure is kept; later ones are dropped.
        if (failure && !failure_)
            failure_ = failure;
        ready_.notify_all();
        freed_.notify_all();
    }

    std::exception_ptr Failure()
    {
        std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    const int records_;
    const int batches_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable freed_;
    std::vector<std::optional<Batch>> slots_;
    int nextToRead_ = 0;
    int taken_ = 0;
    bool stopped_ = false;
    std::exception_ptr failure_;
};

} // namespace

void ReadRecordsInOrder(const RecordSource& source, int records, const RecordTextsSink& take, int workers)
{
    // Leaves one core for the calling thread. hardware_concurrency may return 0, which the clamp
    // turns into 1.
    if (workers <= 0)
        workers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 1, kMostWorkers);
    if (workers == 1 || records < kFewRecords) {
        readSerially(source, records, take);
        return;
    }
    std::vector<std::unique_ptr<RecordSource::Reader>> readers;
    for (int w = 0; w < workers; ++w) {
        std::unique_ptr<RecordSource::Reader> reader = source.ConcurrentReader();
        // Fewer readers than asked for are enough; the number obtained sets the number of threads.
        if (!reader)
            break;
        readers.push_back(std::move(reader));
    }
    if (readers.empty()) {
        readSerially(source, records, take);
        return;
    }

    BatchPipeline pipeline(records, static_cast<int>(readers.size()));
    std::exception_ptr takeFailure;
    {
        // Declared after the pipeline and the readers, so the threads are joined before anything
        // they use is destroyed.
        std::vector<std::jthread> threads;
        threads.reserve(readers.size());
        try {
            for (auto& reader : readers)
                threads.emplace_back([&pipeline, &reader] { pipeline.Work(*reader); });
        } catch (...) {
            pipeline.Stop();  // the threads started end before they are joined
            throw;
        }
        try {
            pipeline.Take(take);
        } catch (...) {
            takeFailure = std::current_exception();
        }
        // Wakes workers still waiting for a free slot after a failed sink; otherwise the join
        // below would not end.
        pipeline.Stop();
    }  // the workers are joined here
    // A failure in the sink takes precedence over one in a reader.
    if (takeFailure)
        std::rethrow_exception(takeFailure);
    if (const std::exception_ptr failure = pipeline.Failure())
        std::rethrow_exception(failure);
}

} // namespace tamsel::grid
