// Shared between the files of the decode_binmsg unit only: the message decoders and the
// big-endian readers of payload fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

#include "data_type.h"

// Reverses buf[0..len-1] in place (len 1 to 20).
void byte_reverse_order(U08* buf, int len);

// Payload fields are big-endian; floating-point fields are big-endian IEEE-754.
inline U16 be_u16(const U08* p) {
    return static_cast<U16>((p[0] << 8) | p[1]);
}
inline U32 be_u32(const U08* p) {
    return (static_cast<U32>(p[0]) << 24) | (static_cast<U32>(p[1]) << 16) |
           (static_cast<U32>(p[2]) << 8) | static_cast<U32>(p[3]);
}
inline S16 be_s16(const U08* p) {
    return static_cast<S16>(be_u16(p));
}
inline S32 be_s32(const U08* p) {
    return static_cast<S32>(be_u32(p));
}
inline F32 be_f32(const U08* p) {
    U32 u = be_u32(p);
    F32 f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
inline D64 be_f64(const U08* p) {
    std::uint64_t u = (static_cast<std::uint64_t>(be_u32(p)) << 32) | be_u32(p + 4);
    D64 d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

// Smallest payload of each message id that its decoder may read; shorter frames are dropped
// before dispatch.
constexpr U16 MSG_DC_MIN_LEN = 10;
constexpr U16 MSG_DD_MIN_LEN = 3;
constexpr U16 MSG_DE_MIN_LEN = 3;
constexpr U16 MSG_DF_MIN_LEN = 81;
constexpr U16 MSG_E0_MIN_LEN = 33;
constexpr U16 MSG_E1_MIN_LEN = 12;
constexpr U16 MSG_E2_MIN_LEN = 31;
constexpr U16 MSG_E3_MIN_LEN = 18;
constexpr U16 MSG_E5_MIN_LEN = 14;

// Measurement and status messages (decode_meas.cpp). len is at least the message's minimum.
void extract_meas_time_msg(const U08* buf, U16 len);
void extract_meas_msg(const U08* buf, U16 len);
void extract_extended_meas_msg(const U08* buf, U16 len);
void extract_sv_and_ch_state_msg(const U08* buf, U16 len);
void extract_rcvr_nav_state_msg(const U08* buf, U16 len);

// The epoch an extended measurement message (0xE5) belongs to: issue of data, week and time of
// week as the head gives them.
struct E5_EPOCH_T {
    U08 iod;
    S32 wn;
    U32 tow_ms;
    bool operator==(const E5_EPOCH_T&) const = default;
};
E5_EPOCH_T extended_meas_epoch(const U08* buf);

// The heads of the complete records of an extended measurement message (0xE5), in order, for
// the first pass over the log: constellation and signal as the decoder converts them, the
// satellite number and the record's types byte they come from. Records whose types byte the
// caller has marked in `known` are left out: nearly every record of a log repeats a signal the
// pass has already found. A payload of at most 1999 bytes holds at most 64 records.
struct E5_RECORD_HEAD_T {
    S16 gnss_type;
    U08 signal_type;
    U08 svid;
    U08 types;
};
constexpr std::size_t E5_MAX_RECORDS = 64;
using E5_TYPES_SET_T = std::array<bool, 256>;
std::size_t extended_meas_record_heads(const U08* buf, U16 len, const E5_TYPES_SET_T& known,
                                       std::array<E5_RECORD_HEAD_T, E5_MAX_RECORDS>& heads);

// Navigation data messages (decode_nav.cpp). On a newly completed ephemeris they set
// *enable_put_p = 1, the constellation and the satellite number; otherwise they leave them.
void extract_gps_subframe_msg(const U08* buf, U16 len, S16* enable_put_p, S16* gnss_type_p,
                              S16* svid_p);
void extract_glonass_string_msg(const U08* buf, U16 len, S16* enable_put_p, S16* gnss_type_p,
                                S16* slot_p);
void extract_bd2_d1_subframe_msg(const U08* buf, U16 len, S16* enable_put_p, S16* gnss_type_p,
                                 S16* svid_p);
void extract_bd2_d2_subframe_msg(const U08* buf, U16 len, S16* enable_put_p, S16* gnss_type_p,
                                 S16* svid_p);
