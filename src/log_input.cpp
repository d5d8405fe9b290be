// The raw log's bytes, plain or decompressed with zlib's inflate as they are read.
#include "log_input.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* TRUNCATED_TEXT =
    "convert_veltrox_raw: warning: the compressed raw file ends early; what it holds was "
    "converted\n";
constexpr const char* TRAILING_TEXT =
    "convert_veltrox_raw: warning: bytes after the end of the compressed raw file were ignored\n";

constexpr const char* CORRUPT_TEXT = "corrupt compressed data";

constexpr std::string_view GZIP_SUFFIX = ".gz";
constexpr U08 GZIP_MAGIC_1 = 0x1F;
constexpr U08 GZIP_MAGIC_2 = 0x8B;
// inflate's window of 32 KiB, with the gzip wrapper (header, CRC-32 and length checked) only.
constexpr int GZIP_WINDOW_BITS = 15 + 16;

// Compressed bytes are read in blocks of the block reader's size.
constexpr std::size_t INPUT_BLOCK_SIZE = std::size_t{1} << 17;

enum class Kind { UNKNOWN, PLAIN, GZIP };

struct LogInput {
    bool named_gz = false;
    Kind kind = Kind::UNKNOWN;
    bool inflating = false;  // inflateInit2 done, inflateEnd due
    bool at_member_end = false;
    bool file_ended = false;
    bool broken = false;  // this pass met data it cannot decompress
    // Found by any pass of the run.
    bool corrupt = false;
    bool truncated = false;
    bool trailing = false;
    // Bytes of the input block not yet handed on (plain) or not yet inflated (compressed).
    std::size_t pos = 0;
    std::size_t end = 0;
};
LogInput Input;
z_stream Inflater{};
std::array<U08, INPUT_BLOCK_SIZE> Input_block;

void end_inflater() {
    if (Input.inflating) {
        inflateEnd(&Inflater);
        Input.inflating = false;
    }
    Inflater = z_stream{};
}

// Refills the input block when it is empty; false at the end of the file (or a read error).
bool fill_block(std::FILE* fp, std::size_t* file_bytes) {
    if (Input.pos < Input.end) {
        return true;
    }
    if (Input.file_ended) {
        return false;
    }
    const std::size_t got = std::fread(Input_block.data(), 1, Input_block.size(), fp);
    *file_bytes += got;
    Input.pos = 0;
    Input.end = got;
    if (got == 0) {
        Input.file_ended = true;
        return false;
    }
    return true;
}

// The first block tells a compressed log from a plain one.
void decide_kind(std::FILE* fp, std::size_t* file_bytes) {
    if (!fill_block(fp, file_bytes)) {
        Input.kind = Kind::PLAIN;  // an empty log, whatever its name
        return;
    }
    const bool magic = Input.end - Input.pos >= 2 && Input_block[Input.pos] == GZIP_MAGIC_1 &&
                       Input_block[Input.pos + 1] == GZIP_MAGIC_2;
    if (!magic && !Input.named_gz) {
        Input.kind = Kind::PLAIN;
        return;
    }
    Input.kind = Kind::GZIP;
    if (inflateInit2(&Inflater, GZIP_WINDOW_BITS) != Z_OK) {
        Input.broken = true;
        Input.corrupt = true;
        return;
    }
    Input.inflating = true;
}

std::size_t read_plain(std::FILE* fp, U08* dst, std::size_t cap, std::size_t* file_bytes) {
    if (Input.pos < Input.end) {
        const std::size_t n = std::min(cap, Input.end - Input.pos);
        std::memcpy(dst, Input_block.data() + Input.pos, n);
        Input.pos += n;
        return n;
    }
    const std::size_t got = std::fread(dst, 1, cap, fp);
    *file_bytes += got;
    return got;
}

// At the end of a gzip member: another member follows, or the log ends (bytes that are no
// member are ignored, as gzip -d ignores them).
bool next_member(std::FILE* fp, std::size_t* file_bytes) {
    if (!fill_block(fp, file_bytes)) {
        return false;
    }
    if (Input_block[Input.pos] != GZIP_MAGIC_1) {
        Input.trailing = true;
        Input.file_ended = true;
        Input.pos = Input.end;
        return false;
    }
    if (inflateReset(&Inflater) != Z_OK) {
        Input.broken = true;
        Input.corrupt = true;
        return false;
    }
    Input.at_member_end = false;
    return true;
}

std::size_t read_gzip(std::FILE* fp, U08* dst, std::size_t cap, std::size_t* file_bytes) {
    z_stream& z = Inflater;
    z.next_out = dst;
    z.avail_out = static_cast<uInt>(cap);
    while (z.avail_out > 0 && !Input.broken) {
        if (Input.at_member_end && !next_member(fp, file_bytes)) {
            break;
        }
        if (!fill_block(fp, file_bytes)) {
            // The file ends inside a member: what it held has been handed on (a read error is
            // the run's to report).
            Input.truncated = std::ferror(fp) == 0;
            break;
        }
        z.next_in = Input_block.data() + Input.pos;
        z.avail_in = static_cast<uInt>(Input.end - Input.pos);
        const int ret = inflate(&z, Z_NO_FLUSH);
        Input.pos = Input.end - z.avail_in;
        if (ret == Z_STREAM_END) {
            Input.at_member_end = true;
        } else if (ret != Z_OK && ret != Z_BUF_ERROR) {
            Input.broken = true;
            Input.corrupt = true;
        }
    }
    return cap - z.avail_out;
}

}  // namespace

void Log_input_begin(const char* path) {
    Log_input_reset();
    const std::string_view name = path != nullptr ? std::string_view(path) : std::string_view();
    Input.named_gz = name.size() >= GZIP_SUFFIX.size() &&
                     name.substr(name.size() - GZIP_SUFFIX.size()) == GZIP_SUFFIX;
}

// What a pass found wrong stays for the run's end: a later pass may stop before the place.
void Log_input_restart() {
    LogInput again{};
    again.named_gz = Input.named_gz;
    again.corrupt = Input.corrupt;
    again.truncated = Input.truncated;
    again.trailing = Input.trailing;
    end_inflater();
    Input = again;
}

std::size_t Log_input_read(std::FILE* fp, U08* dst, std::size_t cap, std::size_t* file_bytes) {
    *file_bytes = 0;
    if (Input.kind == Kind::UNKNOWN) {
        decide_kind(fp, file_bytes);
    }
    if (Input.kind == Kind::PLAIN) {
        return read_plain(fp, dst, cap, file_bytes);
    }
    if (!Input.inflating) {
        return 0;
    }
    return read_gzip(fp, dst, cap, file_bytes);
}

S16 Log_input_is_compressed() {
    return static_cast<S16>(Input.kind == Kind::GZIP);
}

const char* Log_input_error() {
    return Input.corrupt ? CORRUPT_TEXT : nullptr;
}

void Log_input_finish() {
    if (!Input.corrupt && Input.truncated) {
        std::fputs(TRUNCATED_TEXT, stderr);
    } else if (!Input.corrupt && Input.trailing) {
        std::fputs(TRAILING_TEXT, stderr);
    }
    Log_input_reset();
}

void Log_input_reset() {
    end_inflater();
    Input = LogInput{};
}
