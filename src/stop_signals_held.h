// SIGINT and SIGTERM held back in the calling thread for a scope. The main thread holds them
// while it changes the list of a run's temporaries or renames them; a worker thread is started
// inside such a scope, inherits the mask and keeps it, so that the handler that removes the
// temporaries runs on the main thread only and never between two renames of a commit.
#pragma once

#include <pthread.h>

#include <csignal>

class StopSignalsHeld {
  public:
    StopSignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

  private:
    sigset_t old_{};
};
