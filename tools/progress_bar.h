// A progress bar on standard error for the orvanel tool's long passes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace orvanel_cli {

enum class ProgressMode {
    kAuto,    // only when standard error is a terminal and the work lasts over a second
    kAlways,  // from the start, wherever standard error goes
    kNever,
};

// Counts finished units of work (features) from any thread and redraws one
// line on standard error about ten times a second from a thread of its own.
// Draws nothing at all in kNever mode, or in kAuto mode when standard error
// is not a terminal or the work ends within a second.
class ProgressBar {
public:
    ProgressBar(std::size_t total, ProgressMode mode);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Advance() { done_.fetch_add(1, std::memory_order_relaxed); }

    // Draws the final state (when anything was drawn) and ends the line.
    void Finish();

private:
    void Loop();
    void Draw(bool last);

    const std::size_t total_;
    const bool always_;
    const std::chrono::steady_clock::time_point start_;
    std::atomic<std::size_t> done_{0};
    bool drawn_ = false;  // only touched by the drawing thread, then by Finish after join
    bool finished_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;  // not started when nothing will ever be drawn
};

}  // namespace orvanel_cli
