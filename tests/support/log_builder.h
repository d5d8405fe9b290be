// Builds raw receiver logs for tests: payloads with big-endian fields, framed messages (sync,
// length, payload, checksum, tail) and deliberately damaged frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data_type.h"

namespace vtx_test {

using Bytes = std::vector<U08>;

// A message payload assembled field by field, big-endian.
class Payload {
  public:
    Payload() = default;
    explicit Payload(U08 msg_id) { u8(msg_id); }
    Payload& u8(U08 v);
    Payload& s8(S08 v) { return u8(static_cast<U08>(v)); }
    Payload& u16(U16 v);
    Payload& s16(S16 v) { return u16(static_cast<U16>(v)); }
    Payload& u24(U32 v);
    Payload& u32(U32 v);
    Payload& s32(S32 v) { return u32(static_cast<U32>(v)); }
    Payload& f32(F32 v);
    Payload& f64(D64 v);
    Payload& bytes(const Bytes& b);
    Payload& zeros(std::size_t n);
    const Bytes& data() const { return data_; }
    operator const Bytes&() const { return data_; }  // NOLINT: a payload is its bytes

  private:
    Bytes data_;
};

// How a frame is to be damaged.
struct FrameFaults {
    bool bad_checksum = false;  // checksum byte inverted
    bool bad_tail = false;      // tail 0x0D 0x0B instead of 0x0D 0x0A
    bool no_tail = false;       // tail bytes left out
    int length_override = -1;   // value written into the length field instead of N
};

U08 xor_checksum(const Bytes& payload);

// A log: frames and noise in order.
class LogBuilder {
  public:
    LogBuilder& frame(const Bytes& payload, const FrameFaults& faults = {});
    LogBuilder& noise(const Bytes& bytes);
    // Cuts the log to its first n bytes (n may be negative: counts from the end).
    LogBuilder& truncate(long n);
    const Bytes& data() const { return data_; }
    std::size_t size() const { return data_.size(); }
    void write(const std::string& path) const;

  private:
    Bytes data_;
};

// Message payloads. Measurement and navigation words in the layouts the receiver sends.
struct DdRecord {
    U08 svid;  // combined numbering
    U08 cn0;
    D64 pr;
    D64 carrier_cycle;
    F32 doppler_in_hz;
    U08 indicator;
};
Bytes msg_dc(U08 iod, U16 wn, S32 tow_ms, U16 period_ms);
Bytes msg_dd(U08 iod, const std::vector<DdRecord>& records, int nsv_override = -1);

struct E5Record {
    U08 gnss_code;    // low four bits of byte 0
    U08 signal_code;  // high four bits of byte 0
    U08 svid;
    S16 k_num;  // GLONASS frequency number, -7..8
    U08 lock_time_indicator;
    U08 cn0;
    D64 pr;
    D64 carrier_cycle;
    F32 doppler_in_hz;
    U08 pr_std;
    U08 carrier_cycle_std;
    U08 doppler_std;
    U16 ch_indicator;
};
Bytes msg_e5(U08 version, U08 iod, U16 wn, U32 tow_ms, U16 period_ms, U08 meas_indicator,
             const std::vector<E5Record>& records, int nmeas_override = -1);
Bytes msg_de(U08 iod, U08 nsv_records, int nsv_override = -1);
Bytes msg_df(U08 nv_state, D64 px, D64 py, D64 pz);
// words: the ten 30-bit words (data bits 1..24 at U32 bits 29..6); only the 24 data bits go out.
Bytes msg_e0(U08 prn, U08 sfid, const U32* words);
// words: the three GLONASS string elements (string bits 80..65, 64..33, 32..9 in bits 31..8).
Bytes msg_e1(U08 slot_plus_64, U08 strid, const U32* words);
// words: ten (D1) or five (D2) BeiDou words in the 30-bit layout; the information bits are
// packed into one continuous bit string as the receiver sends it.
Bytes msg_e2(U08 sat_byte, U08 sfid, const U32* words);
Bytes msg_e3(U08 sat_byte, U08 sfid, const U32* words);

}  // namespace vtx_test
