// SPDX-License-Identifier: MIT
#include "forms/platform/SessionEnd.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A program that never takes its request: stuck before its loop, or in a
// handler, as a window thread waiting for a display that never answers.
[[noreturn]] void StuckAfter(int signal) {
    (void)forms::CatchEndRequests();
    std::raise(signal);
    std::this_thread::sleep_for(30s);
    std::exit(3);
}

TEST(SessionEndDeathTest, ARequestNobodyTakesEndsTheProcessAfterThePatience) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int signal;
        const char* name;
    };
    for (const Case& request :
         {Case{SIGTERM, "SIGTERM"}, Case{SIGHUP, "SIGHUP"}, Case{SIGINT, "SIGINT"}, Case{SIGQUIT, "SIGQUIT"}}) {
        SCOPED_TRACE(request.name);
        EXPECT_EXIT(StuckAfter(request.signal), testing::ExitedWithCode(forms::ExitCodeForEndRequest(request.signal)),
                    std::string("Das Programm hat die Bitte zu enden \\(") + request.name +
                        "\\) nicht binnen 2 s angenommen und endet sofort\\.\n");
    }
}

TEST(SessionEndDeathTest, ATakenRequestIsLeftToWhoeverTookIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            (void)forms::CatchEndRequests();
            std::raise(SIGTERM);
            if (!forms::TakeEndRequest()) std::exit(4);
            // Longer than the patience: the taker may need it to close.
            std::this_thread::sleep_for(std::chrono::seconds(forms::kEndPatienceSeconds) + 1s);
            std::exit(7);
        },
        // Forced, it would have ended with 0.
        testing::ExitedWithCode(7), "");
}

TEST(SessionEndDeathTest, ARequestTakenButNotCarriedOutEndsTheProcessAfterThePatience) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            (void)forms::CatchEndRequests();
            QObject owner;
            // The loop takes the request, and its end then hangs: a close
            // that waits for an X server that no longer answers.
            forms::OnEndRequest(&owner, [] { std::this_thread::sleep_for(30s); });
            std::raise(SIGHUP);
            for (;;) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        },
        testing::ExitedWithCode(0),
        "Das Programm hat die Bitte zu enden \\(SIGHUP\\) nicht binnen 2 s ausgeführt und endet sofort\\.\n");
}

TEST(SessionEnd, EveryRequestEndsWithTheCodeOfAClose) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) EXPECT_EQ(forms::ExitCodeForEndRequest(signal), 0);
}

} // namespace
