// gzip output: a link of an output file's chain that compresses the file's bytes with zlib's
// deflate into gzip members, streaming, in bounded memory.
//
// The bytes are cut into blocks of GZIP_BLOCK_SIZE; each block is deflated on its own, primed
// with the last 32 KiB of the block before it (what deflate would have in its window anyway) and
// ended on a byte boundary (a sync flush), the last block of a member with the final block. The
// blocks can therefore be compressed side by side by worker threads and still give the same
// bytes as one thread: the output depends on the input, the level and where members end, never on
// the thread count. Several members may follow one another (end_member); gzip -d reads them as
// one stream, which lets a file's final header be compressed after its body.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "byte_sink.h"

struct z_stream_s;

constexpr std::size_t GZIP_BLOCK_SIZE = std::size_t{1} << 17;
// gzip -6, the level of the archives' files.
constexpr int GZIP_DEFAULT_LEVEL = 6;

class GzipWriter : public ByteSink {
  public:
    GzipWriter();
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;
    ~GzipWriter();

    // Starts compressing into out at the given deflate level (1-9) with the given number of
    // worker threads (0: every block is compressed on the caller's thread). Fewer threads than
    // asked are used when the system grants fewer. False when zlib cannot start.
    bool begin(ByteSink* out, int level = GZIP_DEFAULT_LEVEL, unsigned threads = 0);
    // The next bytes of the uncompressed file. False once anything failed.
    bool write(const char* data, std::size_t n) override;
    // Ends the current member (an empty one when nothing was written since the last); the next
    // byte starts a new member.
    bool end_member();
    // Ends the last member (unless end_member has just ended one and nothing followed), hands
    // every compressed byte to out and stops the threads. False when anything failed.
    bool finish();

    bool failed() const { return failed_; }
    unsigned threads() const { return static_cast<unsigned>(workers_.size()); }
    // Uncompressed bytes taken since begin.
    std::uint64_t bytes_in() const { return bytes_in_; }

  private:
    struct Job;
    bool submit(bool last_of_member);
    bool write_done_jobs(bool wait_for_all);
    void write_job(Job& job);
    void worker_loop();
    void stop_workers();

    ByteSink* out_ = nullptr;
    int level_ = GZIP_DEFAULT_LEVEL;
    bool failed_ = false;
    std::uint64_t bytes_in_ = 0;

    // Ring of blocks: filled in order at head_, written out in order from tail_.
    std::vector<std::unique_ptr<Job>> jobs_;
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
    std::size_t queued_ = 0;  // blocks submitted and not yet written out
    // The last 32 KiB of the member's previous block: the next block's dictionary.
    std::vector<unsigned char> window_;
    bool member_has_blocks_ = false;  // the member's header goes before its first block
    bool member_ended_ = false;       // end_member ended a member and nothing followed
    std::uint32_t member_crc_ = 0;    // of the member's blocks written out so far
    std::uint64_t member_size_ = 0;

    // Compresses the blocks when there are no worker threads.
    std::unique_ptr<z_stream_s, void (*)(z_stream_s*)> own_stream_{nullptr, nullptr};
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable work_done_;
    std::deque<std::size_t> pending_;  // blocks waiting for a worker
    bool stopping_ = false;
};
