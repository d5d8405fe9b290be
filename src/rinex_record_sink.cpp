// The record sink of an output file: records laid down in memory, written in whole, aligned
// blocks (by the writer thread when the file has one); every other use of the file goes through
// the sink, after the records it holds.
#include "rinex_record_sink.h"

#include <cstring>

void RecordSink::use_block(std::size_t i) {
    current_ = i;
    cursor_ = blocks_[i].data();
    limit_ = blocks_[i].data() + RECORD_WRITE_SIZE;
}

bool RecordSink::open(const char* name, FrontLink* front) {
    if (link_ != nullptr) {
        close();
    }
    use_block(0);
    if (!plain_.open(name)) {
        return false;
    }
    link_ = &plain_;
    front_ = nullptr;
    if (front != nullptr) {
        if (!front->attach(&plain_, name)) {
            plain_.discard();
            link_ = nullptr;
            return false;
        }
        link_ = front;
        front_ = front;
    }
    ++file_number_;
    buffer_pos_ = 0;
    buffer_pos_known_ = true;
    tickets_ = {};
    if (rinex_writer_thread_wanted()) {
        writer_.start(link_);  // without a thread the sink writes itself
    }
    return true;
}

bool RecordSink::write_block(const char* data, std::size_t n) {
    if (n != 0 && !link_->write(data, n)) {
        failed_ = true;
        return false;
    }
    return true;
}

char* RecordSink::hand_over(char* p) {
    constexpr auto BOUNDARY = static_cast<off_t>(RECORD_WRITE_SIZE);
    char* const start = blocks_[current_].data();
    const auto n = static_cast<std::size_t>(p - start);
    if (link_ == nullptr) {
        use_block(current_);
        return cursor_;
    }
    if (!buffer_pos_known_) {
        // Every file operation waits for the writer thread, and nothing was queued since.
        buffer_pos_known_ = link_->tell(&buffer_pos_);
    }
    std::size_t head = n;
    if (buffer_pos_known_) {
        const off_t cut = (buffer_pos_ + static_cast<off_t>(n)) / BOUNDARY * BOUNDARY - buffer_pos_;
        if (cut > 0) {
            head = static_cast<std::size_t>(cut);
        }
    }
    buffer_pos_ += static_cast<off_t>(head);
    // The few bytes past the boundary (less than a line after the first write) open the next
    // write.
    const std::size_t tail = n - head;
    if (!writer_.running()) {
        write_block(start, head);
        std::memmove(start, start + head, tail);
        cursor_ = start + tail;
        return cursor_;
    }
    tickets_[current_] = writer_.submit(start, head);
    const std::size_t next = (current_ + 1) % RECORD_BLOCKS;
    writer_.wait_for(tickets_[next]);  // the block is free once its last write is done
    std::memcpy(blocks_[next].data(), start + head, tail);
    use_block(next);
    cursor_ += tail;
    return cursor_;
}

bool RecordSink::flush() {
    if (link_ == nullptr) {
        return false;
    }
    char* const start = blocks_[current_].data();
    const auto n = static_cast<std::size_t>(cursor_ - start);
    buffer_pos_known_ = false;
    if (!writer_.running()) {
        use_block(current_);
        return write_block(start, n);
    }
    if (n != 0) {
        tickets_[current_] = writer_.submit(start, n);
    }
    if (!writer_.drain()) {
        failed_ = true;
    }
    // Every block is free again.
    use_block((current_ + 1) % RECORD_BLOCKS);
    return !failed_;
}

bool RecordSink::tell(off_t* pos) {
    if (!flush() || !link_->tell(pos)) {
        failed_ = true;
        return false;
    }
    return true;
}

bool RecordSink::seek(off_t pos) {
    if (!flush() || !link_->seek(pos)) {
        failed_ = true;
        return false;
    }
    return true;
}

bool RecordSink::seek_end(off_t* end) {
    if (!flush() || !link_->seek_end(end)) {
        failed_ = true;
        return false;
    }
    return true;
}

bool RecordSink::read(char* data, std::size_t n) {
    if (!flush() || !link_->read(data, n)) {
        failed_ = true;
        return false;
    }
    return true;
}

bool RecordSink::write(const char* data, std::size_t n) {
    return flush() && write_block(data, n);
}

bool RecordSink::close() {
    if (link_ == nullptr) {
        return !failed_;
    }
    flush();
    writer_.stop();
    // Closed whatever happened: a link before the plain one lets go of what it holds.
    const bool had_error = link_->has_error();
    if (!link_->close() || had_error) {
        failed_ = true;
    }
    link_ = nullptr;
    front_ = nullptr;
    return !failed_;
}

void RecordSink::discard() {
    // The thread ends after the blocks already queued: they point into this sink.
    writer_.stop();
    if (front_ != nullptr) {
        front_->discard();
        front_ = nullptr;
    }
    plain_.discard();
    link_ = nullptr;
    use_block(0);
    failed_ = false;
    buffer_pos_known_ = false;
}
