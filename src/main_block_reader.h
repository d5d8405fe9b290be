// Block reader over the raw log, part of the main unit: the framing asks for one byte at a time
// between frames and for whole frames otherwise; both are served from one block of the log read
// at a time. A read error ends the input like the end of the file does; the run reports it when
// it ends.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "data_type.h"

struct BlockReader {
    std::FILE* fp;
    const U08* block;  // the block last read from the log
    std::size_t pos;   // next byte of the block to hand out
    std::size_t end;   // bytes of the block that were read
    bool exhausted;    // the log has ended (or could not be read further)
};

// A reader positioned at the log's current position; a null log reads as an empty one. There is
// one block per run: a second reader would share it.
BlockReader block_reader_open(std::FILE* fp);

// Copies up to n bytes of the log into dst across blocks; returns how many it could.
std::size_t read_bytes_across(BlockReader& r, U08* dst, std::size_t n);

// Copies up to n bytes of the log into dst; returns how many it could. Most reads lie inside
// the current block.
inline std::size_t read_bytes(BlockReader& r, U08* dst, std::size_t n) {
    if (r.end - r.pos >= n) {
        std::memcpy(dst, r.block + r.pos, n);
        r.pos += n;
        return n;
    }
    return read_bytes_across(r, dst, n);
}

// The next n bytes of the log, where they lie in the current block, or else copied across
// blocks into spare (room for n); null when the log ends first. The bytes stay valid until the
// log is read again.
inline const U08* peek_bytes(BlockReader& r, U08* spare, std::size_t n) {
    if (r.end - r.pos >= n) {
        const U08* p = r.block + r.pos;
        r.pos += n;
        return p;
    }
    return read_bytes_across(r, spare, n) == n ? spare : nullptr;
}
