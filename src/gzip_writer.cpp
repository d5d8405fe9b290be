// gzip output through zlib's or libdeflate's deflate, block by block, on the caller's thread or
// on workers.
#include "gzip_writer.h"

#include <zlib.h>

#ifdef VTX_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>

#include "stop_signals_held.h"

namespace {

// deflate's window: a block's dictionary is the 32 KiB before it.
constexpr std::size_t WINDOW_SIZE = std::size_t{1} << 15;
// Raw deflate (the gzip header and trailer are written here), zlib's default memory level.
constexpr int RAW_WINDOW_BITS = -15;
constexpr int MEMORY_LEVEL = 8;
// Blocks in the ring per worker: one being compressed, one waiting.
constexpr std::size_t JOBS_PER_WORKER = 2;
// Room beyond deflateBound for a block's sync flush.
constexpr std::size_t FLUSH_ROOM = 64;

// gzip header: magic, deflate, no flags, no time, no extra flags, the system unknown (255).
constexpr std::array<unsigned char, 10> GZIP_HEADER = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 255};
constexpr std::size_t GZIP_TRAILER_SIZE = 8;

// The least significant byte goes first whatever the host's byte order, as gzip's trailer wants
// it: 0x11223344 becomes 44 33 22 11.
void put_le32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

// Deflates one block with zlib: primed with its dictionary, ended by a sync flush or, for the
// member's last block, by the final block. The block's CRC-32 is taken on the same thread.
bool zlib_compress_block(z_stream& z, std::vector<unsigned char>& out, std::size_t* out_len,
                         std::uint32_t* crc, const unsigned char* in, std::size_t in_len,
                         const std::vector<unsigned char>& dictionary, bool last) {
    *crc = static_cast<std::uint32_t>(crc32(0, in, static_cast<uInt>(in_len)));
    // The reset keeps the stream's memory and level for the next block but drops its history,
    // which is why the dictionary has to be set again each time, before the first deflate call.
    if (deflateReset(&z) != Z_OK) {
        return false;
    }
    // Raw deflate records no dictionary id. The reader needs none, since the same bytes are the
    // output it has just produced. A member's first block has an empty dictionary.
    if (!dictionary.empty() &&
        deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size())) != Z_OK) {
        return false;
    }
    out.resize(deflateBound(&z, static_cast<uLong>(in_len)) + FLUSH_ROOM);
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(in_len);
    std::size_t done = 0;
    for (;;) {
        z.next_out = out.data() + done;
        z.avail_out = static_cast<uInt>(out.size() - done);
        // A sync flush ends on a byte boundary without marking the stream final, so the outputs of
        // separately compressed blocks can simply be joined.
        const int ret = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        done = out.size() - z.avail_out;
        // In a sync flush, Z_OK with no room left may mean that output is still pending, so only
        // leftover room proves the block complete. The last block is complete at Z_STREAM_END
        // alone.
        if (ret == Z_STREAM_END || (!last && ret == Z_OK && z.avail_out > 0)) {
            break;
        }
        if (ret != Z_OK && ret != Z_BUF_ERROR) {
            return false;
        }
        // Growing keeps the bytes already written but may move the buffer, so the loop sets
        // next_out again from done.
        out.resize(out.size() * 2);
    }
    *out_len = done;
    return true;
}

}  // namespace

bool gzip_engine_available(GzipEngine engine) {
#ifdef VTX_HAVE_LIBDEFLATE
    (void)engine;
    return true;
#else
    return engine == GzipEngine::ZLIB;
#endif
}

GzipEngine gzip_default_engine() {
    return gzip_engine_available(GzipEngine::LIBDEFLATE) ? GzipEngine::LIBDEFLATE
                                                         : GzipEngine::ZLIB;
}

// One thread's compressor of blocks.
class GzipWriter::Deflater {
  public:
    Deflater([[maybe_unused]] GzipEngine engine, int level) {
#ifdef VTX_HAVE_LIBDEFLATE
        if (engine == GzipEngine::LIBDEFLATE) {
            fast_ = libdeflate_alloc_compressor(level);
            return;
        }
#endif
        z_ = std::make_unique<z_stream>();
        if (deflateInit2(z_.get(), level, Z_DEFLATED, RAW_WINDOW_BITS, MEMORY_LEVEL,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            // With the stream dropped, started() reports the failure and the destructor does not
            // call deflateEnd on a stream that was never set up.
            z_.reset();
        }
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() {
        if (z_ != nullptr) {
            deflateEnd(z_.get());
        }
#ifdef VTX_HAVE_LIBDEFLATE
        libdeflate_free_compressor(fast_);
#endif
    }

    bool started() const {
#ifdef VTX_HAVE_LIBDEFLATE
        if (fast_ != nullptr) {
            return true;
        }
#endif
        return z_ != nullptr;
    }

    bool compress(Job& job);

  private:
    // At most one of the two compressors is set. If neither is, the engine failed to start and
    // compress() refuses every block.
    std::unique_ptr<z_stream> z_;
#ifdef VTX_HAVE_LIBDEFLATE
    libdeflate_compressor* fast_ = nullptr;
#endif
};

// One slot of the ring. The caller's thread fills it while FREE, one worker has it to itself while
// QUEUED, and it returns to the caller once DONE. With workers, both handovers happen under the
// mutex, so the buffers themselves need no lock.
struct GzipWriter::Job {
    enum class State { FREE, QUEUED, DONE };
    std::vector<unsigned char> in = std::vector<unsigned char>(GZIP_BLOCK_SIZE);
    std::size_t in_len = 0;
    std::vector<unsigned char> dictionary;  // zlib only
    bool first = false;                     // the first block of its member
    bool last = false;                      // the last block of its member
    // zlib: the block's deflate data; libdeflate: the whole member of the block.
    std::vector<unsigned char> out;
    std::size_t out_len = 0;
    std::uint32_t crc = 0;
    bool ok = true;
    State state = State::FREE;
};

bool GzipWriter::Deflater::compress(Job& job) {
    if (!started()) {
        return false;
    }
#ifdef VTX_HAVE_LIBDEFLATE
    if (fast_ != nullptr) {
        job.out.resize(libdeflate_gzip_compress_bound(fast_, job.in_len));
        job.out_len = libdeflate_gzip_compress(fast_, job.in.data(), job.in_len, job.out.data(),
                                               job.out.size());
        // libdeflate returns 0 when the result does not fit. It writes the gzip header and trailer
        // itself, so crc stays unused here.
        return job.out_len > 0;
    }
#endif
    return zlib_compress_block(*z_, job.out, &job.out_len, &job.crc, job.in.data(), job.in_len,
                               job.dictionary, job.last);
}

GzipWriter::GzipWriter() = default;

// Joins the threads, since destroying a running std::thread ends the program. It writes nothing
// out: blocks still in the ring are lost unless finish() came first.
GzipWriter::~GzipWriter() {
    stop_workers();
}

// Starts a new output and may be called again on the same object. The old workers must be gone
// before anything is reset, because they read the ring, the engine and the level without expecting
// them to change.
bool GzipWriter::begin(ByteSink* out, int level, unsigned threads, GzipEngine engine) {
    stop_workers();
    out_ = out;
    engine_ = gzip_engine_available(engine) ? engine : gzip_default_engine();
    if (level == GZIP_ENGINE_LEVEL) {
        level_ = engine_ == GzipEngine::LIBDEFLATE ? GZIP_LIBDEFLATE_LEVEL : GZIP_ZLIB_LEVEL;
    } else {
        // An explicit level is held to 1..9 for both engines: 0 becomes 1 and 12 becomes 9.
        level_ = std::clamp(level, 1, 9);
    }
    failed_ = false;
    bytes_in_ = 0;
    window_.clear();
    member_has_blocks_ = false;
    member_ended_ = false;
    member_crc_ = 0;
    member_size_ = 0;
    head_ = 0;
    tail_ = 0;
    queued_ = 0;
    pending_.clear();
    stopping_ = false;
    own_deflater_.reset();
    if (threads == 0 && !start_own_deflater()) {
        return false;
    }
    // Four threads get a ring of 8 slots. Without threads one slot is enough, because each block
    // is compressed and written before the next is filled.
    const std::size_t njobs = threads == 0 ? 1 : JOBS_PER_WORKER * threads;
    if (jobs_.size() != njobs) {
        jobs_.clear();
        for (std::size_t i = 0; i < njobs; ++i) {
            jobs_.push_back(std::make_unique<Job>());
        }
    }
    for (auto& job : jobs_) {
        job->in_len = 0;
        job->state = Job::State::FREE;
    }
    // The workers never take the stop signals (they inherit the mask held here).
    const StopSignalsHeld held;
    for (unsigned i = 0; i < threads; ++i) {
        try {
            workers_.emplace_back([this] { worker_loop(); });
        } catch (const std::system_error&) {
            break;  // fewer workers, the same bytes
        }
    }
    // Not even one thread could be started: the caller's thread compresses instead, and the larger
    // ring does no harm.
    if (threads > 0 && workers_.empty()) {
        return start_own_deflater();
    }
    return true;
}

bool GzipWriter::start_own_deflater() {
    own_deflater_ = std::make_unique<Deflater>(engine_, level_);
    if (!own_deflater_->started()) {
        failed_ = true;
        return false;
    }
    return true;
}

void GzipWriter::worker_loop() {
    // Each worker owns its compressor. If that fails to start, its jobs come back with ok false
    // and write_job turns this into a failure of the whole output.
    Deflater deflater(engine_, level_);
    std::unique_lock lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        // Woken with nothing pending can only mean stopping, so blocks already queued are still
        // compressed before the thread ends.
        if (pending_.empty()) {
            return;
        }
        Job& job = *jobs_[pending_.front()];
        pending_.pop_front();
        // Compressing without the lock is what lets the workers run side by side.
        lock.unlock();
        job.ok = deflater.compress(job);
        lock.lock();
        job.state = Job::State::DONE;
        work_done_.notify_all();
    }
}

void GzipWriter::stop_workers() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex so that a worker between testing its condition and going to sleep
        // cannot miss the wake-up.
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& t : workers_) {
        t.join();
    }
    workers_.clear();
}

bool GzipWriter::write(const char* data, std::size_t n) {
    if (failed_) {
        return false;
    }
    // New bytes open another member after end_member(). An empty write does not, so finish() adds
    // no empty member because of it.
    if (n > 0) {
        member_ended_ = false;
    }
    bytes_in_ += n;
    while (n > 0) {
        Job& job = *jobs_[head_];
        // With 100 bytes left in the block, a write of 250 puts 100 here, submits the block, and
        // puts 150 in the next slot.
        const std::size_t take = std::min(n, GZIP_BLOCK_SIZE - job.in_len);
        std::memcpy(job.in.data() + job.in_len, data, take);
        job.in_len += take;
        data += take;
        n -= take;
        if (job.in_len == GZIP_BLOCK_SIZE && !submit(false)) {
            return false;
        }
    }
    return true;
}

bool GzipWriter::end_member() {
    if (failed_) {
        return false;
    }
    member_ended_ = true;
    if (engine_ != GzipEngine::ZLIB && member_has_blocks_ && jobs_[head_]->in_len == 0) {
        // The member's last block was full and already is a member of its own.
        member_has_blocks_ = false;
        return true;
    }
    // With zlib even an empty block is submitted, since the member still needs its final deflate
    // block and its trailer.
    return submit(true);
}

bool GzipWriter::finish() {
    if (!failed_ && !member_ended_) {
        end_member();
    }
    // Must come before stop_workers(): waiting for blocks relies on workers_ not being empty.
    write_done_jobs(true);
    stop_workers();
    return !failed_;
}

bool GzipWriter::submit(bool last_of_member) {
    Job& job = *jobs_[head_];
    job.first = !member_has_blocks_;
    job.last = last_of_member;
    // The job takes the end of the previous block before window_ moves on to this one. As the
    // dictionary is input, not output, a block need not wait for its predecessor to be compressed.
    job.dictionary = window_;
    member_has_blocks_ = !last_of_member;
    if (last_of_member || engine_ != GzipEngine::ZLIB) {
        window_.clear();
    } else {
        // Only full blocks get here, as write() submits nothing shorter, so the end of the buffer
        // is also the end of the data.
        window_.assign(job.in.end() - static_cast<std::ptrdiff_t>(WINDOW_SIZE), job.in.end());
    }
    if (workers_.empty()) {
        job.ok = own_deflater_->compress(job);
        job.state = Job::State::DONE;
    } else {
        const std::lock_guard lock(mutex_);
        job.state = Job::State::QUEUED;
        pending_.push_back(head_);
        work_ready_.notify_one();
    }
    head_ = (head_ + 1) % jobs_.size();
    ++queued_;
    return write_done_jobs(false);
}

// Writes out the blocks done, in order; waits for the oldest when the ring is full (its slot is
// the next one to fill) or when all are asked for.
bool GzipWriter::write_done_jobs(bool wait_for_all) {
    while (queued_ > 0) {
        Job& job = *jobs_[tail_];
        if (!workers_.empty()) {
            std::unique_lock lock(mutex_);
            const bool must_wait = wait_for_all || queued_ == jobs_.size();
            if (!must_wait && job.state != Job::State::DONE) {
                break;
            }
            // Waits for the oldest block even if later ones are done, which keeps the output in
            // input order. The lock is released before the write, so slow output does not hold up
            // the workers.
            work_done_.wait(lock, [&job] { return job.state == Job::State::DONE; });
        }
        write_job(job);
        job.in_len = 0;
        job.state = Job::State::FREE;
        tail_ = (tail_ + 1) % jobs_.size();
        --queued_;
    }
    return !failed_;
}

void GzipWriter::write_job(Job& job) {
    if (!job.ok) {
        failed_ = true;
    }
    // After a failure the remaining blocks are dropped, but the caller still frees their slots, so
    // the ring drains. The flag holds until the next begin().
    if (failed_) {
        return;
    }
    if (engine_ != GzipEngine::ZLIB) {  // the block is a whole member
        if (!out_->write(reinterpret_cast<const char*>(job.out.data()), job.out_len)) {
            failed_ = true;
        }
        return;
    }
    bool ok = true;
    if (job.first) {
        ok = out_->write(reinterpret_cast<const char*>(GZIP_HEADER.data()), GZIP_HEADER.size());
        member_crc_ = 0;
        member_size_ = 0;
    }
    ok = ok && out_->write(reinterpret_cast<const char*>(job.out.data()), job.out_len);
    // Joins the CRC so far with the block's own, using only the block's length, so the data is not
    // read again here.
    member_crc_ = static_cast<std::uint32_t>(
        crc32_combine(member_crc_, job.crc, static_cast<z_off_t>(job.in_len)));
    member_size_ += job.in_len;
    if (job.last) {
        std::array<unsigned char, GZIP_TRAILER_SIZE> trailer{};
        put_le32(trailer.data(), member_crc_);
        // gzip stores the size modulo 2^32: a member of 4 GiB and 10 bytes records 10.
        put_le32(trailer.data() + 4, static_cast<std::uint32_t>(member_size_));
        ok = ok && out_->write(reinterpret_cast<const char*>(trailer.data()), trailer.size());
    }
    if (!ok) {
        failed_ = true;
    }
}
