/*
 * Serialises receiver messages into byte vectors and strings them together as a binary log, whole
 * or deliberately damaged. Each message function starts a Payload with its id and appends fields
 * through chained calls; the numeric writers all reduce to single bytes, high byte first. The
 * result goes to LogBuilder::frame, which adds the framing around it. Frames, noise and truncation
 * act on one shared vector, so the order of calls is the order of the log, and a cut affects only
 * what was added before it.
 */
#include "log_builder.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace vtx_test {

Payload& Payload::u8(U08 v) {
    data_.push_back(v);
    return *this;
}
Payload& Payload::u16(U16 v) {
    u8(static_cast<U08>(v >> 8));
    return u8(static_cast<U08>(v));
}
// The top eight bits of v are dropped: 0x12345678 goes out as 34 56 78.
Payload& Payload::u24(U32 v) {
    u8(static_cast<U08>(v >> 16));
    return u16(static_cast<U16>(v));
}
Payload& Payload::u32(U32 v) {
    u16(static_cast<U16>(v >> 16));
    return u16(static_cast<U16>(v));
}
// memcpy takes the bit pattern without breaking the aliasing rules, so 1.5F goes out as 3F C0 00
// 00.
Payload& Payload::f32(F32 v) {
    U32 u;
    std::memcpy(&u, &v, sizeof u);
    return u32(u);
}
Payload& Payload::f64(D64 v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    u32(static_cast<U32>(u >> 32));
    return u32(static_cast<U32>(u));
}
Payload& Payload::bytes(const Bytes& b) {
    data_.insert(data_.end(), b.begin(), b.end());
    return *this;
}
Payload& Payload::zeros(std::size_t n) {
    data_.insert(data_.end(), n, 0);
    return *this;
}

U08 xor_checksum(const Bytes& payload) {
    U08 c = 0;
    for (U08 b : payload) {
        c ^= b;
    }
    return c;
}

// A length override changes only the length field; the payload and its checksum stay those of the
// real bytes. Any negative override means the true size, so 0 can be forced.
LogBuilder& LogBuilder::frame(const Bytes& payload, const FrameFaults& faults) {
    const std::size_t n = faults.length_override >= 0
                              ? static_cast<std::size_t>(faults.length_override)
                              : payload.size();
    data_.push_back(0xA0);
    data_.push_back(0xA1);
    data_.push_back(static_cast<U08>(n >> 8));
    data_.push_back(static_cast<U08>(n));
    data_.insert(data_.end(), payload.begin(), payload.end());
    U08 cks = xor_checksum(payload);
    if (faults.bad_checksum) {
        cks = static_cast<U08>(~cks);
    }
    data_.push_back(cks);
    // no_tail takes precedence over bad_tail.
    if (!faults.no_tail) {
        data_.push_back(0x0D);
        data_.push_back(faults.bad_tail ? 0x0B : 0x0A);
    }
    return *this;
}

LogBuilder& LogBuilder::noise(const Bytes& bytes) {
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return *this;
}

// With 100 bytes, -3 keeps 97 and 0 empties the log, while 200 or -150 leaves it unchanged, so a
// cut never lengthens it.
LogBuilder& LogBuilder::truncate(long n) {
    const long size = static_cast<long>(data_.size());
    const long keep = n >= 0 ? n : size + n;
    if (keep >= 0 && keep < size) {
        data_.resize(static_cast<std::size_t>(keep));
    }
    return *this;
}

void LogBuilder::write(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
    out.write(reinterpret_cast<const char*>(data_.data()), static_cast<long>(data_.size()));
}

Bytes msg_dc(U08 iod, U16 wn, S32 tow_ms, U16 period_ms) {
    return Payload(0xDC).u8(iod).u16(wn).s32(tow_ms).u16(period_ms);
}

// The override lets the count byte disagree with the records, which are all written regardless.
Bytes msg_dd(U08 iod, const std::vector<DdRecord>& records, int nsv_override) {
    Payload p(0xDD);
    p.u8(iod).u8(
        static_cast<U08>(nsv_override >= 0 ? nsv_override : static_cast<int>(records.size())));
    for (const DdRecord& r : records) {
        p.u8(r.svid).u8(r.cn0).f64(r.pr).f64(r.carrier_cycle).f32(r.doppler_in_hz).u8(r.indicator);
    }
    return p;
}

Bytes msg_e5(U08 version, U08 iod, U16 wn, U32 tow_ms, U16 period_ms, U08 meas_indicator,
             const std::vector<E5Record>& records, int nmeas_override) {
    Payload p(0xE5);
    p.u8(version).u8(iod).u16(wn).u32(tow_ms).u16(period_ms).u8(meas_indicator).u8(0);
    p.u8(static_cast<U08>(nmeas_override >= 0 ? nmeas_override : static_cast<int>(records.size())));
    for (const E5Record& r : records) {
        p.u8(static_cast<U08>((r.signal_code << 4) | (r.gnss_code & 0x0F)));
        p.u8(r.svid);
        // Adding 7 maps -7..8 onto 0..15 to fit the low four bits: lock time 2 with k_num -4 gives
        // 0x23.
        p.u8(static_cast<U08>((r.lock_time_indicator << 4) | ((r.k_num + 7) & 0x0F)));
        p.u8(r.cn0).f64(r.pr).f64(r.carrier_cycle).f32(r.doppler_in_hz);
        p.u8(r.pr_std).u8(r.carrier_cycle_std).u8(r.doppler_std).u16(r.ch_indicator).u16(0);
    }
    return p;
}

Bytes msg_de(U08 iod, U08 nsv_records, int nsv_override) {
    Payload p(0xDE);
    p.u8(iod).u8(static_cast<U08>(nsv_override >= 0 ? nsv_override : nsv_records));
    for (U08 k = 0; k < nsv_records; ++k) {
        p.u8(k).u8(static_cast<U08>(k + 1)).u8(7).u8(3).s8(40).s16(45).s16(120).u8(1);
    }
    return p;
}

Bytes msg_df(U08 nv_state, D64 px, D64 py, D64 pz) {
    Payload p(0xDF);
    p.u8(0).u8(nv_state).u16(2400).f64(345600.0).f64(px).f64(py).f64(pz);
    p.f32(0.0F).f32(0.0F).f32(0.0F).f64(0.0).f32(0.0F);
    for (int k = 0; k < 5; ++k) {
        p.f32(1.5F);
    }
    return p;
}

// Reads ten words; the shift drops the six low bits and the mask the two top ones, so 0x22C00000
// goes out as 8B 00 00.
Bytes msg_e0(U08 prn, U08 sfid, const U32* words) {
    Payload p(0xE0);
    p.u8(prn).u8(sfid);
    for (int i = 0; i < 10; ++i) {
        p.u24((words[i] >> 6) & 0xFFFFFFU);
    }
    return p;
}

// Sends 16 + 32 + 24 bits, nine bytes in all; the low byte of the third word is left out.
Bytes msg_e1(U08 slot_plus_64, U08 strid, const U32* words) {
    Payload p(0xE1);
    p.u8(slot_plus_64).u8(strid).u16(static_cast<U16>(words[0])).u32(words[1]).u24(words[2] >> 8);
    return p;
}

namespace {

// Packs the information bits of BeiDou words (26 of word 1, 22 of each later word, most
// significant first) into one continuous big-endian bit string.
Bytes pack_bd2_words(const U32* words, int nwords, std::size_t nbytes) {
    Bytes out(nbytes, 0);
    std::size_t bit = 0;
    for (int w = 0; w < nwords; ++w) {
        const int nbits = w == 0 ? 26 : 22;
        for (int k = 0; k < nbits; ++k) {
            // Bit 29 goes first; reading stops at bit 4 in the first word and bit 8 in later ones,
            // leaving out the low bits.
            const U32 v = (words[w] >> (29 - k)) & 1U;
            if (bit / 8 < nbytes && v != 0U) {
                out[bit / 8] = static_cast<U08>(out[bit / 8] | (0x80 >> (bit % 8)));
            }
            // Advances for zero bits too, keeping positions aligned: the second word starts at bit
            // 26, byte 3 mask 0x20.
            ++bit;
        }
    }
    return out;
}

}  // namespace

Bytes msg_e2(U08 sat_byte, U08 sfid, const U32* words) {
    return Payload(0xE2).u8(sat_byte).u8(sfid).bytes(pack_bd2_words(words, 10, 28));
}

// Five words give 26 + 4 * 22 = 114 bits; the rest of the 28 bytes stays zero, so the length
// equals that of msg_e2, whose 224 bits fill them exactly.
Bytes msg_e3(U08 sat_byte, U08 sfid, const U32* words) {
    return Payload(0xE3).u8(sat_byte).u8(sfid).bytes(pack_bd2_words(words, 5, 28));
}

}  // namespace vtx_test
