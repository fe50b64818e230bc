// SPDX-License-Identifier: MIT
#include "calc/CallTrace.h"

#include "calc/CallRecording.h"
#include "calc/Errors.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace calc {

namespace {

// The trace being recorded on this thread, and where the recursion stands in
// it. The vectors are reserved for every call the run will record before it
// starts, so that recording a call never allocates: nothing may be thrown
// through the recursion, whose frames are left by a jump.
struct Recorder {
    std::vector<TracedCall>* calls = nullptr;
    std::vector<TraceStep>* steps = nullptr;
    // The call running now, which is the parent of the next one made.
    std::uint32_t current = TracedCall::kNoParent;
    // The number of calls at which the run stops; 0 for a run that is
    // recorded to its end.
    std::uint32_t stopAt = 0;
    std::jmp_buf* stop = nullptr;
};

constinit thread_local Recorder* tRecorder = nullptr;

// Makes `recorder` the one this thread records into while it lives.
class Recording {
public:
    explicit Recording(Recorder& recorder) noexcept : previous_(tRecorder) { tRecorder = &recorder; }
    ~Recording() { tRecorder = previous_; }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

private:
    Recorder* previous_;
};

// Records one run: `record(cancel, limit)` runs the recursion compiled with
// the recording hook, and returns false when the hook stopped it.
template <class Record>
CallTrace Trace(CallTrace trace, const CancelToken& cancel, std::uint32_t bound, int limit, Record record) {
    // Stopped only when the run makes more calls than the bound; a run that
    // fits it ends as it ends, with its return or its overflow.
    const bool cut = !(trace.whole.calls.fits && trace.whole.calls.exact <= bound);
    const std::uint32_t calls = cut ? bound : static_cast<std::uint32_t>(trace.whole.calls.exact);
    if (calls == 0) {
        trace.end = CallTrace::End::kBound;
        return trace;
    }
    trace.calls.reserve(calls);
    trace.steps.reserve(std::size_t{calls} * 2);

    Recorder recorder;
    recorder.calls = &trace.calls;
    recorder.steps = &trace.steps;
    recorder.stopAt = cut ? calls : 0;
    const Recording recording(recorder);
    try {
        const bool ranToItsEnd = record(cancel, limit);
        trace.end = ranToItsEnd ? CallTrace::End::kReturned : CallTrace::End::kBound;
    } catch (const EStackOverflow&) {
        trace.end = CallTrace::End::kStackOverflow;
    }
    return trace;
}

int ClampedLimit(int nestingLimit) noexcept { return std::clamp(nestingLimit, 1, kNestingLimit); }

} // namespace

void Recorded::Call(Integer first, Integer second, std::uint32_t level) noexcept {
    Recorder& recorder = *tRecorder;
    const auto index = static_cast<std::uint32_t>(recorder.calls->size());
    TracedCall call;
    call.parent = recorder.current;
    call.level = level;
    call.first = first;
    call.second = second;
    recorder.calls->push_back(call);
    recorder.steps->push_back({TraceStep::Kind::kCall, index});
    recorder.current = index;
    if (index + 1 == recorder.stopAt) std::longjmp(*recorder.stop, 1);
}

void Recorded::Return(Integer value) noexcept {
    Recorder& recorder = *tRecorder;
    TracedCall& call = (*recorder.calls)[recorder.current];
    call.value = value;
    call.returned = true;
    recorder.steps->push_back({TraceStep::Kind::kReturn, recorder.current});
    recorder.current = call.parent;
}

void StopRecordingAt(std::jmp_buf* stop) noexcept { tRecorder->stop = stop; }

CallTrace TraceAckermann(Integer n, Integer m, const CancelToken& cancel, std::uint32_t bound, int nestingLimit) {
    const int limit = ClampedLimit(nestingLimit);
    CallTrace trace;
    trace.function = CallTrace::Function::kAckermann;
    trace.first = n;
    trace.second = m;
    trace.whole = CountAckermannCalls(n, m, limit);
    return Trace(std::move(trace), cancel, bound, limit,
                 [n, m](const CancelToken& c, int l) { return RecordAckermann(n, m, c, l); });
}

CallTrace TraceHofstadterQ(Integer x, const CancelToken& cancel, std::uint32_t bound, int nestingLimit) {
    const int limit = ClampedLimit(nestingLimit);
    CallTrace trace;
    trace.function = CallTrace::Function::kHofstadterQ;
    trace.first = x;
    trace.whole = CountHofstadterQCalls(x, limit);
    return Trace(std::move(trace), cancel, bound, limit,
                 [x](const CancelToken& c, int l) { return RecordHofstadterQ(x, c, l); });
}

} // namespace calc
