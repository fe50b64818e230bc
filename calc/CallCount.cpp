// SPDX-License-Identifier: MIT
#include "calc/CallCount.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <vector>

namespace calc {

namespace {

// Ample for Ackermann: the limit keeps every count of it below 10^12 (the most
// with the largest limit, A(3, 18), makes 7.3 * 10^11 calls).
using Count = std::uint64_t;

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

int ClampLimit(int limit) noexcept { return std::clamp(limit, 1, kMaxCountedNestingLimit); }

CallTotal TotalOf(Count count) noexcept {
    CallTotal total;
    total.exact = count;
    total.log10 = count == 0 ? -std::numeric_limits<double>::infinity() : std::log10(static_cast<double>(count));
    return total;
}

// ---------------------------------------------------------------- Ackermann
//
// The calls form a tree walked in preorder. Whether and where a run fails
// follows from one fact: it fails exactly when the tree holds a call deeper
// than the limit, and the calls made are then the calls that precede the first
// such call (the last of them is its parent, the call that fails).
//
// The leftmost path of A(n, m), n > 0, is the chain A(n, m), A(n, m - 1), ...,
// A(n, 0), then A(n - 1, 1), A(n - 1, 0), ..., A(1, 1), A(1, 0), A(0, 1): with
// c = m taken as unsigned (so a negative m needs about 2^32 steps down to 0)
// that is c + 2n calls, all but the last of which make calls; for n < 0 it
// never reaches n = 0. Its m = 0 calls sit at positions c, c + 2, ..., one for
// every n down to 1.
//
// Below the chain, A(n, 0) has its call A(n - 1, 1), and A(n, k) for k >= 1
// has A(n - 1, A(n, k - 1)) as its second call; those subtrees are passed in
// the order k = 0, 1, ..., c. For n <= 2 their sums have closed forms; for
// n >= 3 the values grow so fast that a run either completes or fails within
// a few dozen of them, so they are walked one by one.

struct Tally {
    Count calls = 0;
    Count progress = 0;
    std::int64_t deepest = 0; // absolute level
    bool failed = false;
    Integer value = 0;
};

class AckermannModel {
public:
    explicit AckermannModel(int limit) : limit_(limit) {}

    // The calls of A(n, m) made at `level`, which is at most the limit.
    Tally At(Integer n, Integer m, std::int64_t level) const noexcept {
        if (n == 0) return {1, 0, level, false, WrapAdd(m, 1)};
        const std::int64_t chain = static_cast<std::uint32_t>(m);
        const std::int64_t room = limit_ - level + 1; // levels left, this one included
        if (n < 0 || chain + 2 * std::int64_t{n} > room) return FailOnLeftmostPath(n, chain, room);
        switch (n) {
        case 1:
            return {Count(2 * chain + 2), 1, level + chain + 1, false, static_cast<Integer>(chain + 2)};
        case 2:
            return TwoAt(chain, level);
        case 3:
        case 4:
        case 5:
            return ChainAt(n, chain, level);
        default:
            return SixOrMoreAt(n, chain, level);
        }
    }

    // The calls made up to and including the r-th progress call of A(n, m) at
    // `level`, for 1 <= r <= At(n, m, level).progress. It walks the same
    // subtrees as At, skipping those that lie wholly before that call.
    Count Through(Integer n, Integer m, std::int64_t level, Count r) const noexcept {
        const std::int64_t chain = static_cast<std::uint32_t>(m);
        // The first progress calls lie on the leftmost path, two calls apart:
        // A(n, 0), A(n - 1, 0), ...
        const Count onPath = Count(chain) + 2 * r - 1;
        const std::int64_t room = limit_ - level + 1;
        if (n < 0 || chain + 2 * std::int64_t{n} > room || n == 1) return onPath;
        if (n == 2) {
            // A(2, 0), the A(1, 0) in A(1, 1), then one in every A(1, 2k + 1).
            if (r <= 2) return onPath;
            const Count k = r - 2;
            return Count(chain) + 5 + 2 * (k - 1) * (k - 1) + 6 * (k - 1) + 2 * k + 2;
        }
        if (n >= 6) {
            const std::int64_t path = chain + 1 + 2 * (std::int64_t{n} - 6);
            const Count onTheWayDown = Count(std::int64_t{n} - 5);
            if (r <= onTheWayDown) return onPath;
            return Count(path) + Through(5, 1, level + path, r - onTheWayDown);
        }
        if (r == 1) return onPath;
        r -= 1;
        Count before = Count(chain) + 1;
        Integer value = 1;
        for (std::int64_t k = 0; k <= chain; ++k) {
            const std::int64_t partLevel = level + chain - k + 1;
            const Tally part = At(n - 1, value, partLevel);
            if (r <= part.progress) return before + Through(n - 1, value, partLevel, r);
            r -= part.progress;
            before += part.calls;
            value = part.value;
        }
        return before; // not reached for r within range
    }

private:
    // The leftmost path reaches past the limit: the call at the limit fails,
    // and nothing before it has completed.
    Tally FailOnLeftmostPath(Integer n, std::int64_t chain, std::int64_t room) const noexcept {
        Tally failed;
        failed.failed = true;
        failed.deepest = limit_;
        failed.calls = Count(room);
        // m = 0 calls strictly before the failing one, at index room - 1.
        const std::int64_t before = room - 1;
        if (before > chain) {
            std::int64_t zeros = (before - 1 - chain) / 2 + 1;
            if (n > 0) zeros = std::min<std::int64_t>(zeros, n);
            failed.progress = Count(zeros);
        }
        return failed;
    }

    // A(2, c): the chain, A(1, 1), and A(1, 2k + 1) for k = 1 .. c, the k-th at
    // level + c - k + 1 and reaching level + c + k + 3.
    Tally TwoAt(std::int64_t chain, std::int64_t level) const noexcept {
        const std::int64_t fitting = limit_ - level - chain - 3; // last k whose subtree fits, >= 0 here
        if (chain <= fitting) {
            const Count c = Count(chain);
            return {2 * c * c + 7 * c + 5, c + 2, level + 2 * chain + 3, false, static_cast<Integer>(2 * chain + 3)};
        }
        const Count k = Count(fitting);
        Tally failed = At(1, static_cast<Integer>(2 * fitting + 3), level + chain - fitting);
        failed.calls += Count(chain) + 5 + 2 * k * k + 6 * k;
        failed.progress += 2 + k;
        return failed;
    }

    Tally ChainAt(Integer n, std::int64_t chain, std::int64_t level) const noexcept {
        Tally total;
        total.calls = Count(chain) + 1;
        total.progress = 1;
        total.deepest = level + chain;
        Integer value = 1; // A(n, 0) = A(n - 1, 1)
        for (std::int64_t k = 0; k <= chain; ++k) {
            const Tally part = At(n - 1, value, level + chain - k + 1);
            total.calls += part.calls;
            total.progress += part.progress;
            total.deepest = std::max(total.deepest, part.deepest);
            if (part.failed) {
                total.failed = true;
                return total;
            }
            value = part.value;
        }
        total.value = value;
        return total;
    }

    // A(n, m) for n >= 6 never completes: its leftmost path runs through
    // A(6, 0), whose only call A(5, 1) = A(4, 65533) nests beyond any int. Up to
    // A(5, 1) that path is all there is.
    Tally SixOrMoreAt(Integer n, std::int64_t chain, std::int64_t level) const noexcept {
        const std::int64_t path = chain + 1 + 2 * (std::int64_t{n} - 6);
        Tally failed = At(5, 1, level + path);
        failed.calls += Count(path);
        failed.progress += Count(std::int64_t{n} - 5);
        return failed;
    }

    std::int64_t limit_;
};

// ---------------------------------------------------------------- Q
//
// Every call Q(y) at level L with y >= 3 makes calls with smaller arguments
// (Q is positive), so a call at level L has an argument of at most x - L + 1,
// and the leftmost path x, x - 1, ..., 3, 2 is the deepest: Q(x) nests x - 1
// levels, and fails exactly when Q(3) would sit at the limit, x >= limit + 2.
// It then fails on its first way down, after `limit` calls.
//
// Otherwise the count is K(x) = 1 + K(x - 1) + K(x - a) + K(x - 2) + K(x - b),
// which a table over x gives in one pass beside Q itself. It grows like the
// golden ratio to the power x, beyond any floating-point type for large x, so
// besides the exact value (while it fits) each entry keeps a binary mantissa
// and exponent.

// A mantissa of up to 64 bits and a binary exponent. The mantissa is brought
// back into range only when it outgrows 2^64, once every hundred entries or so,
// so that a sum needs no library call.
struct Scaled {
    double mantissa = 0; // 0, or in [1, 2^64)
    std::int64_t exponent = 0;
};

constexpr Scaled kZero{0, 0};
constexpr Scaled kOne{1, 0};
constexpr double kTwoTo64 = 18446744073709551616.0;

// 2^-d for the shifts that still matter: a term 128 or more binary places
// below the largest exponent is below a double's precision of the sum.
constexpr std::array<double, 128> kHalvings = [] {
    std::array<double, 128> halvings{};
    double h = 1;
    for (double& entry : halvings) {
        entry = h;
        h /= 2;
    }
    return halvings;
}();

// The first term has the largest exponent: the table's values never fall with x.
Scaled SumOf(const Scaled& largest, const Scaled& b, const Scaled& c, const Scaled& d, const Scaled& e) noexcept {
    const std::int64_t top = largest.exponent;
    double sum = largest.mantissa;
    for (const Scaled* t : {&b, &c, &d, &e}) {
        const std::int64_t shift = top - t->exponent;
        if (shift < 128) sum += t->mantissa * kHalvings[static_cast<std::size_t>(shift)];
    }
    if (sum >= kTwoTo64) return {sum / kTwoTo64, top + 64};
    return {sum, top};
}

double Log10Of(const Scaled& s) noexcept {
    return std::log10(s.mantissa) + static_cast<double>(s.exponent) * std::log10(2.0);
}

bool AddInto(std::uint64_t& sum, std::initializer_list<std::uint64_t> terms) noexcept {
    for (std::uint64_t t : terms) {
        if (__builtin_add_overflow(sum, t, &sum)) return false;
    }
    return true;
}

struct QEntry {
    CallTotal calls;
    CallTotal progress;
};

class QTable {
public:
    // For 3 <= x <= kMaxCountedNestingLimit + 1.
    QEntry At(Integer x) {
        const std::lock_guard lock(mutex_);
        const auto wanted = static_cast<std::size_t>(x);
        if (wanted >= q_.size()) Extend(wanted);
        return {TotalOf(exactCalls_, calls_, wanted), TotalOf(exactProgress_, progress_, wanted)};
    }

private:
    static CallTotal TotalOf(const std::vector<std::uint64_t>& exact, const std::vector<Scaled>& scaled,
                             std::size_t x) noexcept {
        if (x < exact.size()) return calc::TotalOf(Count(exact[x]));
        return {false, kU64Max, Log10Of(scaled[x])};
    }

    void Extend(std::size_t wanted) {
        if (q_.empty()) {
            // q_ last: an empty q_ is what says the table is still to start.
            calls_.assign(3, kOne);
            progress_.assign(3, kZero);
            exactCalls_.assign(3, 1);
            exactProgress_.assign(3, 0);
            q_.assign(3, 1);
        }
        const std::size_t capacity = std::max(wanted + 1, 2 * q_.size());
        q_.reserve(capacity);
        calls_.reserve(capacity);
        progress_.reserve(capacity);
        const std::size_t from = q_.size();
        try {
            ExtendFrom(from, wanted);
        } catch (...) {
            // Out of memory in the exact counts: every column back to where
            // it was, so that the rows stay in step.
            Truncate(q_, from);
            Truncate(calls_, from);
            Truncate(progress_, from);
            Truncate(exactCalls_, from);
            Truncate(exactProgress_, from);
            throw;
        }
    }

    template <class Column>
    static void Truncate(Column& column, std::size_t size) noexcept {
        if (column.size() > size) column.erase(column.begin() + static_cast<std::ptrdiff_t>(size), column.end());
    }

    void ExtendFrom(std::size_t from, std::size_t wanted) {
        for (std::size_t y = from; y <= wanted; ++y) {
            const std::size_t a = y - static_cast<std::size_t>(q_[y - 1]);
            const std::size_t b = y - static_cast<std::size_t>(q_[y - 2]);
            const bool self = y == static_cast<std::size_t>(kQProgressArgument);
            q_.push_back(WrapAdd(q_[a], q_[b]));
            calls_.push_back(SumOf(calls_[y - 1], kOne, calls_[a], calls_[y - 2], calls_[b]));
            progress_.push_back(
                SumOf(progress_[y - 1], self ? kOne : kZero, progress_[a], progress_[y - 2], progress_[b]));
            // The counts never fall with x: once one no longer fits, none after it does.
            std::uint64_t sum = 1;
            if (exactCalls_.size() == y &&
                AddInto(sum, {exactCalls_[y - 1], exactCalls_[a], exactCalls_[y - 2], exactCalls_[b]})) {
                exactCalls_.push_back(sum);
            }
            sum = self ? 1 : 0;
            if (exactProgress_.size() == y &&
                AddInto(sum, {exactProgress_[y - 1], exactProgress_[a], exactProgress_[y - 2], exactProgress_[b]})) {
                exactProgress_.push_back(sum);
            }
        }
    }

    std::mutex mutex_;
    std::vector<Integer> q_;
    std::vector<Scaled> calls_;
    std::vector<Scaled> progress_;
    // Only as far as the counts fit.
    std::vector<std::uint64_t> exactCalls_;
    std::vector<std::uint64_t> exactProgress_;
};

QTable& Table() {
    static QTable table;
    return table;
}

} // namespace

CallCount CountAckermannCalls(Integer n, Integer m, int nestingLimit) noexcept {
    const Tally tally = AckermannModel(ClampLimit(nestingLimit)).At(n, m, 1);
    return {TotalOf(tally.calls), TotalOf(tally.progress), static_cast<int>(tally.deepest), tally.failed};
}

std::uint64_t AckermannCallsAtProgressCall(Integer n, Integer m, std::uint64_t r, int nestingLimit) noexcept {
    const AckermannModel model(ClampLimit(nestingLimit));
    const Tally tally = model.At(n, m, 1);
    if (r == 0) return 0;
    if (r > tally.progress) return static_cast<std::uint64_t>(tally.calls);
    return static_cast<std::uint64_t>(model.Through(n, m, 1, r));
}

CallCount CountHofstadterQCalls(Integer x, int nestingLimit) {
    const int limit = ClampLimit(nestingLimit);
    if (x < 3) return {TotalOf(Count(1)), TotalOf(Count(0)), 1, false};
    if (std::int64_t{x} >= std::int64_t{limit} + 2) {
        // The way down passes x, x - 1, ..., and fails at x - limit + 1.
        const std::int64_t lowest = std::int64_t{x} - limit + 2;
        const bool passes = lowest <= kQProgressArgument && kQProgressArgument <= x;
        return {TotalOf(Count(static_cast<std::uint64_t>(limit))), TotalOf(Count(passes ? 1 : 0)), limit, true};
    }
    const QEntry e = Table().At(x);
    return {e.calls, e.progress, x - 1, false};
}

std::uint64_t HofstadterQCallsAtProgressCall(const CallCount& count, std::uint64_t r) noexcept {
    // As logarithms: the calls of a deep Q outgrow every number type.
    if (r == 0 || !std::isfinite(count.progressCalls.log10)) return 0;
    const double done =
        std::pow(10.0, std::log10(static_cast<double>(r)) - count.progressCalls.log10 + count.calls.log10);
    return done < kTwoTo64 ? static_cast<std::uint64_t>(done) : kU64Max;
}

} // namespace calc
