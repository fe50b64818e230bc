#include "calc/CallCount.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <vector>

namespace calc {

namespace {

// Wide enough that no sum below can overflow: the largest count for a limit
// that fits an int stays under 2^65.
__extension__ using Wide = unsigned __int128;

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

int ClampLimit(int limit) noexcept { return std::clamp(limit, 1, kMaxCountedNestingLimit); }

CallTotal TotalOf(Wide count) noexcept {
    CallTotal total;
    total.fits = count <= kU64Max;
    total.exact = total.fits ? static_cast<std::uint64_t>(count) : kU64Max;
    total.log10 = count == 0 ? -std::numeric_limits<double>::infinity()
                             : static_cast<double>(std::log10(static_cast<long double>(count)));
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
    Wide calls = 0;
    Wide progress = 0;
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
            return {Wide(2 * chain + 2), 1, level + chain + 1, false, static_cast<Integer>(chain + 2)};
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

private:
    // The leftmost path reaches past the limit: the call at the limit fails,
    // and nothing before it has completed.
    Tally FailOnLeftmostPath(Integer n, std::int64_t chain, std::int64_t room) const noexcept {
        Tally failed;
        failed.failed = true;
        failed.deepest = limit_;
        failed.calls = Wide(room);
        // m = 0 calls strictly before the failing one, at index room - 1.
        const std::int64_t before = room - 1;
        if (before > chain) {
            std::int64_t zeros = (before - 1 - chain) / 2 + 1;
            if (n > 0) zeros = std::min<std::int64_t>(zeros, n);
            failed.progress = Wide(zeros);
        }
        return failed;
    }

    // A(2, c): the chain, A(1, 1), and A(1, 2k + 1) for k = 1 .. c, the k-th at
    // level + c - k + 1 and reaching level + c + k + 3.
    Tally TwoAt(std::int64_t chain, std::int64_t level) const noexcept {
        const std::int64_t fitting = limit_ - level - chain - 3; // last k whose subtree fits, >= 0 here
        if (chain <= fitting) {
            const Wide c = Wide(chain);
            return {2 * c * c + 7 * c + 5, c + 2, level + 2 * chain + 3, false, static_cast<Integer>(2 * chain + 3)};
        }
        const Wide k = Wide(fitting);
        Tally failed = At(1, static_cast<Integer>(2 * fitting + 3), level + chain - fitting);
        failed.calls += Wide(chain) + 5 + 2 * k * k + 6 * k;
        failed.progress += 2 + k;
        return failed;
    }

    Tally ChainAt(Integer n, std::int64_t chain, std::int64_t level) const noexcept {
        Tally total;
        total.calls = Wide(chain) + 1;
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
        failed.calls += Wide(path);
        failed.progress += Wide(std::int64_t{n} - 5);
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

struct Scaled {
    double mantissa = 0; // 0 or in [0.5, 1)
    std::int64_t exponent = 0;
};

Scaled ScaledOf(std::uint64_t value) noexcept {
    Scaled s;
    int e = 0;
    s.mantissa = std::frexp(static_cast<double>(value), &e);
    s.exponent = e;
    return s;
}

// Adds terms whose exponents lie within 64 of `top`'s; smaller ones are below a
// double's precision.
Scaled SumOf(std::initializer_list<Scaled> terms) noexcept {
    std::int64_t top = 0;
    for (const Scaled& t : terms) top = std::max(top, t.exponent);
    double sum = 0;
    for (const Scaled& t : terms) {
        const std::int64_t shift = top - t.exponent;
        if (t.mantissa != 0 && shift < 64) sum += std::ldexp(t.mantissa, -static_cast<int>(shift));
    }
    Scaled s;
    int e = 0;
    s.mantissa = std::frexp(sum, &e);
    s.exponent = top + e;
    return s;
}

double Log10Of(const Scaled& s) noexcept {
    return std::log10(s.mantissa) + static_cast<double>(s.exponent) * std::log10(2.0);
}

struct Entry {
    Integer q = 1;
    // Saturated at UINT64_MAX; the counts never fall with x, so once they are
    // saturated they stay so.
    std::uint64_t calls = 1;
    std::uint64_t progress = 0;
    Scaled scaledCalls;
    Scaled scaledProgress;
};

std::uint64_t SaturatingSum(std::initializer_list<std::uint64_t> terms) noexcept {
    std::uint64_t sum = 0;
    for (std::uint64_t t : terms) {
        if (__builtin_add_overflow(sum, t, &sum)) return kU64Max;
    }
    return sum;
}

class QTable {
public:
    // The entry for 0 <= x <= kMaxCountedNestingLimit + 1.
    Entry At(Integer x) {
        const std::lock_guard lock(mutex_);
        const auto wanted = static_cast<std::size_t>(x);
        if (entries_.empty()) {
            entries_.reserve(1024);
            for (int y = 0; y < 3; ++y) entries_.push_back({1, 1, 0, ScaledOf(1), {}});
        }
        if (wanted >= entries_.size() && wanted >= entries_.capacity()) {
            entries_.reserve(std::max(wanted + 1, 2 * entries_.capacity()));
        }
        while (entries_.size() <= wanted) Extend();
        return entries_[wanted];
    }

private:
    void Extend() {
        const std::size_t y = entries_.size();
        const Entry& e1 = entries_[y - 1];
        const Entry& e2 = entries_[y - 2];
        const Entry& ea = entries_[y - static_cast<std::size_t>(e1.q)];
        const Entry& eb = entries_[y - static_cast<std::size_t>(e2.q)];
        Entry next;
        next.q = WrapAdd(ea.q, eb.q);
        next.calls = SaturatingSum({1, e1.calls, ea.calls, e2.calls, eb.calls});
        const std::uint64_t self = y == static_cast<std::size_t>(kQProgressArgument) ? 1 : 0;
        next.progress = SaturatingSum({self, e1.progress, ea.progress, e2.progress, eb.progress});
        next.scaledCalls = SumOf({ScaledOf(1), e1.scaledCalls, ea.scaledCalls, e2.scaledCalls, eb.scaledCalls});
        next.scaledProgress =
            SumOf({ScaledOf(self), e1.scaledProgress, ea.scaledProgress, e2.scaledProgress, eb.scaledProgress});
        entries_.push_back(next);
    }

    std::mutex mutex_;
    std::vector<Entry> entries_;
};

QTable& Table() {
    static QTable table;
    return table;
}

CallTotal TotalOf(std::uint64_t saturated, const Scaled& scaled) noexcept {
    if (saturated != kU64Max) return TotalOf(Wide(saturated));
    return {false, kU64Max, Log10Of(scaled)};
}

} // namespace

CallCount CountAckermannCalls(Integer n, Integer m, int nestingLimit) noexcept {
    const Tally tally = AckermannModel(ClampLimit(nestingLimit)).At(n, m, 1);
    return {TotalOf(tally.calls), TotalOf(tally.progress), static_cast<int>(tally.deepest), tally.failed};
}

CallCount CountHofstadterQCalls(Integer x, int nestingLimit) noexcept {
    const int limit = ClampLimit(nestingLimit);
    if (x < 3) return {TotalOf(Wide(1)), TotalOf(Wide(0)), 1, false};
    if (std::int64_t{x} >= std::int64_t{limit} + 2) {
        // The way down passes x, x - 1, ..., and fails at x - limit + 1.
        const std::int64_t lowest = std::int64_t{x} - limit + 2;
        const bool passes = lowest <= kQProgressArgument && kQProgressArgument <= x;
        return {TotalOf(Wide(static_cast<std::uint64_t>(limit))), TotalOf(Wide(passes ? 1 : 0)), limit, true};
    }
    const Entry e = Table().At(x);
    return {TotalOf(e.calls, e.scaledCalls), TotalOf(e.progress, e.scaledProgress), x - 1, false};
}

} // namespace calc
