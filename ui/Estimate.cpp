// SPDX-License-Identifier: MIT
#include "ui/Estimate.h"

#include <algorithm>
#include <cmath>

namespace ui {

void Estimate::Add(double seconds, std::uint64_t done) {
    if (!std::isfinite(seconds) || (!samples_.empty() && seconds <= samples_.back().first)) return;
    samples_.emplace_back(seconds, done);

    // The window starts at the latest sample at or before the later half of
    // the run, or kLongestWindow back, and kShortestWindow back at least;
    // older samples are of no more use, as these bounds only move on.
    const double from = std::min(std::max(seconds / 2, seconds - kLongestWindow), seconds - kShortestWindow);
    while (samples_.size() > 2 && samples_[1].first <= from) samples_.pop_front();
    const auto& [then, doneThen] = samples_.front();
    if (seconds < kFirstAfter || seconds - then < kShortestWindow || done <= doneThen) return;
    rate_ = static_cast<double>(done - doneThen) / (seconds - then);

    const bool finished = total_.exact ? done >= *total_.exact : static_cast<double>(done) >= total_.magnitude;
    if (finished) {
        left_ = -std::numeric_limits<double>::infinity();
    } else if (std::isfinite(total_.magnitude)) {
        left_ = std::log10((total_.magnitude - static_cast<double>(done)) / *rate_);
    } else {
        // What is left is the whole, to any precision a line can show.
        left_ = total_.log10 - std::log10(*rate_);
    }
    // A new figure is shown once two samples in a row call for it: one
    // sample off, a burst of calls or a late tick, changes nothing.
    const TimeLeft next = NextTimeLeft(shown_, *left_);
    if (!shown_ || next == *shown_) {
        shown_ = next;
        away_ = false;
    } else if (away_) {
        shown_ = next;
        away_ = false;
    } else {
        away_ = true;
    }
}

} // namespace ui
