// Compact RINEX encoding on worker threads: the records of an observation file are cut into
// chunks of about CRX_CHUNK_SIZE bytes at record boundaries, and each chunk is encoded on a
// worker by an encoder of its own, started CRX_WARM_UP_RECORDS records before the chunk (their
// compact bytes are dropped). A few records rebuild everything the compact form carries from one
// epoch to the next (the last epoch line, the flags and the differences of up to the third order
// of the satellites of the last epoch), so that encoder writes the chunk as the one encoder of
// the whole file would. That is checked, never assumed: a chunk is taken only when its encoder's
// state before the chunk equals the state after the chunk before it (CrxEncoder's
// continuation_state); otherwise the encoder that wrote the chunk before encodes it again, on
// the caller's thread. The compact bytes are therefore those of one encoder, whatever the number
// of threads, the chunk size or the way the text arrives; the chunks go to the output in order.
//
// Memory: two chunks per worker (their text, their compact bytes and an encoder each).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "byte_sink.h"
#include "crx_encoder.h"

constexpr std::size_t CRX_CHUNK_SIZE = std::size_t{1} << 20;
constexpr std::size_t CRX_WARM_UP_RECORDS = 8;

class CrxParallelEncoder {
  public:
    CrxParallelEncoder();
    CrxParallelEncoder(const CrxParallelEncoder&) = delete;
    CrxParallelEncoder& operator=(const CrxParallelEncoder&) = delete;
    ~CrxParallelEncoder();

    // Whether the records after this header are cut where this encoder cuts them: those of RINEX
    // 3 and 4 (an epoch line starting with '>' and giving the number of lines that follow it).
    static bool suits(std::string_view header);

    // Starts encoding the records that follow the RINEX header `header` (its END OF HEADER line
    // included) into out: the records' compact bytes only, the compact file's first lines and
    // header being the caller's. At most `threads` workers (at least one), chunks of chunk_size
    // bytes (tests use small ones). False when the header is no header the format can hold or no
    // thread could be started; nothing is running then.
    bool begin(ByteSink* out, std::string_view header, std::string_view program,
               std::string_view date, unsigned threads, std::size_t chunk_size = CRX_CHUNK_SIZE);
    // The next bytes of the records, split anywhere. False once anything failed.
    bool write(const char* data, std::size_t n);
    // The end of the records: encodes what is left, hands out every compact byte, stops the
    // workers. False when anything failed (text the format cannot hold, out failed).
    bool finish();
    // Stops the workers and drops whatever is held.
    void abort();

    unsigned threads() const { return static_cast<unsigned>(workers_.size()); }
    // Chunks encoded again by the encoder of the chunk before (tests, benchmarks).
    std::uint64_t chunks_encoded_again() const { return encoded_again_; }

  private:
    struct Job;
    struct Box;
    void worker_loop();
    void encode(Job& job);
    bool submit(bool last);
    bool take_done(bool wait_for_all);
    bool take(Job& job);
    void stop_workers();
    void scan_lines();

    ByteSink* out_ = nullptr;
    std::string header_;
    std::string program_;
    std::string date_;
    std::size_t chunk_size_ = CRX_CHUNK_SIZE;
    bool failed_ = false;
    bool started_ = false;
    std::uint64_t encoded_again_ = 0;

    // Ring of chunks: filled at head_, taken in order from tail_.
    std::vector<std::unique_ptr<Job>> jobs_;
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
    std::size_t queued_ = 0;
    // The encoder of the last chunk taken, with its state after it, and the state itself.
    std::unique_ptr<Box> last_box_;
    std::string last_state_;

    // The cutting of the chunk being filled: where its next line to look at starts, the lines
    // left of the record being read, and the starts of its last records (a ring).
    std::size_t scan_ = 0;
    std::size_t lines_left_ = 0;
    std::vector<std::size_t> record_starts_;
    std::size_t records_seen_ = 0;

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable work_done_;
    std::deque<std::size_t> pending_;
    bool stopping_ = false;
};
