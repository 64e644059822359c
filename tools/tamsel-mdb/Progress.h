#pragma once
// Progress of a long command on standard error, shown only when standard error is a terminal
// (never into a file or a pipe), at most four times a second, overwriting its own line.
//
//   ProgressLine: a count of rows ("imported 180000 rows..."), the final count on its own
//   line when the command took long enough to show any (and did not fail).
//   FileProgress: for work that reports nothing while it runs (compaction), a ticker thread
//   showing how far the file being written has grown and the time taken.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tamsel::tools {

// True when standard error is a terminal.
bool stderrIsTerminal();

class ProgressLine {
public:
    explicit ProgressLine(const char* verb);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void row() { at(rows_ + 1); }
    // The count so far (it may start again from zero, as an import that widens its fields does).
    void at(std::uint64_t rows)
    {
        rows_ = rows;
        if (shown_ && (rows & 0x3ff) == 0)  // the clock is read once every 1024 rows
            show();
    }

private:
    void show();

    const char* verb_;
    bool shown_;
    bool printed_ = false;
    std::uint64_t rows_ = 0;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    int exceptionsAtStart_;
};

class FileProgress {
public:
    // label names the work ("compacting Shop.mdb"); size() is the bytes written so far, or a
    // negative number while unknown; total is the size the work starts from (0: unknown).
    FileProgress(std::string label, std::function<std::int64_t()> size, std::int64_t total);
    ~FileProgress();  // ends the line; finish() first gives it the final text
    FileProgress(const FileProgress&) = delete;
    FileProgress& operator=(const FileProgress&) = delete;

    // The work succeeded: the line, if one was shown, ends with this text.
    void finish(const std::string& text);

private:
    void run();
    void stop();

    std::string label_;
    std::function<std::int64_t()> size_;
    std::int64_t total_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool printed_ = false;
    std::thread ticker_;
};

// "12.3 MiB" and the like.
std::string byteSize(std::int64_t bytes);

} // namespace tamsel::tools
