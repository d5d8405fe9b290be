// Streaming writer of the receiver's framed binary messages (0xA0 0xA1, big-endian length,
// payload, XOR checksum, 0x0D 0x0A) with one message writer per message id 0xDC..0xE5.
//
// Frames are assembled in place in one large buffer and handed to the sink (a FILE* or a byte
// vector) only when the buffer is full or on flush(), so writing gigabytes costs little more
// than the memory bandwidth: no allocation per frame, no intermediate payload copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "data_type.h"

namespace synth {

class FrameWriter {
  public:
    static constexpr std::size_t DEFAULT_BUFFER_BYTES = std::size_t{4} << 20;
    static constexpr std::size_t MAX_PAYLOAD = 65535;

    // Writes to an open binary stream; the stream stays owned by the caller.
    explicit FrameWriter(std::FILE* out, std::size_t buffer_bytes = DEFAULT_BUFFER_BYTES);
    // Appends to a byte vector (tests, in-memory logs).
    explicit FrameWriter(std::vector<U08>* out, std::size_t buffer_bytes = DEFAULT_BUFFER_BYTES);
    ~FrameWriter();  // flushes
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Reserves a frame of exactly payload_len payload bytes (at most MAX_PAYLOAD) and returns
    // where the payload goes; end_frame() then adds checksum and tail. One frame at a time.
    U08* begin_frame(std::size_t payload_len);
    void end_frame();

    // A whole frame from a finished payload.
    void frame(const U08* payload, std::size_t len);
    // Bytes that are not a frame (noise between frames, damaged frames).
    void raw(const U08* bytes, std::size_t n);

    // Hands everything buffered to the sink. False once any write to the sink failed.
    bool flush();
    bool ok() const { return ok_; }
    // Bytes accepted so far (buffered or written).
    std::uint64_t bytes_total() const { return total_; }

  private:
    void make_room(std::size_t n);

    std::FILE* file_ = nullptr;
    std::vector<U08>* vec_ = nullptr;
    std::vector<U08> buf_;
    std::size_t used_ = 0;
    std::size_t frame_start_ = 0;
    std::size_t frame_len_ = 0;
    std::uint64_t total_ = 0;
    bool ok_ = true;
};

// 0xDD record: one satellite, receiver's combined satellite numbering.
struct RawMeasRecord {
    U08 svid = 0;
    U08 cn0 = 0;
    D64 pr = 0;
    D64 carrier_cycle = 0;
    F32 doppler_in_hz = 0;
    U08 indicator = 0;  // bit 3: loss of lock
};

// 0xE5 head and record: one satellite and signal.
struct ExtMeasHead {
    U08 version = 1;
    U08 iod = 0;
    U16 wn = 0;
    U32 tow_ms = 0;
    U16 period_ms = 1000;
    U08 meas_indicator = 0;
};
struct ExtMeasRecord {
    U08 gnss_code = 0;    // 0 GPS, 1 SBAS, 2 GLONASS, 3 Galileo, 4 QZSS, 5 BeiDou
    U08 signal_code = 0;  // e.g. BeiDou 0 B1I, 4 B2I
    U08 svid = 0;         // constellation's own number (QZSS 193..202)
    S08 k_num = 0;        // GLONASS frequency number -7..8
    U08 lock_time_indicator = 0;
    U08 cn0 = 0;
    D64 pr = 0;
    D64 carrier_cycle = 0;
    F32 doppler_in_hz = 0;
    U08 pr_std = 0;
    U08 carrier_cycle_std = 0;
    U08 doppler_std = 0;
    U16 ch_indicator = 0;  // bit 3: loss of lock
    U16 reserved2 = 0;
};

// 0xDE record.
struct SvChStatusRecord {
    U08 channel = 0;
    U08 svid = 0;  // combined numbering
    U08 sv_status = 0;
    U08 ura_index = 0;
    S08 cn0 = 0;
    S16 elevation = 0;  // degrees
    S16 azimuth = 0;    // degrees
    U08 ch_status = 0;
};

// 0xDF body.
struct RcvrNavState {
    U08 iod = 0;
    U08 fix_mode = 3;
    U16 wn = 0;
    D64 tow = 0;
    D64 px = 0, py = 0, pz = 0;
    F32 vx = 0, vy = 0, vz = 0;
    D64 clock_bias = 0;
    F32 clock_drift = 0;
    F32 dops[5] = {0, 0, 0, 0, 0};
};

void write_meas_time(FrameWriter& w, U08 iod, U16 wn, S32 tow_ms, U16 period_ms);           // 0xDC
void write_raw_meas(FrameWriter& w, U08 iod, const RawMeasRecord* records, std::size_t n);  // 0xDD
void write_sv_ch_status(FrameWriter& w, U08 iod, const SvChStatusRecord* records,
                        std::size_t n);                            // 0xDE
void write_rcvr_nav_state(FrameWriter& w, const RcvrNavState& s);  // 0xDF
// Navigation words in the 30-bit layout (first transmitted bit at U32 bit 29).
void write_gps_subframe(FrameWriter& w, U08 prn, U08 sfid, const U32* words);  // 0xE0, 10 words
// GLONASS string in three elements (string bits 80..65, 64..33, 32..9 at bits 31..8).
void write_glonass_string(FrameWriter& w, U08 slot, U08 strid, const U32* words);  // 0xE1
// BeiDou: n_words information words (10 for D1; 5 or 10 for D2, missing words sent as 0).
void write_bd_d1_subframe(FrameWriter& w, U08 prn, U08 sfid, const U32* words);  // 0xE2
void write_bd_d2_subframe(FrameWriter& w, U08 prn, U08 sfid, const U32* words,
                          std::size_t n_words);                         // 0xE3
void write_message_e4(FrameWriter& w, const U08* body, std::size_t n);  // 0xE4, opaque body
void write_ext_meas(FrameWriter& w, const ExtMeasHead& head, const ExtMeasRecord* records,
                    std::size_t n);  // 0xE5

// Payload sizes, for callers that size buffers or count bytes.
constexpr std::size_t raw_meas_payload_len(std::size_t n) {
    return 3 + 23 * n;
}
constexpr std::size_t ext_meas_payload_len(std::size_t n) {
    return 14 + 31 * n;
}
constexpr std::size_t sv_ch_status_payload_len(std::size_t n) {
    return 3 + 10 * n;
}
constexpr std::size_t FRAME_OVERHEAD = 7;  // sync 2, length 2, checksum 1, tail 2

}  // namespace synth
