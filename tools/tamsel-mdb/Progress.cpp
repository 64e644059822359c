/*
 * Draws progress on standard error by returning to the start of the line and writing over it.
 * ProgressLine draws from the working thread as rows are counted; FileProgress draws from a thread
 * of its own, which stop() ends under mutex_ and wake_. In both, printed_ records whether a line
 * is open that still has to be ended.
 */
#include "tools/tamsel-mdb/Progress.h"

#include <unistd.h>

#include <cstdio>
#include <exception>

namespace tamsel::tools {

namespace {

constexpr auto kInterval = std::chrono::milliseconds(250);

} // namespace

bool stderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

// Whole KiB below 1 MiB, one decimal from there on: 1572864 bytes give "1.5 MiB".
std::string byteSize(std::int64_t bytes)
{
    char text[32];
    if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.0f KiB", double(bytes) / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1024.0 * 1024.0));
    return text;
}

ProgressLine::ProgressLine(const char* verb)
    : verb_(verb), shown_(stderrIsTerminal()), exceptionsAtStart_(std::uncaught_exceptions())
{
}

ProgressLine::~ProgressLine()
{
    // Counting exceptions against the number at construction, rather than against zero, also works
    // for an object created while another exception is unwinding.
    if (!shown_ || !printed_)
        return;
    // A command that fails has not done what the count would say: its message follows instead.
    if (std::uncaught_exceptions() > exceptionsAtStart_)
        std::fputs("\n", stderr);
    else
        std::fprintf(stderr, "\r%s %llu rows\n", verb_, static_cast<unsigned long long>(rows_));
}

void ProgressLine::show()
{
    // last_ starts at construction, so work done within the first interval shows nothing.
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kInterval)
        return;
    last_ = now;
    printed_ = true;
    std::fprintf(stderr, "\r%s %llu rows...", verb_, static_cast<unsigned long long>(rows_));
}

FileProgress::FileProgress(std::string label, std::function<std::int64_t()> size, std::int64_t total)
    : label_(std::move(label)), size_(std::move(size)), total_(total)
{
    if (stderrIsTerminal())
        ticker_ = std::thread([this] { run(); });
}

FileProgress::~FileProgress()
{
    // Joining first means printed_ can be read without the lock.
    stop();
    if (printed_)
        std::fputs("\n", stderr);  // a failure's message starts on a line of its own
}

void FileProgress::finish(const std::string& text)
{
    stop();
    if (printed_)
        std::fprintf(stderr, "\r\033[K%s\n", text.c_str());
    printed_ = false;
}

void FileProgress::stop()
{
    {
        // Setting the flag under the lock keeps the wake-up from falling between run()'s check and
        // its wait.
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (ticker_.joinable())
        ticker_.join();
}

void FileProgress::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait gives up the lock; a timeout draws one line. size_ runs on this thread, and an
    // exception from it would end the program.
    while (!wake_.wait_for(lock, kInterval, [this] { return stopping_; })) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_).count();
        std::string line = label_ + "...";
        const std::int64_t written = size_ ? size_() : -1;
        if (written >= 0)
            line += " " + byteSize(written) + " written";
        if (total_ > 0)
            line += written >= 0 ? " (of " + byteSize(total_) + " before)" : " (" + byteSize(total_) + ")";
        line += ", " + std::to_string(seconds) + " s";
        std::fprintf(stderr, "\r\033[K%s", line.c_str());
        std::fflush(stderr);
        printed_ = true;
    }
}

} // namespace tamsel::tools
