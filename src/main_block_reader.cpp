// The block reader of the raw log and the progress line it advances, part of the main unit.
#include "main_block_reader.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "log_input.h"
#include "main.h"
#include "main_internal.h"

namespace {

// Small enough for a block to stay in the processor's cache while its frames are decoded. The
// window holds a block after the bytes kept from before it: the history and a frame that
// crosses into the block.
constexpr std::size_t READ_BLOCK_SIZE = std::size_t{1} << 17;
constexpr std::size_t WINDOW_SIZE = 2 * READ_HISTORY + READ_BLOCK_SIZE;
std::array<U08, WINDOW_SIZE> Read_window;

// Progress of a long conversion on standard error. It is drawn only when standard error is a
// terminal and standard output is not (it goes to a file or a pipe): the frame and gap reports
// written to standard output during the run would otherwise run into the progress line on the
// screen. Standard output, redirected runs and scripts see exactly what they always see; a short
// run ends before the first line would be drawn.
constexpr std::chrono::milliseconds PROGRESS_FIRST{1000};
constexpr std::chrono::milliseconds PROGRESS_EVERY{500};
struct Progress {
    bool enabled = false;
    bool drawn = false;
    std::uint64_t total = 0;  // size of the log in bytes, 0 when unknown (a pipe)
    std::uint64_t done = 0;
    std::size_t width = 0;  // length of the line last drawn
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point last;
};
Progress Run_progress;

bool progress_wanted() {
#if defined(__unix__) || defined(__APPLE__)
    return isatty(fileno(stderr)) != 0 && isatty(fileno(stdout)) == 0;
#else
    return false;
#endif
}

// Called once per block read from the log.
void progress_advance(std::size_t bytes) {
    Progress& p = Run_progress;
    if (!p.enabled) {
        return;
    }
    p.done += bytes;
    const auto now = std::chrono::steady_clock::now();
    if (now - p.start < PROGRESS_FIRST || (p.drawn && now - p.last < PROGRESS_EVERY)) {
        return;
    }
    std::array<char, 96> line{};
    const std::size_t n = Main_format_progress(line.data(), line.size(), p.done, p.total);
    std::fputc('\r', stderr);
    std::fwrite(line.data(), 1, n, stderr);
    // A shorter line than the last one leaves no stale characters behind.
    for (std::size_t i = n; i < p.width; ++i) {
        std::fputc(' ', stderr);
    }
    std::fflush(stderr);
    p.width = std::max(p.width, n);
    p.drawn = true;
    p.last = now;
}

}  // namespace

void progress_begin(const char* path) {
    Run_progress = Progress{};
    Run_progress.enabled = progress_wanted();
    if (!Run_progress.enabled) {
        return;
    }
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        Run_progress.total = ec ? 0 : static_cast<std::uint64_t>(size);
    }
    Run_progress.start = std::chrono::steady_clock::now();
    Run_progress.last = Run_progress.start;
}

void progress_begin_stream(std::FILE* fp) {
    Run_progress = Progress{};
    Run_progress.enabled = progress_wanted();
    if (!Run_progress.enabled) {
        return;
    }
#if defined(__unix__) || defined(__APPLE__)
    struct stat st {};
    if (fp != nullptr && fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode)) {
        Run_progress.total = static_cast<std::uint64_t>(st.st_size);
    }
#else
    (void)fp;
#endif
    Run_progress.start = std::chrono::steady_clock::now();
    Run_progress.last = Run_progress.start;
}

// Erases the progress line, leaving the terminal as it was.
void progress_end() {
    Progress& p = Run_progress;
    if (p.drawn) {
        std::fputc('\r', stderr);
        for (std::size_t i = 0; i < p.width; ++i) {
            std::fputc(' ', stderr);
        }
        std::fputc('\r', stderr);
        std::fflush(stderr);
    }
    p = Progress{};
}

std::size_t Main_format_progress(char* out, std::size_t cap, std::uint64_t done,
                                 std::uint64_t total) {
    constexpr std::uint64_t MIB = std::uint64_t{1} << 20;
    int n = 0;
    if (total > 0) {
        const std::uint64_t shown = std::min(done, total);
        const auto percent = static_cast<unsigned>(shown * 100U / total);
        n = std::snprintf(out, cap, "convert_veltrox_raw: %" PRIu64 " of %" PRIu64 " MiB (%u%%)",
                          shown / MIB, (total + MIB - 1) / MIB, percent);
    } else {
        n = std::snprintf(out, cap, "convert_veltrox_raw: %" PRIu64 " MiB", done / MIB);
    }
    if (n < 0 || cap == 0) {
        return 0;
    }
    return std::min(static_cast<std::size_t>(n), cap - 1);
}

BlockReader block_reader_open(std::FILE* fp, std::uint64_t extent) {
    // Every pass reads the log from where the file stands, decompressing it again if need be.
    Log_input_restart();
    return BlockReader{fp, Read_window.data(), 0, 0, fp == nullptr || extent == 0, extent, 0};
}

[[gnu::noinline]] bool read_more(BlockReader& r, std::size_t n) {
    while (r.end - r.pos < n) {
        if (r.exhausted) {
            return false;
        }
        // Whatever lies more than READ_HISTORY bytes before pos is given up; the rest moves to
        // the front, which leaves room for a whole block after it.
        const std::size_t drop = r.pos > READ_HISTORY ? r.pos - READ_HISTORY : 0;
        if (drop > 0) {
            std::memmove(r.window, r.window + drop, r.end - drop);
            r.pos -= drop;
            r.end -= drop;
        }
        // At most the bytes left of the extent (of the log as framed, decompressed).
        const std::size_t want =
            r.left < READ_BLOCK_SIZE ? static_cast<std::size_t>(r.left) : READ_BLOCK_SIZE;
        std::size_t file_bytes = 0;
        const std::size_t got =
            want > 0 ? Log_input_read(r.fp, r.window + r.end, want, &file_bytes) : 0;
        progress_advance(file_bytes);
        if (got == 0) {
            r.exhausted = true;
            return false;
        }
        r.end += got;
        r.left -= got;
        r.read_total += got;
    }
    return true;
}
