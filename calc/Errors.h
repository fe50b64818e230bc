// SPDX-License-Identifier: MIT
#pragma once

#include "base/Exception.h"

#include <string_view>

namespace calc {

// Text that is not a whole number.
class EConvertError : public base::Exception {
public:
    explicit EConvertError(std::string_view text);
};

// A calculation that nests deeper than the nesting limit allows.
class EStackOverflow : public base::Exception {
public:
    EStackOverflow();
};

// A calculation whose thread could not be started, not even with the least
// stack that holds the nesting limit: for want of memory for its stack
// (ulimit -v, ulimit -d), or of room under the user's limit of processes
// (ulimit -u), which counts threads.
class ECalculationNotStarted : public base::Exception {
public:
    enum class Shortage { kMemory, kThreads };

    explicit ECalculationNotStarted(Shortage shortage = Shortage::kMemory);
};

// A calculation stopped at the user's request. It is not a fault, so the
// error box stays closed for it.
class ECancelled : public base::EAbort {
public:
    ECancelled();
};

} // namespace calc
