// SPDX-License-Identifier: MIT
#pragma once

#include "ui/ProgressText.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace ui {

// The time a running calculation has left, from the calls it really makes a
// second now and the calls the count model says are left. Plain C++: it is
// fed samples, the seconds since the start and the calls done by then, a few
// a second as the window's tick takes them, and measures the rate over a
// window of the latest samples, the later half of the run so far and at most
// kLongestWindow: so the start-up (the calculation's thread and Q's workers
// starting, the first forking calls) is forgotten as the run goes on, and a
// change of the rate (other work on the machine) is followed within that
// window.
class Estimate {
public:
    // The rate is measured over no more than this many seconds.
    static constexpr double kLongestWindow = 30;
    // Nor over less than this.
    static constexpr double kShortestWindow = 0.2;
    // No figure comes before this many seconds of the run: the window then
    // starts after the first quarter second or so, which may be slow (the
    // calculation's thread and Q's workers starting, a machine busy with
    // other work just then).
    static constexpr double kFirstAfter = 1.0;

    explicit Estimate(const CallFigure& total) : total_(total) {}

    // What is done `seconds` after the start. Samples come in order of time;
    // one that does not come later than the last is ignored.
    void Add(double seconds, std::uint64_t done);

    // Calls a second over the window; none until the samples span
    // kShortestWindow and calls were made in it.
    std::optional<double> CallsPerSecond() const { return rate_; }

    // The seconds left at that rate, as their decimal logarithm (minus
    // infinity once all calls are done); none while there is no rate.
    std::optional<double> Log10SecondsLeft() const { return left_; }

    // The time left as the line shows it: rounded, and kept while the estimate
    // stays near it (NextTimeLeft) or leaves it for one sample only.
    std::optional<TimeLeft> Shown() const { return shown_; }

private:
    CallFigure total_;
    // Oldest first; those older than any window can reach are dropped.
    std::deque<std::pair<double, std::uint64_t>> samples_;
    std::optional<double> rate_;
    std::optional<double> left_;
    std::optional<TimeLeft> shown_;
    // Whether the last sample called for another figure than the one shown.
    bool away_ = false;
};

} // namespace ui
