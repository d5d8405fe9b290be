// gzip output: a link of an output file's chain that compresses the file's bytes into gzip
// members, streaming, in bounded memory, with one of two deflate engines.
//
// The bytes are cut into blocks of GZIP_BLOCK_SIZE, each deflated on its own, so that the blocks
// can be compressed side by side by worker threads and still give the same bytes as one thread:
// the output depends on the input, the engine, the level and where members end, never on the
// thread count. Several members may follow one another (end_member); gzip -d reads them as one
// stream, which lets a file's final header be compressed after its body.
// - zlib: each block is primed with the last 32 KiB of the block before it (what deflate would
//   have in its window anyway) and ended on a byte boundary (a sync flush), the last block of a
//   member with the final block: a member is one deflate stream however many blocks it has.
// - libdeflate (where the build found it): several times faster than zlib at the same level and
//   a little smaller, but it compresses whole buffers only (no dictionary, no sync flush), so
//   every block is a gzip member of its own; a member ended by end_member is then the members of
//   its blocks.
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

constexpr std::size_t GZIP_BLOCK_SIZE = std::size_t{1} << 17;
// The level each engine writes the program's files at: zlib's 6 (gzip -6, the level of the
// archives' files); libdeflate's 5, which compresses observation text and Compact RINEX smaller
// than zlib's 6 (the REYK hour's compact file: 82,436 bytes against 83,301) in 70% of the time of
// its own level 6.
constexpr int GZIP_ZLIB_LEVEL = 6;
constexpr int GZIP_LIBDEFLATE_LEVEL = 5;
// Asks begin for the level of the engine it uses.
constexpr int GZIP_ENGINE_LEVEL = 0;

enum class GzipEngine { ZLIB, LIBDEFLATE };
// zlib is always there; libdeflate when the build found it.
bool gzip_engine_available(GzipEngine engine);
// The fastest engine of this build: the one the program's files are written with.
GzipEngine gzip_default_engine();

class GzipWriter : public ByteSink {
  public:
    GzipWriter();
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;
    ~GzipWriter();

    // Starts compressing into out at the given deflate level (1-9, or the engine's own level
    // above with GZIP_ENGINE_LEVEL) with the given number of
    // worker threads (0: every block is compressed on the caller's thread) and engine (the
    // default one when the one asked for is not in this build). Fewer threads than asked are
    // used when the system grants fewer. False when the engine cannot start.
    bool begin(ByteSink* out, int level = GZIP_ENGINE_LEVEL, unsigned threads = 0,
               GzipEngine engine = gzip_default_engine());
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
    GzipEngine engine() const { return engine_; }
    // Uncompressed bytes taken since begin.
    std::uint64_t bytes_in() const { return bytes_in_; }

  private:
    struct Job;
    class Deflater;
    bool submit(bool last_of_member);
    bool write_done_jobs(bool wait_for_all);
    void write_job(Job& job);
    void worker_loop();
    void stop_workers();
    bool start_own_deflater();

    ByteSink* out_ = nullptr;
    int level_ = GZIP_ZLIB_LEVEL;
    GzipEngine engine_ = GzipEngine::ZLIB;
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
    std::unique_ptr<Deflater> own_deflater_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable work_done_;
    std::deque<std::size_t> pending_;  // blocks waiting for a worker
    bool stopping_ = false;
};
