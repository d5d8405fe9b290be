// First pass over the raw log in all-signals mode: the signals present per constellation, read
// from the heads of the extended measurement records. The rules of the conversion apply as they
// will in the real pass: the first accepted measurement message fixes the measurement kind
// (a log of 0xDD measurements gives no extended record), a frame shorter than its message's
// minimum is dropped, and the epoch limit ends the pass where it ends the conversion.
#include "signal_scan.h"

#include <sys/types.h>

#include <array>
#include <cstring>

#include "const.h"
#include "decode_binmsg_internal.h"
#include "obs.h"

namespace {

constexpr U08 MSG_ID_MEAS_TIME = 0xDC;
constexpr U08 MSG_ID_RAW_MEAS = 0xDD;
constexpr U08 MSG_ID_EXTENDED_MEAS = 0xE5;

// Frame layout: A0 A1, big-endian payload length N, N payload bytes, XOR checksum, 0D 0A. The
// payload buffer holds a payload and its checksum; longer frames are false starts.
constexpr U08 SYNC_1 = 0xA0;
constexpr U08 SYNC_2 = 0xA1;
constexpr std::size_t PAYLOAD_BUF_SIZE = 2000;
// The conversion stops after this many measurement time messages; so does the first pass.
constexpr S32 EPOCH_LIMIT = 5184000;
constexpr std::size_t READ_BLOCK_SIZE = std::size_t{1} << 17;

struct ScanState {
    S16 meas_type;
    S32 epochs;
    std::array<U08, GNSS_NTYPE> present;
};
ScanState Scan{};

std::array<U08, READ_BLOCK_SIZE> Scan_block;

// The log read block by block; a read error ends it like its end does.
class ScanReader {
  public:
    explicit ScanReader(std::FILE* fp) : fp_(fp) {}
    bool byte(U08& b) { return bytes(&b, 1); }
    // Copies the next n bytes into dst; false when the log ends first.
    bool bytes(U08* dst, std::size_t n) {
        std::size_t got = 0;
        while (got < n) {
            if (pos_ == end_) {
                pos_ = 0;
                end_ = std::fread(Scan_block.data(), 1, Scan_block.size(), fp_);
                if (end_ == 0) {
                    return false;
                }
            }
            const std::size_t take = n - got < end_ - pos_ ? n - got : end_ - pos_;
            std::memcpy(dst + got, Scan_block.data() + pos_, take);
            pos_ += take;
            got += take;
        }
        return true;
    }
    // The next n bytes where they lie in the current block, or else copied into spare (room for
    // n); null when the log ends first.
    const U08* peek(U08* spare, std::size_t n) {
        if (end_ - pos_ >= n) {
            const U08* p = Scan_block.data() + pos_;
            pos_ += n;
            return p;
        }
        return bytes(spare, n) ? spare : nullptr;
    }

  private:
    std::FILE* fp_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

U08 xor_of(const U08* buf, std::size_t len) {
    U08 x = 0;
    for (std::size_t i = 0; i < len; ++i) {
        x ^= buf[i];
    }
    return x;
}

// The frames the conversion dispatches, found by its rules: a byte that followed 0xA0 without
// being 0xA1 may start the next frame; a length too large for the payload buffer is a false
// start whose bytes are searched again; a checksum error drops the frame; the tail is consumed
// whatever it is; the log may end anywhere.
void scan_frames(std::FILE* fp) {
    ScanReader in(fp);
    std::array<U08, PAYLOAD_BUF_SIZE> buf{};
    bool has_pending = false;
    U08 pending = 0;
    while (Scan.epochs < EPOCH_LIMIT) {
        U08 byte = 0;
        if (has_pending) {
            byte = pending;
            has_pending = false;
        } else if (!in.byte(byte)) {
            return;
        }
        if (byte != SYNC_1) {
            continue;
        }
        U08 second = 0;
        if (!in.byte(second)) {
            return;
        }
        if (second != SYNC_2) {
            pending = second;
            has_pending = true;
            continue;
        }
        std::array<U08, 2> two{};
        if (!in.bytes(two.data(), 2)) {
            return;
        }
        const std::size_t len = std::size_t{two[0]} * 256 + two[1];
        if (len + 1 > PAYLOAD_BUF_SIZE) {
            continue;
        }
        const U08* const frame = in.peek(buf.data(), len + 1);
        if (frame == nullptr) {
            return;
        }
        if (xor_of(frame, len) == frame[len]) {
            Signal_scan_frame(frame, static_cast<U16>(len));
        }
        if (!in.bytes(two.data(), 2)) {
            return;
        }
    }
}

}  // namespace

S16 Signal_scan_log(std::FILE* fp_raw) {
    const off_t start = fp_raw != nullptr ? ftello(fp_raw) : -1;
    if (start < 0 || fseeko(fp_raw, start, SEEK_SET) != 0) {
        return 0;
    }
    scan_frames(fp_raw);
    // A read error shows again in the conversion, which reports it.
    std::clearerr(fp_raw);
    return fseeko(fp_raw, start, SEEK_SET) == 0 ? S16{1} : S16{0};
}

void Signal_scan_frame(const U08* buf, U16 len) {
    if (len == 0) {
        return;
    }
    switch (buf[0]) {
        case MSG_ID_MEAS_TIME:
            if (len >= MSG_DC_MIN_LEN) {
                ++Scan.epochs;
            }
            return;
        case MSG_ID_RAW_MEAS:
            if (len >= MSG_DD_MIN_LEN && Scan.meas_type == OBS_TYPE_NONE) {
                Scan.meas_type = OBS_TYPE_ORIGINAL;
            }
            return;
        case MSG_ID_EXTENDED_MEAS:
            break;
        default:
            return;
    }
    if (len < MSG_E5_MIN_LEN) {
        return;
    }
    if (Scan.meas_type == OBS_TYPE_NONE) {
        Scan.meas_type = OBS_TYPE_EXTENDED;
    }
    if (Scan.meas_type != OBS_TYPE_EXTENDED) {
        return;
    }
    std::array<E5_RECORD_HEAD_T, E5_MAX_RECORDS> heads{};
    const std::size_t n = extended_meas_record_heads(buf, len, heads);
    for (std::size_t k = 0; k < n; ++k) {
        const E5_RECORD_HEAD_T& h = heads[k];
        if (Obs_keeps_signal(h.gnss_type, h.svid, h.signal_type) != 0) {
            Scan.present[static_cast<std::size_t>(h.gnss_type)] |=
                static_cast<U08>(1U << h.signal_type);
        }
    }
}

S16 Signal_scan_meas_type() {
    return Scan.meas_type;
}

U08 Signal_scan_present(S16 gnss_type) {
    return gnss_type >= 0 && gnss_type < GNSS_NTYPE
               ? Scan.present[static_cast<std::size_t>(gnss_type)]
               : U08{0};
}

S32 Signal_scan_number_of_epoch() {
    return Scan.epochs;
}

void Signal_scan_reset() {
    Scan = ScanState{};
}
