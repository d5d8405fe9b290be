// Framing of the raw log, part of the main unit: the frame search, length and checksum, tail,
// and the parse statistics.
//
// Frame layout: A0 A1, big-endian payload length N, N payload bytes, XOR checksum, 0D 0A.
#include <cstddef>
#include <cstdio>

#include "decode_binmsg.h"
#include "main.h"
#include "main_block_reader.h"
#include "main_internal.h"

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

// The working state of one parse.
struct FrameScan {
    BlockReader reader;
    int pl_len = 0;            // payload length of the current frame
    bool checksum_ok = false;  // whether the current frame passed its checksum
    FrameCounters count;
};

// The framing loop is a small state machine: each step takes what it needs from the log and
// names the step that follows. NEXT ends a pass (a byte scanned, or a frame read or abandoned).
//
// A frame start that does not end in a good frame is searched again, so that a damaged length
// cannot swallow the frames behind it: an oversized length, and a checksum failure without its
// tail (the length itself is then the likely fault), send the search back to the byte after the
// start's A0 A1; a frame that passed its checksum but lacks its tail sends it back to where the
// tail should have been.
enum class FrameStep { SEARCH, LENGTH, BODY, TAIL, NEXT, STOP };

// The size of a frame after its sync bytes, up to and with its tail.
std::size_t frame_after_sync(int pl_len) {
    return 2 + static_cast<std::size_t>(pl_len) + 1 + 2;
}

// One byte of the search for A0 A1.
FrameStep search_sync(FrameScan& s) {
    const U08* byte = take_bytes(s.reader, 1);
    if (byte == nullptr) {
        return FrameStep::STOP;
    }
    if (*byte != SYNC_1) {
        return FrameStep::NEXT;
    }
    const U08* second = take_bytes(s.reader, 1);
    if (second == nullptr) {
        return FrameStep::STOP;
    }
    if (*second != SYNC_2) {
        // It may itself be the first sync byte of the next frame.
        give_back(s.reader, 1);
        return FrameStep::NEXT;
    }
    ++s.count.iteration;
    return FrameStep::LENGTH;
}

FrameStep read_length(FrameScan& s) {
    // A log that ends inside the length field ends like one cut inside its payload.
    const U08* len = take_bytes(s.reader, 2);
    if (len == nullptr) {
        std::printf(SHORT_PAYLOAD_FORMAT, static_cast<unsigned long>(s.count.iteration));
        return FrameStep::STOP;
    }
    s.pl_len = len[0] * 256 + len[1];
    if (s.pl_len + 1 > PAYLOAD_BUF_SIZE) {
        // A false or damaged frame start: its length bytes are searched like any others.
        std::printf(OVERSIZE_FORMAT, s.pl_len, PAYLOAD_BUF_SIZE);
        give_back(s.reader, 2);
        return FrameStep::NEXT;
    }
    return FrameStep::BODY;
}

// Payload and checksum; a frame whose checksum matches is dispatched before its tail is read.
FrameStep read_body(FrameScan& s) {
    const int pl_len = s.pl_len;
    const U08* const payload = take_bytes(s.reader, static_cast<std::size_t>(pl_len) + 1);
    if (payload == nullptr) {
        std::printf(SHORT_PAYLOAD_FORMAT, static_cast<unsigned long>(s.count.iteration));
        return FrameStep::STOP;
    }
    const U08 msg_id = payload[0];
    s.checksum_ok = calculate_checksum(payload, pl_len) == payload[pl_len];
    if (s.checksum_ok) {
        Decode_binary_message_process(msg_id, payload, static_cast<U16>(pl_len));
    } else {
        std::printf(CHECKSUM_ERROR_FORMAT, static_cast<unsigned>(msg_id), pl_len);
        ++s.count.checksum_error;
    }
    return FrameStep::TAIL;
}

FrameStep read_tail(FrameScan& s) {
    const U08* tail = take_bytes(s.reader, 2);
    if (tail == nullptr) {
        std::puts(SHORT_TAIL_TEXT);
        return FrameStep::STOP;
    }
    if (tail[0] == TAIL_1 && tail[1] == TAIL_2) {
        // A checksum failure with its tail in place is a damaged payload: the frame is skipped.
        ++s.count.succeed;
        return FrameStep::NEXT;
    }
    ++s.count.tail_mismatch;
    give_back(s.reader, s.checksum_ok ? 2 : frame_after_sync(s.pl_len));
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

}  // namespace

U08 calculate_checksum(const U08* buf, int len) {
    U08 chksum = 0;
    for (int i = 0; i < len; ++i) {
        chksum ^= buf[i];
    }
    return chksum;
}

void parsing_raw_file_and_put_obs_nav_record(std::FILE* fp_raw) {
    FrameScan s{block_reader_open(fp_raw), 0, false, {}};
    FrameStep step = FrameStep::SEARCH;
    while (step != FrameStep::STOP) {
        switch (step) {
            case FrameStep::SEARCH:
                step = search_sync(s);
                break;
            case FrameStep::LENGTH:
                step = read_length(s);
                break;
            case FrameStep::BODY:
                step = read_body(s);
                break;
            case FrameStep::TAIL:
                step = read_tail(s);
                break;
            case FrameStep::NEXT:
                // Every pass ends with the epoch limit, a pass that only dropped a byte too.
                step = Decode_get_number_of_epoch() >= EPOCH_LIMIT ? FrameStep::STOP
                                                                   : FrameStep::SEARCH;
                break;
            case FrameStep::STOP:
                break;
        }
    }

    // An epoch that all-signals mode still holds belongs to the records.
    Decode_finish();
    // The statistics start on a line of their own, not after the progress line.
    progress_end();
    print_statistics(s.count);
}
