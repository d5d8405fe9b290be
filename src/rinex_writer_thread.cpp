// The writer thread of the observation file, the choice of using it, and the block write that
// both the thread and a single-threaded run use.
#include "rinex_writer_thread.h"

#include "processors_available.h"
#include "rinex_file_link.h"
#include "stop_signals_held.h"

#include <atomic>
#include <cerrno>
#include <system_error>

namespace {

std::atomic<WriterThreadUse> Use{WriterThreadUse::AUTO};

// Test seam: the block number from which writes fail (0: none), and the blocks written since it
// was set.
std::atomic<std::uint64_t> Fail_from_block{0};
std::atomic<std::uint64_t> Blocks_since_seam{0};
// The system's reason for the last block write that failed (0: none since the seam was set).
std::atomic<int> Write_errno{0};

}  // namespace

void rinex_writer_thread_set_use(WriterThreadUse use) {
    Use.store(use);
}

bool rinex_writer_thread_wanted() {
    switch (Use.load()) {
        case WriterThreadUse::ALWAYS:
            return true;
        case WriterThreadUse::NEVER:
            return false;
        case WriterThreadUse::AUTO:
            break;
    }
    return processors_available() >= 2;
}

bool rinex_write_block(std::FILE* fp, const char* data, std::size_t n) {
    const std::uint64_t fail_from = Fail_from_block.load(std::memory_order_relaxed);
    if (fail_from != 0 &&
        Blocks_since_seam.fetch_add(1, std::memory_order_relaxed) + 1 >= fail_from) {
        Write_errno.store(ENOSPC);
        return false;
    }
    // One system write per piece of at most SYSTEM_WRITE_SIZE bytes (the stream has no buffer).
    while (n > SYSTEM_WRITE_SIZE) {
        if (std::fwrite(data, 1, SYSTEM_WRITE_SIZE, fp) != SYSTEM_WRITE_SIZE) {
            Write_errno.store(errno);
            return false;
        }
        data += SYSTEM_WRITE_SIZE;
        n -= SYSTEM_WRITE_SIZE;
    }
    if (std::fwrite(data, 1, n, fp) != n) {
        Write_errno.store(errno);
        return false;
    }
    return true;
}

int rinex_write_errno() {
    return Write_errno.load();
}

void rinex_writer_fail_from_block(std::uint64_t n) {
    Blocks_since_seam.store(0);
    Write_errno.store(0);
    Fail_from_block.store(n);
}

bool WriterThread::start(FileLink* link) {
    stop();
    link_ = link;
    fp_ = nullptr;
    return begin();
}

bool WriterThread::start(std::FILE* fp) {
    stop();
    link_ = nullptr;
    fp_ = fp;
    return begin();
}

bool WriterThread::begin() {
    queued_ = 0;
    written_ = 0;
    failed_ = false;
    stopping_ = false;
    try {
        // The thread never takes the stop signals (it inherits the mask held here).
        const StopSignalsHeld held;
        thread_ = std::thread(&WriterThread::run, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void WriterThread::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (written_ == queued_) {
            if (stopping_) {
                return;
            }
            // Nothing left: sleep until a batch of blocks waits, the main thread waits for one,
            // or the thread is to stop.
            idle_ = true;
            work_.wait(lock, [this] { return !idle_ || stopping_; });
            idle_ = false;
            continue;
        }
        const Job job = queue_[written_ % QUEUE_SIZE];
        lock.unlock();
        // The write itself runs without the lock: the main thread goes on formatting into the
        // other blocks meanwhile.
        const bool ok = job.n == 0 || (link_ != nullptr ? link_->write(job.data, job.n)
                                                        : rinex_write_block(fp_, job.data, job.n));
        lock.lock();
        if (!ok) {
            failed_ = true;
        }
        ++written_;
        done_.notify_all();
    }
}

std::uint64_t WriterThread::submit(const char* data, std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (queued_ - written_ >= QUEUE_SIZE) {
        wake_if_idle(lock, 1);
    }
    done_.wait(lock, [this] { return queued_ - written_ < QUEUE_SIZE; });
    queue_[queued_ % QUEUE_SIZE] = {data, n};
    const std::uint64_t ticket = ++queued_;
    wake_if_idle(lock, WAKE_BATCH);
    return ticket;
}

void WriterThread::wake_if_idle(std::unique_lock<std::mutex>& lock, std::uint64_t waiting) {
    if (idle_ && queued_ - written_ >= waiting) {
        idle_ = false;
        lock.unlock();
        work_.notify_one();
        lock.lock();
    }
}

void WriterThread::wait_for(std::uint64_t ticket) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (written_ < ticket) {
        wake_if_idle(lock, 1);
    }
    done_.wait(lock, [this, ticket] { return written_ >= ticket; });
}

bool WriterThread::drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_if_idle(lock, 1);
    done_.wait(lock, [this] { return written_ == queued_; });
    return !failed_;
}

void WriterThread::stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_one();
    thread_.join();
}
