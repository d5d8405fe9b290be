// The record sink of an output file: records laid down in memory, written in whole, aligned
// blocks; every other use of the file goes through the sink, after the records it holds.
#include "rinex_record_sink.h"

#include <cstring>

bool RecordSink::open(const char* name) {
    if (fp_ != nullptr) {
        close();
    }
    cursor_ = buffer_.data();
    // "w+": the observation header writer reads its own file back when the final header needs
    // more room than the provisional one.
    fp_ = std::fopen(name, "w+");
    if (fp_ == nullptr) {
        return false;
    }
    // No stream buffer: the records come in writes of RECORD_WRITE_SIZE already.
    std::setvbuf(fp_, nullptr, _IONBF, 0);
    ++file_number_;
    buffer_pos_ = 0;
    buffer_pos_known_ = true;
    return true;
}

bool RecordSink::write_block(const char* data, std::size_t n) {
    if (n != 0 && std::fwrite(data, 1, n, fp_) != n) {
        failed_ = true;
        return false;
    }
    return true;
}

char* RecordSink::hand_over(char* p) {
    constexpr auto BOUNDARY = static_cast<off_t>(RECORD_WRITE_SIZE);
    const auto n = static_cast<std::size_t>(p - buffer_.data());
    if (fp_ == nullptr) {
        cursor_ = buffer_.data();
        return cursor_;
    }
    if (!buffer_pos_known_) {
        buffer_pos_ = ftello(fp_);
        buffer_pos_known_ = buffer_pos_ >= 0;
    }
    std::size_t head = n;
    if (buffer_pos_known_) {
        const off_t cut = (buffer_pos_ + static_cast<off_t>(n)) / BOUNDARY * BOUNDARY - buffer_pos_;
        if (cut > 0) {
            head = static_cast<std::size_t>(cut);
        }
    }
    write_block(buffer_.data(), head);
    // The few bytes past the boundary (less than a line after the first write) stay for the
    // next write.
    std::memmove(buffer_.data(), buffer_.data() + head, n - head);
    buffer_pos_ += static_cast<off_t>(head);
    cursor_ = buffer_.data() + (n - head);
    return cursor_;
}

bool RecordSink::flush() {
    if (fp_ == nullptr) {
        return false;
    }
    const auto n = static_cast<std::size_t>(cursor_ - buffer_.data());
    cursor_ = buffer_.data();
    buffer_pos_known_ = false;
    return write_block(buffer_.data(), n);
}

bool RecordSink::tell(off_t* pos) {
    if (!flush() || (*pos = ftello(fp_)) < 0) {
        failed_ = true;
        return false;
    }
    return true;
}

bool RecordSink::seek(off_t pos) {
    if (!flush() || fseeko(fp_, pos, SEEK_SET) != 0) {
        failed_ = true;
        return false;
    }
    return true;
}

bool RecordSink::seek_end(off_t* end) {
    if (!flush() || fseeko(fp_, 0, SEEK_END) != 0 || (*end = ftello(fp_)) < 0) {
        failed_ = true;
        return false;
    }
    return true;
}

bool RecordSink::read(char* data, std::size_t n) {
    if (!flush() || std::fread(data, 1, n, fp_) != n) {
        failed_ = true;
        return false;
    }
    return true;
}

bool RecordSink::write(const char* data, std::size_t n) {
    return flush() && write_block(data, n);
}

bool RecordSink::close() {
    if (fp_ == nullptr) {
        return !failed_;
    }
    flush();
    if (std::ferror(fp_) != 0) {
        failed_ = true;
    }
    if (std::fclose(fp_) != 0) {
        failed_ = true;
    }
    fp_ = nullptr;
    return !failed_;
}

void RecordSink::discard() {
    if (fp_ != nullptr) {
        std::fclose(fp_);
        fp_ = nullptr;
    }
    cursor_ = buffer_.data();
    failed_ = false;
    buffer_pos_known_ = false;
}
