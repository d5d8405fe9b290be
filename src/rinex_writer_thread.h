// The writer thread of the observation file: the main thread frames, decodes and formats; this
// thread writes the filled record blocks to the file, in the order they were queued, so that the
// system's copy of the output overlaps the processing. Every other use of the file waits until
// the thread has written everything queued (RecordSink does this), so the file sees the same
// writes in the same order as without the thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

class FileLink;

// Whether a file gets a writer thread.
enum class WriterThreadUse {
    AUTO,    // when the process may run on more than one processor
    ALWAYS,  // tests
    NEVER,   // tests: the single-threaded writer
};
void rinex_writer_thread_set_use(WriterThreadUse use);
// The decision for the next file opened: AUTO gives a thread when the processors the process may
// run on (its affinity, or the machine's count where that is unknown) are two or more; with one,
// the thread would only take turns with the processing and add the hand-overs.
bool rinex_writer_thread_wanted();

// The largest single system write of a block. The system takes a write into new page-cache
// folios sized after the write, and on a virtual machine their allocation cost depended on that
// size: writes of 64 KiB and more took at times two to four times the system time of 32 KiB
// writes, while 32 KiB writes never took more than about a third above the larger ones.
constexpr std::size_t SYSTEM_WRITE_SIZE = std::size_t{1} << 15;

// Writes one block to fp; false when it was not written whole. Test seam: from the n-th block
// written after rinex_writer_fail_from_block(n) on, every write fails as on a full disk (n 0:
// none fails).
bool rinex_write_block(std::FILE* fp, const char* data, std::size_t n);
void rinex_writer_fail_from_block(std::uint64_t n);
// The system's reason (an errno value) for the last block write that failed, 0 when none failed
// since the last rinex_writer_fail_from_block.
int rinex_write_errno();

class WriterThread {
  public:
    // Room in the queue: at most this many blocks wait or are being written.
    static constexpr std::size_t QUEUE_SIZE = 16;
    // An idle thread is woken when this many blocks wait (or when the main thread waits for a
    // block): waking a thread costs the main thread a system call and, on a virtual machine, an
    // interrupt to the other processor, so one wake-up serves several blocks.
    static constexpr std::uint64_t WAKE_BATCH = 4;

    WriterThread() = default;
    WriterThread(const WriterThread&) = delete;
    WriterThread& operator=(const WriterThread&) = delete;
    ~WriterThread() { stop(); }

    // Starts the thread for the first link of a file's chain; false when the system refuses a
    // thread (the caller then writes itself).
    bool start(FileLink* link);
    // The same for a plain stream (the thread's own tests).
    bool start(std::FILE* fp);
    bool running() const { return thread_.joinable(); }
    // Queues the write of n bytes at data (which stay untouched until the write is done); waits
    // while the queue is full. Returns the block's ticket.
    std::uint64_t submit(const char* data, std::size_t n);
    // Waits until the block of this ticket, and every block before it, is written.
    void wait_for(std::uint64_t ticket);
    // Waits until every block queued is written; true when every write since the start
    // succeeded.
    bool drain();
    // Writes what is queued, ends the thread.
    void stop();

  private:
    struct Job {
        const char* data;
        std::size_t n;
    };
    bool begin();
    void run();
    // Wakes the thread when it is idle and at least `waiting` blocks wait; lock holds mutex_.
    void wake_if_idle(std::unique_lock<std::mutex>& lock, std::uint64_t waiting);

    FileLink* link_ = nullptr;
    std::FILE* fp_ = nullptr;  // without a link
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable work_;  // a block was queued, or the thread is to stop
    std::condition_variable done_;  // a block was written
    Job queue_[QUEUE_SIZE] = {};
    std::uint64_t queued_ = 0;   // tickets handed out; ticket k is queue_[(k - 1) % QUEUE_SIZE]
    std::uint64_t written_ = 0;  // blocks written (tickets 1 to written_)
    bool failed_ = false;
    bool stopping_ = false;
    bool idle_ = false;  // the thread waits for work_ and has not been woken since
};
