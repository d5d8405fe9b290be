// Block reader over the raw log, part of the main unit: the framing takes one byte at a time
// between frames and whole frames otherwise, all from one window over the log that is refilled a
// block at a time. The bytes of the last frame stay in the window after they were taken, so a
// frame start that turns out false can be searched again from just after its sync bytes. A read
// error ends the input like the end of the file does; the run reports it when it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "data_type.h"

// How many bytes already taken can always be given back: a whole frame after its sync bytes
// (length, the largest payload with its checksum, tail).
constexpr std::size_t READ_HISTORY = 2 + 2000 + 2;

// A reader without a limit of the bytes it reads.
constexpr std::uint64_t NO_READ_LIMIT = std::numeric_limits<std::uint64_t>::max();

struct BlockReader {
    std::FILE* fp;
    U08* window;               // the bytes of the log read so far that are still kept
    std::size_t pos;           // next byte of the window to hand out
    std::size_t end;           // bytes of the window that hold log bytes
    bool exhausted;            // the log has ended (or could not be read further)
    std::uint64_t left;        // bytes the reader may still read from the log
    std::uint64_t read_total;  // bytes read from the log
};

// A reader positioned at the log's current position that reads at most `extent` bytes of it,
// as if the log ended there; a null log reads as an empty one. There is one window per run: a
// second reader would share it.
BlockReader block_reader_open(std::FILE* fp, std::uint64_t extent = NO_READ_LIMIT);

// Reads the log until n bytes lie after pos (n at most READ_HISTORY), keeping the last
// READ_HISTORY bytes before pos; returns whether they are there.
bool read_more(BlockReader& r, std::size_t n);

// The next n bytes of the log (n at most READ_HISTORY), taken; null when the log ends first.
// They stay valid until the log is read again.
[[gnu::always_inline]] inline const U08* take_bytes(BlockReader& r, std::size_t n) {
    if (r.end - r.pos < n && !read_more(r, n)) {
        return nullptr;
    }
    const U08* p = r.window + r.pos;
    r.pos += n;
    return p;
}

// Takes the bytes of the window before the next one equal to `byte` (all of them when there is
// none), without reading the log.
inline void skip_to_byte(BlockReader& r, U08 byte) {
    const void* found = std::memchr(r.window + r.pos, byte, r.end - r.pos);
    r.pos = found != nullptr ? static_cast<std::size_t>(static_cast<const U08*>(found) - r.window)
                             : r.end;
}

// Hands back the last n bytes taken (n at most READ_HISTORY): they are taken again next.
[[gnu::always_inline]] inline void give_back(BlockReader& r, std::size_t n) {
    r.pos -= n;
}
