#include "progress_bar.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define ORVANEL_ISATTY _isatty
#else
#include <unistd.h>
#define ORVANEL_ISATTY isatty
#endif

namespace orvanel_cli {
namespace {

// Work that ends sooner than this shows no bar in kAuto mode.
constexpr auto kQuietTime = std::chrono::seconds(1);
// Time between redraws: smooth enough to watch, cheap on a slow terminal.
constexpr auto kRedrawTime = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;  // characters between the brackets

}  // namespace

ProgressBar::ProgressBar(std::size_t total, ProgressMode mode)
    : total_(total), always_(mode == ProgressMode::kAlways),
      start_(std::chrono::steady_clock::now()) {
    const bool enabled = always_ || (mode == ProgressMode::kAuto && ORVANEL_ISATTY(2));
    if (enabled) thread_ = std::thread([this] { Loop(); });
}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!finished_) {
        if (always_ || std::chrono::steady_clock::now() - start_ >= kQuietTime) Draw(false);
        wake_.wait_for(lock, kRedrawTime, [this] { return finished_; });
    }
}

void ProgressBar::Draw(bool last) {
    const std::size_t done = done_.load(std::memory_order_relaxed);
    const double fraction = total_ == 0 ? 1.0 : static_cast<double>(done) / total_;
    const int filled = static_cast<int>(fraction * kBarWidth);
    char bar[kBarWidth + 1];
    for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::fprintf(stderr, "\rtessellating [%s] %zu/%zu features, %.1f s%s", bar, done, total_,
                 seconds, last ? "\n" : "");
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::Finish() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    wake_.notify_all();
    thread_.join();
    // Work that ends before the drawing thread first runs still gets its
    // final line when the bar is asked for always.
    if (drawn_ || always_) Draw(true);
}

}  // namespace orvanel_cli
