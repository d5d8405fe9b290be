// The stop signals held around the start of a worker thread: the thread keeps them blocked for
// its whole life, and the starting thread gets its own mask back.
#include "stop_signals_held.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

struct Blocked {
    bool sigint = false;
    bool sigterm = false;
};

Blocked blocked_here() {
    sigset_t now;
    sigemptyset(&now);
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    return {sigismember(&now, SIGINT) == 1, sigismember(&now, SIGTERM) == 1};
}

TEST(StopSignalsHeldTest, AThreadStartedInsideKeepsThemBlockedAndTheStarterGetsItsMaskBack) {
    const Blocked before = blocked_here();
    ASSERT_FALSE(before.sigint);
    ASSERT_FALSE(before.sigterm);
    Blocked in_worker;
    std::thread worker;
    {
        const StopSignalsHeld held;
        const Blocked inside = blocked_here();
        EXPECT_TRUE(inside.sigint);
        EXPECT_TRUE(inside.sigterm);
        worker = std::thread([&in_worker] {
            // Long after the scope that started it has ended.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            in_worker = blocked_here();
        });
    }
    const Blocked after = blocked_here();
    EXPECT_FALSE(after.sigint);
    EXPECT_FALSE(after.sigterm);
    worker.join();
    EXPECT_TRUE(in_worker.sigint);
    EXPECT_TRUE(in_worker.sigterm);
}

}  // namespace
