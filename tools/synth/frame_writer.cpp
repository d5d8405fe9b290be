/*
 * Serialises receiver messages into checksummed frames inside one buffer that is drained to a file
 * or a vector. A message writer asks begin_frame for the exact payload size, fills the space
 * through the put_ helpers, which hand back the advanced pointer, and closes with end_frame. The
 * bytes count as used only from end_frame on, so begin and end must pair up with no other frame or
 * raw call between them. Draining happens when make_room finds too little space, on flush and in
 * the destructor.
 */
#include "frame_writer.h"

#include <algorithm>
#include <cstring>

namespace synth {
namespace {

constexpr U08 SYNC1 = 0xA0;
constexpr U08 SYNC2 = 0xA1;
constexpr U08 TAIL1 = 0x0D;
constexpr U08 TAIL2 = 0x0A;

// The put_ helpers do no bounds check, so the length given to begin_frame must equal the sum of
// the puts that follow it.
inline U08* put_u8(U08* p, U08 v) {
    *p = v;
    return p + 1;
}
// Shifting the bytes out, high one first, gives big-endian output whatever the host's byte order.
inline U08* put_u16(U08* p, U16 v) {
    p[0] = static_cast<U08>(v >> 8);
    p[1] = static_cast<U08>(v);
    return p + 2;
}
inline U08* put_u24(U08* p, U32 v) {
    p[0] = static_cast<U08>(v >> 16);
    p[1] = static_cast<U08>(v >> 8);
    p[2] = static_cast<U08>(v);
    return p + 3;
}
inline U08* put_u32(U08* p, U32 v) {
    p[0] = static_cast<U08>(v >> 24);
    p[1] = static_cast<U08>(v >> 16);
    p[2] = static_cast<U08>(v >> 8);
    p[3] = static_cast<U08>(v);
    return p + 4;
}
inline U08* put_f32(U08* p, F32 v) {
    U32 u;
    // Copying the bit pattern with memcpy avoids reading a float through an integer pointer, which
    // the aliasing rules forbid.
    std::memcpy(&u, &v, sizeof u);
    return put_u32(p, u);
}
inline U08* put_f64(U08* p, D64 v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    p = put_u32(p, static_cast<U32>(u >> 32));
    return put_u32(p, static_cast<U32>(u));
}

// BeiDou information bits as one continuous big-endian bit string: 26 bits of word 1, then 22
// bits of each further word.
void pack_beidou_words(U08* out, std::size_t out_len, const U32* words, std::size_t n_words) {
    // Fewer than 8 bits are left over from one word to the next, so at most 7 + 26 = 33 bits are
    // pending. Bits already written just move up and are cut off by the cast to U08.
    std::uint64_t acc = 0;
    int acc_bits = 0;
    std::size_t pos = 0;
    // Runs over ten words even when fewer are given: 26 + 9 * 22 = 224 bits, which is exactly 28
    // bytes.
    for (std::size_t i = 0; i < 10; ++i) {
        const U32 w = i < n_words ? words[i] : 0;
        const int nbits = i == 0 ? 26 : 22;
        // Drops the parity bits at the low end of the 30-bit word, 4 in the first word and 8 in
        // the others.
        const U32 info = i == 0 ? (w >> 4) & 0x3FFFFFFu : (w >> 8) & 0x3FFFFFu;
        acc = (acc << nbits) | info;
        acc_bits += nbits;
        while (acc_bits >= 8) {
            acc_bits -= 8;
            if (pos < out_len)
                out[pos++] = static_cast<U08>(acc >> acc_bits);
        }
    }
    while (pos < out_len)
        out[pos++] = 0;
}

}  // namespace

// The buffer holds at least one largest frame, 65535 + 7 bytes, so begin_frame has enough room
// after a flush whatever size was asked for.
FrameWriter::FrameWriter(std::FILE* out, std::size_t buffer_bytes)
    : file_(out), buf_(std::max<std::size_t>(buffer_bytes, MAX_PAYLOAD + FRAME_OVERHEAD)) {}

FrameWriter::FrameWriter(std::vector<U08>* out, std::size_t buffer_bytes)
    : vec_(out), buf_(std::max<std::size_t>(buffer_bytes, MAX_PAYLOAD + FRAME_OVERHEAD)) {}

// The result of this last flush is lost; a caller that must know about write errors calls flush()
// itself beforehand.
FrameWriter::~FrameWriter() {
    flush();
}

bool FrameWriter::flush() {
    if (used_ == 0)
        return ok_;
    if (file_ != nullptr) {
        // A short write clears ok_ for good, as nothing sets it again.
        if (std::fwrite(buf_.data(), 1, used_, file_) != used_)
            ok_ = false;
    } else if (vec_ != nullptr) {
        vec_->insert(vec_->end(), buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(used_));
    }
    // Emptied even after a failed write, since make_room relies on flush to free space. The bytes
    // that failed are dropped but stay in total_.
    used_ = 0;
    return ok_;
}

void FrameWriter::make_room(std::size_t n) {
    if (buf_.size() - used_ < n)
        flush();
}

U08* FrameWriter::begin_frame(std::size_t payload_len) {
    // The length field has 16 bits, so longer payloads are cut; the caller must not write past the
    // cut length.
    payload_len = std::min(payload_len, MAX_PAYLOAD);
    make_room(payload_len + FRAME_OVERHEAD);
    // Taken after make_room, because a flush there moves used_ back to 0.
    U08* p = buf_.data() + used_;
    p[0] = SYNC1;
    p[1] = SYNC2;
    put_u16(p + 2, static_cast<U16>(payload_len));
    // The payload starts after two sync and two length bytes. used_ itself is left alone until
    // end_frame.
    frame_start_ = used_ + 4;
    frame_len_ = payload_len;
    return buf_.data() + frame_start_;
}

void FrameWriter::end_frame() {
    U08* payload = buf_.data() + frame_start_;
    // The checksum covers the payload alone, not the sync or length bytes; an empty payload gives
    // 0.
    U08 cks = 0;
    for (std::size_t i = 0; i < frame_len_; ++i)
        cks ^= payload[i];
    U08* tail = payload + frame_len_;
    tail[0] = cks;
    tail[1] = TAIL1;
    tail[2] = TAIL2;
    used_ = frame_start_ + frame_len_ + 3;
    total_ += frame_len_ + FRAME_OVERHEAD;
}

void FrameWriter::frame(const U08* payload, std::size_t len) {
    U08* p = begin_frame(len);
    std::memcpy(p, payload, std::min(len, MAX_PAYLOAD));
    end_frame();
}

void FrameWriter::raw(const U08* bytes, std::size_t n) {
    while (n > 0) {
        // Guarantees one free byte, so chunk is at least 1 and the loop ends. Input larger than
        // the buffer passes through in several parts.
        make_room(1);
        const std::size_t chunk = std::min(n, buf_.size() - used_);
        std::memcpy(buf_.data() + used_, bytes, chunk);
        used_ += chunk;
        total_ += chunk;
        bytes += chunk;
        n -= chunk;
    }
}

void write_meas_time(FrameWriter& w, U08 iod, U16 wn, S32 tow_ms, U16 period_ms) {
    U08* p = w.begin_frame(10);
    p = put_u8(p, 0xDC);
    p = put_u8(p, iod);
    p = put_u16(p, wn);
    p = put_u32(p, static_cast<U32>(tow_ms));
    put_u16(p, period_ms);
    w.end_frame();
}

void write_raw_meas(FrameWriter& w, U08 iod, const RawMeasRecord* records, std::size_t n) {
    U08* p = w.begin_frame(raw_meas_payload_len(n));
    p = put_u8(p, 0xDD);
    p = put_u8(p, iod);
    // The count is a single byte, so n may be at most 255 to agree with the payload length.
    p = put_u8(p, static_cast<U08>(n));
    for (std::size_t k = 0; k < n; ++k) {
        const RawMeasRecord& r = records[k];
        p = put_u8(p, r.svid);
        p = put_u8(p, r.cn0);
        p = put_f64(p, r.pr);
        p = put_f64(p, r.carrier_cycle);
        p = put_f32(p, r.doppler_in_hz);
        p = put_u8(p, r.indicator);
    }
    w.end_frame();
}

void write_sv_ch_status(FrameWriter& w, U08 iod, const SvChStatusRecord* records, std::size_t n) {
    U08* p = w.begin_frame(sv_ch_status_payload_len(n));
    p = put_u8(p, 0xDE);
    p = put_u8(p, iod);
    p = put_u8(p, static_cast<U08>(n));
    for (std::size_t k = 0; k < n; ++k) {
        const SvChStatusRecord& r = records[k];
        p = put_u8(p, r.channel);
        p = put_u8(p, r.svid);
        p = put_u8(p, r.sv_status);
        p = put_u8(p, r.ura_index);
        p = put_u8(p, static_cast<U08>(r.cn0));
        p = put_u16(p, static_cast<U16>(r.elevation));
        p = put_u16(p, static_cast<U16>(r.azimuth));
        p = put_u8(p, r.ch_status);
    }
    w.end_frame();
}

void write_rcvr_nav_state(FrameWriter& w, const RcvrNavState& s) {
    // 5 bytes up to the week, 8 for tow, 24 for position, 12 for velocity, 12 for the clock and 20
    // for the DOPs make 81.
    U08* p = w.begin_frame(81);
    p = put_u8(p, 0xDF);
    p = put_u8(p, s.iod);
    p = put_u8(p, s.fix_mode);
    p = put_u16(p, s.wn);
    p = put_f64(p, s.tow);
    p = put_f64(p, s.px);
    p = put_f64(p, s.py);
    p = put_f64(p, s.pz);
    p = put_f32(p, s.vx);
    p = put_f32(p, s.vy);
    p = put_f32(p, s.vz);
    p = put_f64(p, s.clock_bias);
    p = put_f32(p, s.clock_drift);
    for (F32 d : s.dops)
        p = put_f32(p, d);
    w.end_frame();
}

void write_gps_subframe(FrameWriter& w, U08 prn, U08 sfid, const U32* words) {
    U08* p = w.begin_frame(33);
    p = put_u8(p, 0xE0);
    p = put_u8(p, prn);
    p = put_u8(p, sfid);
    for (int i = 0; i < 10; ++i)
        p = put_u24(p, (words[i] >> 6) & 0xFFFFFFu);
    w.end_frame();
}

void write_glonass_string(FrameWriter& w, U08 slot, U08 strid, const U32* words) {
    U08* p = w.begin_frame(12);
    p = put_u8(p, 0xE1);
    p = put_u8(p, static_cast<U08>(slot + 64));
    p = put_u8(p, strid);
    p = put_u16(p, static_cast<U16>(words[0]));
    p = put_u32(p, words[1]);
    put_u24(p, words[2] >> 8);
    w.end_frame();
}

void write_bd_d1_subframe(FrameWriter& w, U08 prn, U08 sfid, const U32* words) {
    U08* p = w.begin_frame(31);
    p = put_u8(p, 0xE2);
    // Offset into the combined numbering: PRN 5 becomes 205. The byte has room up to PRN 55.
    p = put_u8(p, static_cast<U08>(prn + 200));
    p = put_u8(p, sfid);
    pack_beidou_words(p, 28, words, 10);
    w.end_frame();
}

void write_bd_d2_subframe(FrameWriter& w, U08 prn, U08 sfid, const U32* words,
                          std::size_t n_words) {
    U08* p = w.begin_frame(31);
    p = put_u8(p, 0xE3);
    p = put_u8(p, static_cast<U08>(prn + 200));
    p = put_u8(p, sfid);
    pack_beidou_words(p, 28, words, std::min<std::size_t>(n_words, 10));
    w.end_frame();
}

void write_message_e4(FrameWriter& w, const U08* body, std::size_t n) {
    U08* p = w.begin_frame(n + 1);
    p = put_u8(p, 0xE4);
    // An empty body may come with a null pointer, which memcpy must not be given even for length
    // 0. The copy limit leaves one byte of the largest payload for the id.
    if (n > 0)
        std::memcpy(p, body, std::min(n, FrameWriter::MAX_PAYLOAD - 1));
    w.end_frame();
}

void write_ext_meas(FrameWriter& w, const ExtMeasHead& head, const ExtMeasRecord* records,
                    std::size_t n) {
    U08* p = w.begin_frame(ext_meas_payload_len(n));
    p = put_u8(p, 0xE5);
    p = put_u8(p, head.version);
    p = put_u8(p, head.iod);
    p = put_u16(p, head.wn);
    p = put_u32(p, head.tow_ms);
    p = put_u16(p, head.period_ms);
    p = put_u8(p, head.meas_indicator);
    p = put_u8(p, 0);  // reserved
    p = put_u8(p, static_cast<U08>(n));
    for (std::size_t k = 0; k < n; ++k) {
        const ExtMeasRecord& r = records[k];
        // Two 4-bit codes share the byte, the system in the low half: BeiDou (5) with signal 4
        // gives 0x45.
        p = put_u8(p, static_cast<U08>((r.gnss_code & 0x0F) | ((r.signal_code & 0x0F) << 4)));
        p = put_u8(p, r.svid);
        // Adding 7 maps frequency numbers -7..8 to 0..15, so -2 with lock indicator 3 gives 0x35.
        p = put_u8(
            p, static_cast<U08>(((r.k_num + 7) & 0x0F) | ((r.lock_time_indicator & 0x0F) << 4)));
        p = put_u8(p, r.cn0);
        p = put_f64(p, r.pr);
        p = put_f64(p, r.carrier_cycle);
        p = put_f32(p, r.doppler_in_hz);
        p = put_u8(p, r.pr_std);
        p = put_u8(p, r.carrier_cycle_std);
        p = put_u8(p, r.doppler_std);
        p = put_u16(p, r.ch_indicator);
        p = put_u16(p, r.reserved2);
    }
    w.end_frame();
}

}  // namespace synth
