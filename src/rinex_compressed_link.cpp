// The observation file written compressed: the header apart, the records through the encoders
// into an unlinked body file, both put together at the close.
#include "rinex_compressed_link.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view END_OF_HEADER = "END OF HEADER";
constexpr std::size_t LABEL_COLUMN = 60;
// A header longer than this is no observation header.
constexpr std::size_t HEADER_CAP = std::size_t{1} << 20;
// The body is copied into the output in pieces of this size.
constexpr std::size_t COPY_PIECE = std::size_t{1} << 20;
constexpr const char* BODY_TEMPLATE = ".convert_veltrox_raw.body.XXXXXX";

// The end of the END OF HEADER line in text (its newline included), npos when it is not there.
std::size_t end_of_header(std::string_view text) {
    std::size_t at = 0;
    while ((at = text.find(END_OF_HEADER, at)) != std::string_view::npos) {
        const std::size_t line = text.rfind('\n', at);
        const std::size_t column = line == std::string_view::npos ? at : at - line - 1;
        const std::size_t nl = text.find('\n', at);
        if (column == LABEL_COLUMN && nl != std::string_view::npos) {
            return nl + 1;
        }
        at += END_OF_HEADER.size();
    }
    return std::string_view::npos;
}

// A file beside name that no other name reaches: unlinked as soon as it is created, it goes
// with the process whatever ends the run.
std::FILE* unlinked_file_beside(const char* name) {
    const std::filesystem::path folder = std::filesystem::path(name).parent_path();
    const std::string path =
        ((folder.empty() ? std::filesystem::path(".") : folder) / BODY_TEMPLATE).string();
    std::vector<char> buf(path.begin(), path.end());
    buf.push_back('\0');
    const int fd = mkstemp(buf.data());
    if (fd < 0) {
        return nullptr;
    }
    unlink(buf.data());
    std::FILE* fp = fdopen(fd, "w+b");
    if (fp == nullptr) {
        close(fd);
    }
    return fp;
}

}  // namespace

bool CompressedObsLink::BodyFile::write(const char* data, std::size_t n) {
    return fp != nullptr && std::fwrite(data, 1, n, fp) == n;
}

bool CompressedObsLink::AfterHeader::write(const char* data, std::size_t n) {
    const std::size_t dropped = std::min(skip, n);
    skip -= dropped;
    return n == dropped || next->write(data + dropped, n - dropped);
}

bool CompressedObsLink::LinkSink::write(const char* data, std::size_t n) {
    return link->write(data, n);
}

CompressedObsLink::~CompressedObsLink() {
    discard();
}

bool CompressedObsLink::attach(FileLink* next, const char* name) {
    discard();
    use_ = want_;
    next_ = next;
    failed_ = false;
    header_.clear();
    header_done_ = false;
    rewriting_ = false;
    pos_ = 0;
    end_ = 0;
    body_file_.fp = unlinked_file_beside(name);
    if (body_file_.fp == nullptr) {
        return false;
    }
    ByteSink* body = &body_file_;
    if (use_.gz && !gzip_.begin(&body_file_, GZIP_ENGINE_LEVEL, use_.gzip_threads)) {
        discard();
        return false;
    }
    if (use_.gz) {
        body = &gzip_;
    }
    body_sink_ = body;
    parallel_crx_ = false;  // decided by the header
    if (use_.crx) {
        after_header_.next = body;
        after_header_.skip = 0;
        encoder_.begin(&after_header_, use_.crx_program, use_.crx_date);
    }
    open_ = true;
    return true;
}

void CompressedObsLink::discard() {
    if (body_file_.fp != nullptr) {
        std::fclose(body_file_.fp);
        body_file_.fp = nullptr;
    }
    parallel_.abort();  // nothing more reaches the gzip writer
    if (open_ && use_.gz) {
        gzip_.finish();  // stops its threads; what it writes goes nowhere now
    }
    open_ = false;
}

bool CompressedObsLink::fail() {
    failed_ = true;
    return false;
}

bool CompressedObsLink::body(const char* data, std::size_t n) {
    if (n == 0) {
        return true;
    }
    bool ok = false;
    if (parallel_crx_) {
        ok = parallel_.write(data, n);
    } else if (use_.crx) {
        ok = encoder_.write(data, n);
    } else if (use_.gz) {
        ok = gzip_.write(data, n);
    } else {
        ok = body_file_.write(data, n);
    }
    return ok || fail();
}

bool CompressedObsLink::write(const char* data, std::size_t n) {
    if (failed_ || !open_) {
        return false;
    }
    if (rewriting_) {
        // The final header, after a seek to the first byte.
        if (header_.size() + n > HEADER_CAP) {
            return fail();
        }
        header_.append(data, n);
        pos_ += static_cast<off_t>(n);
        return true;
    }
    if (pos_ != end_) {
        return fail();  // records are only ever appended
    }
    pos_ += static_cast<off_t>(n);
    end_ = pos_;
    if (header_done_) {
        return body(data, n);
    }
    if (header_.size() + n > HEADER_CAP) {
        return fail();
    }
    header_.append(data, n);
    const std::size_t end = end_of_header(header_);
    if (end == std::string::npos) {
        return true;
    }
    // The provisional header is complete: the encoder reads its types from it (its copy of it
    // is dropped), and what follows it is the first of the records.
    header_done_ = true;
    const std::string rest = header_.substr(end);
    header_.resize(end);
    parallel_crx_ = use_.crx && use_.crx_threads > 0 && CrxParallelEncoder::suits(header_);
    if (parallel_crx_) {
        // The encoders read the header's types from it and leave it out.
        if (!parallel_.begin(body_sink_, header_, use_.crx_program, use_.crx_date,
                             use_.crx_threads)) {
            return fail();
        }
    } else if (use_.crx) {
        after_header_.skip = CRX_PREFIX_LENGTH + header_.size();
        if (!encoder_.write(header_.data(), header_.size())) {
            return fail();
        }
    }
    return body(rest.data(), rest.size());
}

bool CompressedObsLink::tell(off_t* pos) {
    *pos = pos_;
    return open_;
}

bool CompressedObsLink::seek(off_t pos) {
    if (!open_) {
        return false;
    }
    rewriting_ = pos == 0 && header_done_;
    if (rewriting_) {
        header_.clear();
    }
    pos_ = pos;
    return true;
}

bool CompressedObsLink::seek_end(off_t* end) {
    rewriting_ = false;
    pos_ = end_;
    *end = end_;
    return open_;
}

bool CompressedObsLink::read(char* /*data*/, std::size_t /*n*/) {
    return fail();
}

bool CompressedObsLink::has_error() {
    return failed_ || (next_ != nullptr && next_->has_error());
}

// The output: the header (after the compact file's two lines; gzip-compressed as a member of its
// own), then the body as it lies in the body file.
bool CompressedObsLink::assemble() {
    std::string head =
        use_.crx ? Crx_prefix_lines(use_.crx_program, use_.crx_date, Crx_format_of(header_)) : "";
    head += header_;
    LinkSink out;
    out.link = next_;
    if (use_.gz) {
        GzipWriter header_member;
        if (!header_member.begin(&out) || !header_member.write(head.data(), head.size()) ||
            !header_member.finish()) {
            return false;
        }
    } else if (!next_->write(head.data(), head.size())) {
        return false;
    }
    if (std::fflush(body_file_.fp) != 0 || std::fseek(body_file_.fp, 0, SEEK_SET) != 0) {
        return false;
    }
    std::vector<char> piece(COPY_PIECE);
    std::size_t got = 0;
    while ((got = std::fread(piece.data(), 1, piece.size(), body_file_.fp)) > 0) {
        if (!next_->write(piece.data(), got)) {
            return false;
        }
    }
    return std::ferror(body_file_.fp) == 0;
}

bool CompressedObsLink::close() {
    if (!open_) {
        return next_ == nullptr || next_->close();
    }
    bool ok = !failed_;
    if (parallel_crx_) {
        ok = parallel_.finish() && ok;
    } else if (use_.crx) {
        ok = encoder_.finish() && ok;
    }
    if (use_.gz) {
        ok = gzip_.finish() && ok;
    }
    ok = ok && assemble();
    std::fclose(body_file_.fp);
    body_file_.fp = nullptr;
    open_ = false;
    ok = next_->close() && ok;
    return ok;
}
