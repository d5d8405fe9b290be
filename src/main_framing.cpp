// Framing of the raw log, part of the main unit: the frame search, length and checksum, tail,
// and the parse statistics; the same framing for the first pass of all-signals mode.
//
// Frame layout: A0 A1, big-endian payload length N, N payload bytes, XOR checksum, 0D 0A.
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "decode_binmsg.h"
#include "main.h"
#include "main_block_reader.h"
#include "main_internal.h"
#include "signal_scan.h"

namespace {

constexpr const char* OVERSIZE_FORMAT =
    "Buffer size is not enough!!! Paylod Lenght=%d, Buf Size=%d. May find fake header.\n\n";
constexpr const char* SHORT_PAYLOAD_FORMAT =
    "parsing stopped while reading payload and checksum at %lu-th iteration\n\n";
constexpr const char* CHECKSUM_ERROR_FORMAT = "%2x checksum error. Paylode Length = %d\n\n";
constexpr const char* SHORT_TAIL_TEXT = "read to EOF 1";
constexpr const char* RESULTS_TITLE = "Raw file parsing results: ";
constexpr const char* TOTAL_HEADER_FORMAT = "total header number = %lu\n";
constexpr const char* SUCCEED_FORMAT = "succeed             = %lu\n";
constexpr const char* CKS_ERROR_FORMAT = "cks_error           = %lu\n";
constexpr const char* TAIL_MISMATCH_FORMAT = "tail_mismatch       = %lu\n";

constexpr U08 SYNC_1 = 0xA0;
constexpr U08 SYNC_2 = 0xA1;
constexpr U08 TAIL_1 = 0x0D;
constexpr U08 TAIL_2 = 0x0A;
// Holds a payload and its checksum byte, so the longest acceptable payload is 1999 bytes.
constexpr int PAYLOAD_BUF_SIZE = 2000;
// Ten 0xDC messages a second for six days.
constexpr S32 EPOCH_LIMIT = 5184000;

struct FrameCounters {
    U32 iteration = 0;       // frame starts found (the "total header number")
    U32 succeed = 0;         // frames whose tail was 0D 0A
    U32 checksum_error = 0;  // frames whose checksum did not match
    U32 tail_mismatch = 0;   // frames whose two tail bytes were not 0D 0A
};

// What the framing does with what it finds. The conversion decodes every checked frame, reports
// every damaged one and stops at the epoch limit of its 0xDC count (a log of 0xDC + 0xDD
// measurements only); the first pass of all-signals mode hands the same frames to the signal
// scan, which counts the 0xDC messages alike, and reports nothing.
struct ConversionSink {
    static constexpr bool REPORTS = true;
    static void frame(const U08* payload, U16 len) {
        Decode_binary_message_process(payload[0], payload, len);
    }
    static S32 epochs() { return Decode_get_number_of_limited_epoch(); }
};
struct SignalScanSink {
    static constexpr bool REPORTS = false;
    static void frame(const U08* payload, U16 len) { Signal_scan_frame(payload, len); }
    static S32 epochs() { return Signal_scan_number_of_limited_epoch(); }
};

// The working state of one parse.
struct FrameScan {
    BlockReader reader;
    int pl_len = 0;            // payload length of the current frame
    bool checksum_ok = false;  // whether the current frame passed its checksum
    FrameCounters count;
    // The last frame start whose payload and checksum ran past the end of the log, 0 for none,
    // and whether a whole frame body was read after it: the log was cut inside that frame only
    // when none was.
    U32 short_body_start = 0;
    bool body_after_short = false;
};

// The framing loop is a small state machine: each step takes what it needs from the log and
// names the step that follows. NEXT ends a pass (a byte scanned, or a frame read or abandoned);
// END is the end of the log reached by the search, STOP any other end of the parse.
//
// A frame is decoded only once its tail has been seen: a false start whose checksum matches by
// chance would otherwise be decoded and its bytes, real frames among them, skipped. A frame start
// that does not end in a good frame is searched again from the byte after its A0 A1, so that a
// damaged length cannot swallow the frames behind it: an oversized length (searched from its
// length bytes on), a body that runs past the end of the log, a frame without its tail. Only a
// checksum failure with its tail in place is a damaged payload, skipped whole.
enum class FrameStep { SEARCH, LENGTH, BODY, TAIL, NEXT, END, STOP };

// The size of a frame after its sync bytes, up to its checksum and up to its tail.
std::size_t body_after_sync(int pl_len) {
    return 2 + static_cast<std::size_t>(pl_len) + 1;
}
std::size_t frame_after_sync(int pl_len) {
    return body_after_sync(pl_len) + 2;
}

// The steps run once per byte or frame: each is inlined into the loop.

// One byte of the search for A0 A1.
[[gnu::always_inline]] inline FrameStep search_sync(FrameScan& s) {
    const U08* byte = take_bytes(s.reader, 1);
    if (byte == nullptr) {
        return FrameStep::END;
    }
    if (*byte != SYNC_1) {
        // Bytes between frames (noise, another protocol's sentences) cannot start a frame: the
        // rest of them in the window is passed over at once, up to the next A0.
        skip_to_byte(s.reader, SYNC_1);
        return FrameStep::NEXT;
    }
    const U08* second = take_bytes(s.reader, 1);
    if (second == nullptr) {
        return FrameStep::END;
    }
    if (*second != SYNC_2) {
        // It may itself be the first sync byte of the next frame.
        give_back(s.reader, 1);
        return FrameStep::NEXT;
    }
    ++s.count.iteration;
    return FrameStep::LENGTH;
}

template <typename Sink>
[[gnu::always_inline]] inline FrameStep read_length(FrameScan& s) {
    // A log that ends inside the length field ends like one cut inside its payload.
    const U08* len = take_bytes(s.reader, 2);
    if (len == nullptr) {
        if constexpr (Sink::REPORTS) {
            std::printf(SHORT_PAYLOAD_FORMAT, static_cast<unsigned long>(s.count.iteration));
        }
        return FrameStep::STOP;
    }
    s.pl_len = len[0] * 256 + len[1];
    if (s.pl_len + 1 > PAYLOAD_BUF_SIZE) {
        // A false or damaged frame start: its length bytes are searched like any others.
        if constexpr (Sink::REPORTS) {
            std::printf(OVERSIZE_FORMAT, s.pl_len, PAYLOAD_BUF_SIZE);
        }
        give_back(s.reader, 2);
        return FrameStep::NEXT;
    }
    return FrameStep::BODY;
}

// Payload and checksum. A body that runs past the end of the log is a false start or the last,
// cut frame: which one only the rest of the search can tell.
template <typename Sink>
[[gnu::always_inline]] inline FrameStep read_body(FrameScan& s) {
    const int pl_len = s.pl_len;
    const U08* const payload = take_bytes(s.reader, static_cast<std::size_t>(pl_len) + 1);
    if (payload == nullptr) {
        s.short_body_start = s.count.iteration;
        s.body_after_short = false;
        give_back(s.reader, 2);
        return FrameStep::NEXT;
    }
    s.body_after_short = true;
    s.checksum_ok = calculate_checksum(payload, pl_len) == payload[pl_len];
    if (!s.checksum_ok) {
        if constexpr (Sink::REPORTS) {
            std::printf(CHECKSUM_ERROR_FORMAT, static_cast<unsigned>(payload[0]), pl_len);
        }
        ++s.count.checksum_error;
    }
    return FrameStep::TAIL;
}

// What becomes of a frame whose body was read, once its tail is seen (or the log has ended
// inside it): the one place that decides whether the frame is decoded. after_body is the
// number of bytes taken after the checksum (2 for a tail, 0 when the log ended inside it).
template <typename Sink>
[[gnu::always_inline]] inline void decode_checked_frame(FrameScan& s, std::size_t after_body) {
    // The window may have moved while the tail was read; the frame is still in it.
    const std::size_t body = static_cast<std::size_t>(s.pl_len) + 1;
    const U08* const payload = s.reader.window + s.reader.pos - after_body - body;
    Sink::frame(payload, static_cast<U16>(s.pl_len));
}

template <typename Sink>
[[gnu::always_inline]] inline FrameStep read_tail(FrameScan& s) {
    const U08* tail = take_bytes(s.reader, 2);
    const bool cut = tail == nullptr;  // the log ends inside the tail
    const bool good_tail = !cut && tail[0] == TAIL_1 && tail[1] == TAIL_2;
    if (!cut && !good_tail) {
        ++s.count.tail_mismatch;
        give_back(s.reader, frame_after_sync(s.pl_len));
        return FrameStep::NEXT;
    }
    if (good_tail) {
        ++s.count.succeed;
    }
    if (!s.checksum_ok) {
        // A checksum failure with its tail in place is a damaged payload: the frame is skipped.
        // Without its tail a failed checksum more likely means a false length.
        if (cut) {
            give_back(s.reader, body_after_sync(s.pl_len));
        }
        return FrameStep::NEXT;
    }
    decode_checked_frame<Sink>(s, cut ? 0 : 2);
    if (cut) {
        if constexpr (Sink::REPORTS) {
            std::puts(SHORT_TAIL_TEXT);
        }
        return FrameStep::STOP;
    }
    return FrameStep::NEXT;
}

void print_statistics(const FrameCounters& c) {
    std::puts("");
    std::puts(RESULTS_TITLE);
    std::printf(TOTAL_HEADER_FORMAT, static_cast<unsigned long>(c.iteration));
    std::printf(SUCCEED_FORMAT, static_cast<unsigned long>(c.succeed));
    std::printf(CKS_ERROR_FORMAT, static_cast<unsigned long>(c.checksum_error));
    std::printf(TAIL_MISMATCH_FORMAT, static_cast<unsigned long>(c.tail_mismatch));
    std::puts("");
    Decode_show_decoded_msg_number();
}

// Lanes of payload bytes: 32 bytes in one register where the processor has 256-bit vectors,
// 16 otherwise (a 32-byte lane would not stay in the registers there).
using Lanes16 = std::uint64_t __attribute__((vector_size(16)));
using Lanes32 = std::uint64_t __attribute__((vector_size(32)));
constexpr std::size_t WIDEST_LANE = sizeof(Lanes32);

// Read from byte WIDEST_LANE - L + r on, the mask that keeps the last r bytes of a lane of L.
constexpr auto LANE_TAIL_MASKS = [] {
    std::array<U08, 2 * WIDEST_LANE> m{};
    for (std::size_t k = WIDEST_LANE; k < m.size(); ++k) {
        m[k] = 0xFF;
    }
    return m;
}();

// XORs the lane at p into x; taken by reference, as a 256-bit vector is passed by value only
// where the base instruction set has such registers.
template <typename Lanes>
[[gnu::always_inline]] inline void xor_lanes(const U08* p, Lanes& x) {
    Lanes in;
    std::memcpy(&in, p, sizeof in);
    x ^= in;
}

// XORs the sizeof(Word) bytes at p into x.
template <typename Word>
[[gnu::always_inline]] inline void xor_word(const U08* p, std::uint64_t& x) {
    Word in = 0;
    std::memcpy(&in, p, sizeof in);
    x ^= in;
}

// The XOR of n payload bytes: a lane of bytes at a time (an XOR may be taken in any order),
// folded to one byte at the end.
template <typename Lanes>
[[gnu::always_inline]] inline U08 xor_of_bytes(const U08* buf, std::size_t n) {
    constexpr std::size_t LANE_BYTES = sizeof(Lanes);
    std::uint64_t word = 0;
    if (n >= LANE_BYTES) {
        Lanes lanes{};
        std::size_t i = 0;
        for (; i + 4 * LANE_BYTES <= n; i += 4 * LANE_BYTES) {
            xor_lanes(buf + i, lanes);
            xor_lanes(buf + i + LANE_BYTES, lanes);
            xor_lanes(buf + i + 2 * LANE_BYTES, lanes);
            xor_lanes(buf + i + 3 * LANE_BYTES, lanes);
        }
        for (; i + LANE_BYTES <= n; i += LANE_BYTES) {
            xor_lanes(buf + i, lanes);
        }
        // The bytes after the last whole lane: the payload's last lane, without the bytes that
        // were counted already.
        Lanes last{};
        xor_lanes(buf + n - LANE_BYTES, last);
        Lanes mask{};
        xor_lanes(LANE_TAIL_MASKS.data() + (WIDEST_LANE - LANE_BYTES) + (n - i), mask);
        lanes ^= last & mask;
        for (std::size_t w = 0; w < LANE_BYTES / sizeof word; ++w) {
            word ^= lanes[w];
        }
    } else {
        // A short payload, in words of 16, 8, 4, 2 and 1 bytes.
        std::size_t i = 0;
        if (LANE_BYTES > 16 && (n & 16U) != 0) {
            xor_word<std::uint64_t>(buf + i, word);
            xor_word<std::uint64_t>(buf + i + 8, word);
            i += 16;
        }
        if ((n & 8U) != 0) {
            xor_word<std::uint64_t>(buf + i, word);
            i += 8;
        }
        if ((n & 4U) != 0) {
            xor_word<std::uint32_t>(buf + i, word);
            i += 4;
        }
        if ((n & 2U) != 0) {
            xor_word<std::uint16_t>(buf + i, word);
            i += 2;
        }
        if ((n & 1U) != 0) {
            word ^= buf[i];
        }
    }
    word ^= word >> 32;
    word ^= word >> 16;
    word ^= word >> 8;
    return static_cast<U08>(word);
}

#if defined(__x86_64__)
// The same for processors with 256-bit vectors: a lane in one register.
[[gnu::target("avx2")]] U08 xor_of_bytes_avx2(const U08* buf, std::size_t n) {
    return xor_of_bytes<Lanes32>(buf, n);
}
// Asked once, before main: the processor's features are known to the runtime only after its
// own initialisation, which the first call makes sure of.
const bool Has_avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

}  // namespace

// Every payload byte of both passes goes through the checksum.
U08 calculate_checksum(const U08* buf, int len) {
    const std::size_t n = len > 0 ? static_cast<std::size_t>(len) : 0;
#if defined(__x86_64__)
    if (Has_avx2) {
        return xor_of_bytes_avx2(buf, n);
    }
#endif
    return xor_of_bytes<Lanes16>(buf, n);
}

U08 Main_checksum_base_set(const U08* buf, int len) {
    return xor_of_bytes<Lanes16>(buf, len > 0 ? static_cast<std::size_t>(len) : 0);
}

namespace {

// The whole log (at most `extent` bytes of it), or up to the epoch limit, frame by frame. The
// bytes read from the log are left in *read_p when it is given.
template <typename Sink>
FrameCounters run_framing(std::FILE* fp_raw, std::uint64_t extent = NO_READ_LIMIT,
                          std::uint64_t* read_p = nullptr) {
    FrameScan s{block_reader_open(fp_raw, extent), 0, false, {}, 0, false};
    FrameStep step = FrameStep::SEARCH;
    while (step != FrameStep::STOP) {
        switch (step) {
            case FrameStep::SEARCH:
                step = search_sync(s);
                break;
            case FrameStep::LENGTH:
                step = read_length<Sink>(s);
                break;
            case FrameStep::BODY:
                step = read_body<Sink>(s);
                break;
            case FrameStep::TAIL:
                step = read_tail<Sink>(s);
                break;
            case FrameStep::NEXT:
                // Every pass ends with the epoch limit, a pass that only dropped a byte too.
                step = Sink::epochs() >= EPOCH_LIMIT ? FrameStep::STOP : FrameStep::SEARCH;
                break;
            case FrameStep::END:
                // The log was cut inside the last frame start whose body ran past its end,
                // unless a whole frame was found inside that body.
                if constexpr (Sink::REPORTS) {
                    if (s.short_body_start != 0 && !s.body_after_short) {
                        std::printf(SHORT_PAYLOAD_FORMAT,
                                    static_cast<unsigned long>(s.short_body_start));
                    }
                }
                step = FrameStep::STOP;
                break;
            case FrameStep::STOP:
                break;
        }
    }
    if (read_p != nullptr) {
        *read_p = s.reader.read_total;
    }
    return s.count;
}

}  // namespace

U32 parsing_raw_file_and_put_obs_nav_record(std::FILE* fp_raw) {
    // After a first pass the conversion reads the bytes that pass read and no more: a log still
    // being written would otherwise hand it frames, and signals, that the header does not list.
    std::uint64_t extent = NO_READ_LIMIT;
    if (Signal_scan_has_extent() != 0) {
        extent = Signal_scan_extent();
    }
    const FrameCounters count = run_framing<ConversionSink>(fp_raw, extent);
    // The epoch still being assembled belongs to the records.
    Decode_finish();
    // The statistics start on a line of their own, not after the progress line.
    progress_end();
    print_statistics(count);
    return count.iteration;
}

// Out of line: it runs once, and inlined into the run sequence it only enlarges it.
[[gnu::noinline]] S16 first_pass_over_raw_file(std::FILE* fp_raw) {
    const off_t start = fp_raw != nullptr ? ftello(fp_raw) : -1;
    if (start < 0 || fseeko(fp_raw, start, SEEK_SET) != 0) {
        return 0;
    }
    // The first pass takes as long as the conversion: it shows the same progress line.
    progress_begin_stream(fp_raw);
    std::uint64_t read = 0;
    run_framing<SignalScanSink>(fp_raw, NO_READ_LIMIT, &read);
    progress_end();
    // A read error shows again in the conversion, which reports it: that conversion reads on.
    if (std::ferror(fp_raw) == 0) {
        Signal_scan_set_extent(read);
    }
    std::clearerr(fp_raw);
    return fseeko(fp_raw, start, SEEK_SET) == 0 ? S16{1} : S16{0};
}
