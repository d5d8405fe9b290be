// Compact RINEX encoding of record chunks on worker threads, checked against one encoder's state.
#include "crx_parallel_encoder.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>
#include <utility>

#include "stop_signals_held.h"

namespace {

// The epoch line's number of satellites (of an event: of the lines that follow it).
constexpr std::size_t EPOCH_COUNT_COLUMN = 32;
constexpr std::size_t EPOCH_COUNT_WIDTH = 3;
// Chunks in the ring per worker: one being encoded, one waiting; and the one being filled.
constexpr std::size_t JOBS_PER_WORKER = 2;

// The lines that follow a record's first line, read as the encoder reads them (a count it
// cannot read fails the encoder, whatever the cutting made of it).
std::size_t record_lines(std::string_view line) {
    if (line.size() <= EPOCH_COUNT_COLUMN) {
        return 0;
    }
    std::string_view count = line.substr(EPOCH_COUNT_COLUMN, EPOCH_COUNT_WIDTH);
    const std::size_t first = count.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return 0;
    }
    const std::size_t last = count.find_last_not_of(' ');
    count = count.substr(first, last + 1 - first);
    std::size_t n = 0;
    if (std::from_chars(count.data(), count.data() + count.size(), n).ec != std::errc()) {
        return 0;
    }
    return n;
}

}  // namespace

// An encoder and the sink it writes to: the sink goes with the encoder when encoders change
// hands.
struct CrxParallelEncoder::Box {
    struct Sink final : ByteSink {
        std::string* target = nullptr;  // null: the bytes are dropped
        bool write(const char* data, std::size_t n) override {
            if (target != nullptr) {
                target->append(data, n);
            }
            return true;
        }
    };
    CrxEncoder encoder;
    Sink sink;
};

struct CrxParallelEncoder::Job {
    enum class State { FREE, QUEUED, DONE };
    std::string text;      // the warm-up records, then the chunk
    std::size_t warm = 0;  // bytes of warm-up at the front of text
    bool first = false;    // the first chunk: its encoder started with the header alone
    bool last = false;     // the last chunk: it may end inside a line or a record
    std::string out;       // the chunk's compact bytes
    std::string start;     // the encoder's state after the warm-up
    std::string end;       // and after the chunk
    std::unique_ptr<Box> box;
    bool ok = true;
    State state = State::FREE;
};

bool CrxParallelEncoder::suits(std::string_view header) {
    const std::string_view version = header.substr(0, std::min<std::size_t>(header.size(), 9));
    const std::size_t digit = version.find_first_not_of(' ');
    return digit != std::string_view::npos && (version[digit] == '3' || version[digit] == '4');
}

CrxParallelEncoder::CrxParallelEncoder() = default;

CrxParallelEncoder::~CrxParallelEncoder() {
    stop_workers();
}

bool CrxParallelEncoder::begin(ByteSink* out, std::string_view header, std::string_view program,
                               std::string_view date, unsigned threads, std::size_t chunk_size) {
    abort();
    out_ = out;
    header_ = header;
    program_ = program;
    date_ = date;
    chunk_size_ = std::max<std::size_t>(chunk_size, 1);
    failed_ = false;
    encoded_again_ = 0;
    threads = std::max(threads, 1U);
    const std::size_t njobs = JOBS_PER_WORKER * threads + 1;
    if (jobs_.size() != njobs) {
        jobs_.clear();
        for (std::size_t i = 0; i < njobs; ++i) {
            jobs_.push_back(std::make_unique<Job>());
        }
    }
    for (auto& job : jobs_) {
        job->text.clear();
        job->out.clear();
        job->state = Job::State::FREE;
        if (job->box == nullptr) {
            job->box = std::make_unique<Box>();
        }
    }
    if (last_box_ == nullptr) {
        last_box_ = std::make_unique<Box>();
    }
    head_ = 0;
    tail_ = 0;
    queued_ = 0;
    last_state_.clear();
    scan_ = 0;
    lines_left_ = 0;
    record_starts_.assign(CRX_WARM_UP_RECORDS, 0);
    records_seen_ = 0;
    jobs_[0]->warm = 0;
    jobs_[0]->first = true;

    // The header is checked here, once, so that a header the format cannot hold fails at once
    // as it does with one encoder.
    Box& check = *last_box_;
    check.sink.target = nullptr;
    check.encoder.begin(&check.sink, program_, date_);
    if (!check.encoder.write(header_.data(), header_.size()) || !check.encoder.finish()) {
        failed_ = true;
        return false;
    }

    pending_.clear();
    stopping_ = false;
    // The workers never take the stop signals (they inherit the mask held here).
    const StopSignalsHeld held;
    for (unsigned i = 0; i < threads; ++i) {
        try {
            workers_.emplace_back([this] { worker_loop(); });
        } catch (const std::system_error&) {
            break;  // fewer workers, the same bytes
        }
    }
    if (workers_.empty()) {
        failed_ = true;
        return false;
    }
    started_ = true;
    return true;
}

void CrxParallelEncoder::worker_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) {
            return;
        }
        Job& job = *jobs_[pending_.front()];
        pending_.pop_front();
        lock.unlock();
        encode(job);
        lock.lock();
        job.state = Job::State::DONE;
        work_done_.notify_all();
    }
}

// On a worker: the header and the warm-up (their bytes dropped), the state, the chunk.
void CrxParallelEncoder::encode(Job& job) {
    Box& box = *job.box;
    CrxEncoder& encoder = box.encoder;
    box.sink.target = nullptr;
    encoder.begin(&box.sink, program_, date_);
    bool ok = encoder.write(header_.data(), header_.size());
    ok = ok && (job.warm == 0 || encoder.write(job.text.data(), job.warm));
    ok = ok && encoder.finish();  // hands out what is held: nothing stays for the chunk
    job.start.clear();
    if (ok && !job.first) {
        job.start = encoder.continuation_state();
    }
    box.sink.target = &job.out;
    ok = ok && encoder.write(job.text.data() + job.warm, job.text.size() - job.warm) &&
         encoder.finish();
    job.end.clear();
    if (ok && !job.last) {
        job.end = encoder.continuation_state();
    }
    box.sink.target = nullptr;
    job.ok = ok;
}

void CrxParallelEncoder::stop_workers() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& t : workers_) {
        t.join();
    }
    workers_.clear();
}

void CrxParallelEncoder::abort() {
    stop_workers();
    pending_.clear();
    for (auto& job : jobs_) {
        job->text.clear();
        job->out.clear();
        job->state = Job::State::FREE;
    }
    queued_ = 0;
    started_ = false;
}

bool CrxParallelEncoder::write(const char* data, std::size_t n) {
    if (failed_ || !started_) {
        return false;
    }
    jobs_[head_]->text.append(data, n);
    scan_lines();
    return !failed_;
}

// Follows the records through the new complete lines of the chunk being filled, and hands the
// chunk to the workers at the first record that starts past its size.
void CrxParallelEncoder::scan_lines() {
    while (!failed_) {
        Job& job = *jobs_[head_];
        const char* const text = job.text.data();
        const std::size_t size = job.text.size();
        const void* nl = scan_ < size ? std::memchr(text + scan_, '\n', size - scan_) : nullptr;
        if (nl == nullptr) {
            return;
        }
        const auto line_end = static_cast<std::size_t>(static_cast<const char*>(nl) - text);
        if (lines_left_ > 0) {
            --lines_left_;
            scan_ = line_end + 1;
            continue;
        }
        // A record's first line.
        if (scan_ > job.warm && scan_ - job.warm >= chunk_size_) {
            submit(false);  // the next chunk starts with this record
            continue;
        }
        record_starts_[records_seen_ % CRX_WARM_UP_RECORDS] = scan_;
        ++records_seen_;
        lines_left_ = record_lines(std::string_view(text + scan_, line_end - scan_));
        scan_ = line_end + 1;
    }
}

// Queues the chunk being filled: all of its text when last, else up to the record at scan_,
// whose text and the records before it (the warm-up) open the next chunk.
bool CrxParallelEncoder::submit(bool last) {
    // The next slot must be free before the chunk's rest can move there.
    if (!last && !take_done(false)) {
        return false;
    }
    Job& job = *jobs_[head_];
    const std::size_t next = (head_ + 1) % jobs_.size();
    if (!last) {
        const std::size_t cut = scan_;
        const std::size_t kept = std::min<std::size_t>(records_seen_, CRX_WARM_UP_RECORDS);
        const std::size_t from =
            kept == 0 ? cut : record_starts_[(records_seen_ - kept) % CRX_WARM_UP_RECORDS];
        Job& to = *jobs_[next];
        to.text.assign(job.text, from, std::string::npos);
        to.warm = cut - from;
        to.first = false;
        to.out.clear();
        // The warm-up's records, counted again from the start of the next chunk's text.
        std::vector<std::size_t> starts(kept);
        for (std::size_t i = 0; i < kept; ++i) {
            starts[i] = record_starts_[(records_seen_ - kept + i) % CRX_WARM_UP_RECORDS] - from;
        }
        for (std::size_t i = 0; i < kept; ++i) {
            record_starts_[i] = starts[i];
        }
        records_seen_ = kept;
        scan_ = to.warm;
        job.text.resize(cut);
    }
    job.last = last;
    job.out.clear();
    {
        const std::lock_guard lock(mutex_);
        job.state = Job::State::QUEUED;
        pending_.push_back(head_);
    }
    work_ready_.notify_one();
    head_ = next;
    ++queued_;
    return take_done(false);
}

// Takes the chunks done, in order; waits for the oldest when all are asked for or when no slot
// is left for the next chunk to fill.
bool CrxParallelEncoder::take_done(bool wait_for_all) {
    while (queued_ > 0) {
        Job& job = *jobs_[tail_];
        {
            std::unique_lock lock(mutex_);
            const bool must_wait = wait_for_all || queued_ + 1 >= jobs_.size();
            if (!must_wait && job.state != Job::State::DONE) {
                break;
            }
            work_done_.wait(lock, [&job] { return job.state == Job::State::DONE; });
        }
        if (!failed_ && !take(job)) {
            failed_ = true;
        }
        job.text.clear();
        job.out.clear();
        job.state = Job::State::FREE;
        tail_ = (tail_ + 1) % jobs_.size();
        --queued_;
    }
    return !failed_;
}

// The chunk's compact bytes, once they are those one encoder writes: its encoder started where
// the encoder of the chunk before ended, or else that encoder encodes it now.
bool CrxParallelEncoder::take(Job& job) {
    bool ok = job.ok;
    if (job.first || (job.ok && job.start == last_state_)) {
        std::swap(job.box, last_box_);
        last_state_.swap(job.end);
    } else {
        Box& box = *last_box_;
        job.out.clear();
        box.sink.target = &job.out;
        ok = box.encoder.write(job.text.data() + job.warm, job.text.size() - job.warm) &&
             box.encoder.finish();
        box.sink.target = nullptr;
        last_state_.clear();
        if (ok && !job.last) {
            last_state_ = box.encoder.continuation_state();
        }
        ++encoded_again_;
    }
    return ok && (job.out.empty() || out_->write(job.out.data(), job.out.size()));
}

bool CrxParallelEncoder::finish() {
    if (!started_) {
        return false;
    }
    if (!failed_) {
        submit(true);
    }
    take_done(true);
    stop_workers();
    started_ = false;
    return !failed_;
}
