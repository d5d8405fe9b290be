// Decoders of the measurement messages (0xDC measurement time, 0xDD raw measurements, 0xE5
// extended raw measurements) and of the receiver status messages (0xDE satellite and channel
// status, 0xDF receiver navigation state). Payload offsets count from the message id at 0.
#include <array>
#include <cmath>
#include <cstddef>

#include "const.h"
#include "decode_binmsg_internal.h"
#include "obs.h"
#include "rinex.h"
#include "rinex_format.h"
#include "rinex_split.h"
#include "time_convert.h"

namespace {

// 0xDC measurement time.
constexpr std::size_t DC_IOD = 1;     // U08 issue of data
constexpr std::size_t DC_WN = 2;      // U16 GPS week, continuous
constexpr std::size_t DC_TOW = 4;     // S32 time of week, ms
constexpr std::size_t DC_PERIOD = 8;  // U16 measurement period, ms

// 0xDD raw measurements: head, then records of 23 bytes.
constexpr std::size_t DD_IOD = 1;  // U08 issue of data
constexpr std::size_t DD_NSV = 2;  // U08 number of records
constexpr std::size_t DD_HEAD_LEN = 3;
constexpr std::size_t DD_REC_LEN = 23;
constexpr std::size_t DD_REC_SVID = 0;        // U08 combined satellite number
constexpr std::size_t DD_REC_CN0 = 1;         // U08 dB-Hz
constexpr std::size_t DD_REC_PR = 2;          // D64 pseudorange, m
constexpr std::size_t DD_REC_CARRIER = 10;    // D64 carrier phase, cycles
constexpr std::size_t DD_REC_DOPPLER = 18;    // F32 Doppler, Hz
constexpr std::size_t DD_REC_INDICATOR = 22;  // U08 bit 3: loss of lock
constexpr U08 DD_LOSS_OF_LOCK = 0x08;

// 0xE5 extended raw measurements: head, then records of 31 bytes.
constexpr std::size_t E5_VERSION = 1;          // U08
constexpr std::size_t E5_IOD = 2;              // U08 issue of data
constexpr std::size_t E5_WN = 3;               // U16 GPS week, continuous
constexpr std::size_t E5_TOW = 5;              // U32 time of week, ms
constexpr std::size_t E5_PERIOD = 9;           // U16 measurement period, ms
constexpr std::size_t E5_MEAS_INDICATOR = 11;  // U08
constexpr std::size_t E5_NMEAS = 13;           // U08 number of records (12 is reserved)
constexpr std::size_t E5_HEAD_LEN = 14;
constexpr std::size_t E5_REC_LEN = 31;
constexpr std::size_t E5_REC_TYPES = 0;     // bits 0-3 constellation, 4-7 signal
constexpr std::size_t E5_REC_SVID = 1;      // U08 own satellite number
constexpr std::size_t E5_REC_KNUM_LTI = 2;  // bits 0-3 frequency number + 7, 4-7 lock time
constexpr std::size_t E5_REC_CN0 = 3;       // U08 dB-Hz
constexpr std::size_t E5_REC_PR = 4;        // D64 pseudorange, m
constexpr std::size_t E5_REC_CARRIER = 12;  // D64 carrier phase, cycles
constexpr std::size_t E5_REC_DOPPLER = 20;  // F32 Doppler, Hz
// 24, 25, 26: U08 deviations of pseudorange, carrier phase and Doppler, not used (the files
// carry none), nor is the lock time
constexpr std::size_t E5_REC_CH_INDICATOR = 27;  // U16 bit 3: loss of lock
// 29: U16 reserved, not used
constexpr U16 E5_LOSS_OF_LOCK = 0x0008;
constexpr S16 E5_K_NUM_BIAS = 7;

// 0xDE satellite and channel status: head, then records of 10 bytes.
// 1: U08 issue of data, not used
constexpr std::size_t DE_NSV = 2;
constexpr std::size_t DE_HEAD_LEN = 3;
constexpr std::size_t DE_REC_LEN = 10;
constexpr std::size_t DE_REC_SVID = 1;       // U08
constexpr std::size_t DE_REC_SV_STATUS = 2;  // U08
constexpr std::size_t DE_REC_URA = 3;        // U08
constexpr std::size_t DE_REC_CN0 = 4;        // S08
constexpr std::size_t DE_REC_ELV = 5;        // S16
constexpr std::size_t DE_REC_AZM = 7;        // S16
constexpr std::size_t DE_REC_CH_STATUS = 9;  // U08
constexpr std::size_t DE_MAX_RECORDS = 95;

// 0xDF receiver navigation state, 81 bytes. Besides the fields used here it carries the issue
// of data (1), week (3), time of week (5, D64), velocity (37, 41, 45, F32), clock bias (49, D64),
// clock drift (57, F32) and five dilutions of precision (61, F32 each); the files use none.
constexpr std::size_t DF_NV_STATE = 2;  // U08 fix mode
constexpr std::size_t DF_PX = 13;       // D64 ECEF X, m
constexpr std::size_t DF_PY = 21;       // D64 ECEF Y, m
constexpr std::size_t DF_PZ = 29;       // D64 ECEF Z, m
// Fix modes 0 (none), 1 and 2 carry no usable position.
constexpr U08 DF_FIRST_POSITION_FIX = 3;

// The receiver's accumulated carrier phase is folded into [-1e9, 1e9) cycles.
constexpr D64 CARRIER_WRAP_HALF = 1000000000.0;
constexpr D64 CARRIER_WRAP_SPAN = 2000000000.0;

constexpr D64 MS_PER_SECOND = 1000.0;

// Constellation codes of the extended measurement record.
constexpr std::array<S16, 6> E5_GNSS_TYPE = {GNSS_TYPE_GPS, GNSS_TYPE_SBAS, GNSS_TYPE_GLO,
                                             GNSS_TYPE_GAL, GNSS_TYPE_QZSS, GNSS_TYPE_BD2};

// Signal codes of the extended measurement record, per constellation. A code not listed for
// its constellation, and every code of no constellation, reads as signal 0, the first one.
struct SignalCode {
    S16 gnss_type;
    S16 code;
    S16 signal_type;
};
// clang-format off
constexpr std::array<SignalCode, 20> E5_SIGNAL_CODES = {{
    {GNSS_TYPE_GPS,  0, GPS_SIGNAL_TYPE_L1CA},
    {GNSS_TYPE_GPS,  1, GPS_SIGNAL_TYPE_L1C},
    {GNSS_TYPE_GPS,  2, GPS_SIGNAL_TYPE_L2C},
    {GNSS_TYPE_GPS,  4, GPS_SIGNAL_TYPE_L5},
    {GNSS_TYPE_SBAS, 0, SBAS_SIGNAL_TYPE_L1CA},
    {GNSS_TYPE_GLO,  0, GLO_SIGNAL_TYPE_L1},
    {GNSS_TYPE_GLO,  2, GLO_SIGNAL_TYPE_L2},
    {GNSS_TYPE_GLO,  4, GLO_SIGNAL_TYPE_L3},
    {GNSS_TYPE_GAL,  0, GAL_SIGNAL_TYPE_E1},
    {GNSS_TYPE_GAL,  4, GAL_SIGNAL_TYPE_E5A},
    {GNSS_TYPE_GAL,  5, GAL_SIGNAL_TYPE_E5B},
    {GNSS_TYPE_GAL,  6, GAL_SIGNAL_TYPE_E6},
    {GNSS_TYPE_QZSS, 0, QZSS_SIGNAL_TYPE_L1CA},
    {GNSS_TYPE_QZSS, 1, QZSS_SIGNAL_TYPE_L1C},
    {GNSS_TYPE_QZSS, 2, QZSS_SIGNAL_TYPE_L2C},
    {GNSS_TYPE_QZSS, 4, QZSS_SIGNAL_TYPE_L5},
    {GNSS_TYPE_QZSS, 6, QZSS_SIGNAL_TYPE_LEX},
    {GNSS_TYPE_BD2,  0, BD2_SIGNAL_TYPE_B1I},
    {GNSS_TYPE_BD2,  4, BD2_SIGNAL_TYPE_B2I},
    {GNSS_TYPE_BD2,  6, BD2_SIGNAL_TYPE_B3I},
}};
// clang-format on

// Signal of each constellation code (rows, GNSS_TYPE_*) and signal code (columns, 4 bits),
// built from the table above.
constexpr int E5_SIGNAL_CODE_COUNT = 16;
constexpr auto E5_SIGNAL_BY_CODE = [] {
    std::array<std::array<S16, E5_SIGNAL_CODE_COUNT>, GNSS_NTYPE> t{};
    for (const SignalCode& c : E5_SIGNAL_CODES) {
        t[static_cast<std::size_t>(c.gnss_type)][static_cast<std::size_t>(c.code)] = c.signal_type;
    }
    return t;
}();

D64 wrap_carrier_phase(D64 cycles) {
    // Inside the span the fold below gives the value itself (the sum stays below 2e9, the
    // quotient below one); only the rest needs the division. One comparison of the magnitude
    // admits the span but its lowest cycle, which the fold returns unchanged as well.
    if (std::fabs(cycles) <= CARRIER_WRAP_HALF - 1.0) {
        return cycles;
    }
    return cycles -
           std::floor((cycles + CARRIER_WRAP_HALF) / CARRIER_WRAP_SPAN) * CARRIER_WRAP_SPAN;
}

// Complete records present in a payload, at most the count the message claims.
std::size_t records_present(std::size_t claimed, U16 len, std::size_t head_len,
                            std::size_t rec_len) {
    const std::size_t room = len > head_len ? (len - head_len) / rec_len : 0;
    return claimed < room ? claimed : room;
}

// Sets the epoch time and its GPS-time calendar form, common to 0xDC and 0xE5.
void set_epoch_time(U08 iod, U16 wn, D64 tow_sec, U16 period) {
    Obs_set_meas_time(iod, wn, tow_sec, period);
    UTC_TIME_T utc_time{};
    TCVT_convert_gps_to_utc_time_by_default_parameters(wn, tow_sec, 0, &utc_time);
    Obs_set_utc_time(utc_time);
    // With -split the time of a new period finishes the files of the one before: the navigation
    // messages that follow belong to the new period.
    RINEX_split_at_log_time();
}

constexpr S16 convert_to_internal_gnss_type(S16 meas_gnss_type) {
    if (meas_gnss_type < 0 || static_cast<std::size_t>(meas_gnss_type) >= E5_GNSS_TYPE.size()) {
        return GNSS_TYPE_NONE;
    }
    return E5_GNSS_TYPE[static_cast<std::size_t>(meas_gnss_type)];
}

constexpr S16 convert_to_internal_signal_type(S16 gnss_type, S16 signal_type) {
    if (gnss_type < 0 || gnss_type >= GNSS_NTYPE || signal_type < 0 ||
        signal_type >= E5_SIGNAL_CODE_COUNT) {
        return 0;
    }
    return E5_SIGNAL_BY_CODE[static_cast<std::size_t>(gnss_type)]
                            [static_cast<std::size_t>(signal_type)];
}

// Constellation and signal of every value of the types byte of an extended measurement record
// (constellation code in the low four bits, signal code in the high four): one lookup per
// record.
struct E5Types {
    S16 gnss_type;
    U08 signal_type;
};
constexpr std::size_t E5_TYPES_BYTE_VALUES = 256;
constexpr auto E5_TYPES_BY_BYTE = [] {
    std::array<E5Types, E5_TYPES_BYTE_VALUES> t{};
    for (std::size_t b = 0; b < t.size(); ++b) {
        const S16 gnss_type = convert_to_internal_gnss_type(static_cast<S16>(b & 0x0F));
        t[b] = {gnss_type, static_cast<U08>(convert_to_internal_signal_type(
                               gnss_type, static_cast<S16>(b >> 4)))};
    }
    return t;
}();

}  // namespace

void extract_meas_time_msg(const U08* buf, U16 len) {
    if (len < MSG_DC_MIN_LEN) {
        return;
    }
    const U08 iod = buf[DC_IOD];
    const U16 wn = be_u16(buf + DC_WN);
    const S32 tow_ms = be_s32(buf + DC_TOW);
    const U16 period = be_u16(buf + DC_PERIOD);
    set_epoch_time(iod, wn, tow_ms / MS_PER_SECOND, period);
}

// Called once per epoch with dozens of records, each handed to the store: the store's code is
// inlined into the loop (across units where the build optimises at link time), not called per
// record. The same for the extended measurements below.
[[gnu::flatten]] void extract_meas_msg(const U08* buf, U16 len) {
    if (len < MSG_DD_MIN_LEN) {
        return;
    }
    const U08 iod = buf[DD_IOD];
    const std::size_t nsv = records_present(buf[DD_NSV], len, DD_HEAD_LEN, DD_REC_LEN);
    // The selection does not change within a message: asked once per constellation, not once
    // per record.
    std::array<S16, GNSS_NTYPE> selected{};
    for (S16 t = 0; t < GNSS_NTYPE; ++t) {
        selected[static_cast<std::size_t>(t)] = RINEX_is_able_to_output_measurement(t);
    }
    for (std::size_t k = 0; k < nsv; ++k) {
        const U08* rec = buf + DD_HEAD_LEN + DD_REC_LEN * k;
        const S16 svid = rec[DD_REC_SVID];
        S16 gnss_type = GNSS_TYPE_NONE;
        S16 own_svid = svid;
        if (Obs_convert_combined_svid(svid, &gnss_type, &own_svid) == 0) {
            gnss_type = GNSS_TYPE_NONE;
        }
        const S16 cn0 = rec[DD_REC_CN0];
        const D64 pr = be_f64(rec + DD_REC_PR);
        const D64 carrier_cycle = wrap_carrier_phase(be_f64(rec + DD_REC_CARRIER));
        const F32 doppler_in_hz = be_f32(rec + DD_REC_DOPPLER);
        const U08 lose_lock_indicator = rec[DD_REC_INDICATOR] & DD_LOSS_OF_LOCK;
        // An unselected constellation does not even mark the store: its records alone complete
        // no epoch.
        const S16 is_selected = gnss_type >= 0 && gnss_type < GNSS_NTYPE
                                    ? selected[static_cast<std::size_t>(gnss_type)]
                                    : RINEX_is_able_to_output_measurement(gnss_type);
        if (is_selected == 0) {
            continue;
        }
        // The raw measurement carries no signal type (0) and no frequency number.
        OBS_VALUES_T* values = Obs_set_frequency_slot(iod, own_svid, 0, gnss_type, 0);
        if (values != nullptr) {
            values->pr = pr;
            values->carr_phase = carrier_cycle;
            values->doppler = doppler_in_hz;
            values->cn0 = cn0;
            values->lli = lose_lock_indicator;
            values->signal_type = 0;
        }
    }
}

namespace {

using SetSlot = OBS_VALUES_T* (*)(U08 iod, S16 svid, S16 k_num, S16 gnss_type, U08 signal_type);

// The records of one extended measurement message into the store, each through SET_SLOT.
template <SetSlot SET_SLOT>
void put_extended_records(const U08* buf, U08 iod, std::size_t nmeas) {
    for (std::size_t k = 0; k < nmeas; ++k) {
        const U08* rec = buf + E5_HEAD_LEN + E5_REC_LEN * k;
        const E5Types& types = E5_TYPES_BY_BYTE[rec[E5_REC_TYPES]];
        const auto k_num = static_cast<S16>((rec[E5_REC_KNUM_LTI] & 0x0F) - E5_K_NUM_BIAS);
        // Every record reaches the store whatever the selection: the writer leaves out the
        // unselected constellations, and GLONASS records feed the slot table either way.
        OBS_VALUES_T* values =
            SET_SLOT(iod, rec[E5_REC_SVID], k_num, types.gnss_type, types.signal_type);
        if (values == nullptr) {
            continue;
        }
        values->pr = be_f64(rec + E5_REC_PR);
        values->carr_phase = wrap_carrier_phase(be_f64(rec + E5_REC_CARRIER));
        values->doppler = be_f32(rec + E5_REC_DOPPLER);
        values->cn0 = rec[E5_REC_CN0];
        const U16 ch_indicator = be_u16(rec + E5_REC_CH_INDICATOR);
        values->lli = static_cast<U08>(ch_indicator & E5_LOSS_OF_LOCK);
        values->signal_type = types.signal_type;
    }
}

}  // namespace

[[gnu::flatten]] void extract_extended_meas_msg(const U08* buf, U16 len) {
    if (len < MSG_E5_MIN_LEN) {
        return;
    }
    const U08 version = buf[E5_VERSION];
    const U08 iod = buf[E5_IOD];
    Obs_set_meas_version(version);
    const U16 wn = be_u16(buf + E5_WN);
    const U32 tow_temp = be_u32(buf + E5_TOW);
    const U16 period = be_u16(buf + E5_PERIOD);
    set_epoch_time(iod, wn, tow_temp / MS_PER_SECOND, period);
    Obs_set_meas_indicator(buf[E5_MEAS_INDICATOR]);

    const std::size_t nmeas = records_present(buf[E5_NMEAS], len, E5_HEAD_LEN, E5_REC_LEN);
    // The store's mode is the same for every record of the message.
    if (Obs_get_freq_mode() == FREQ_MODE_ALL_SIGNALS) {
        put_extended_records<Obs_set_signal_slot>(buf, iod, nmeas);
    } else {
        put_extended_records<Obs_set_frequency_slot>(buf, iod, nmeas);
    }
}

E5_EPOCH_T extended_meas_epoch(const U08* buf) {
    return {buf[E5_IOD], be_u16(buf + E5_WN), be_u32(buf + E5_TOW)};
}

std::size_t extended_meas_record_heads(const U08* buf, U16 len, const E5_TYPES_SET_T& known,
                                       std::array<E5_RECORD_HEAD_T, E5_MAX_RECORDS>& heads) {
    if (len < MSG_E5_MIN_LEN) {
        return 0;
    }
    std::size_t nmeas = records_present(buf[E5_NMEAS], len, E5_HEAD_LEN, E5_REC_LEN);
    nmeas = nmeas < heads.size() ? nmeas : heads.size();
    // Nearly always every record is known: eight at a time are looked up, and the records are
    // read one by one only from the first group that holds another.
    constexpr std::size_t GROUP = 8;
    const U08* const types_bytes = buf + E5_HEAD_LEN + E5_REC_TYPES;
    std::size_t k = 0;
    for (; k + GROUP <= nmeas; k += GROUP) {
        const U08* const g = types_bytes + E5_REC_LEN * k;
        const auto known_at = [&](std::size_t j) {
            return static_cast<unsigned>(known[g[E5_REC_LEN * j]]);
        };
        const bool all_known = (known_at(0) & known_at(1) & known_at(2) & known_at(3) &
                                known_at(4) & known_at(5) & known_at(6) & known_at(7)) != 0;
        if (!all_known) {
            break;
        }
    }
    std::size_t n = 0;
    for (; k < nmeas; ++k) {
        const U08* rec = buf + E5_HEAD_LEN + E5_REC_LEN * k;
        const U08 byte = rec[E5_REC_TYPES];
        if (known[byte]) {
            continue;
        }
        const E5Types& types = E5_TYPES_BY_BYTE[byte];
        heads[n++] = {types.gnss_type, types.signal_type, rec[E5_REC_SVID], byte};
    }
    return n;
}

void extract_sv_and_ch_state_msg(const U08* buf, U16 len) {
    if (len < MSG_DE_MIN_LEN) {
        return;
    }
    // The status tables are decoded for completeness; nothing in the conversion reads them.
    std::array<U08, DE_MAX_RECORDS> svid_array{};
    std::array<U08, DE_MAX_RECORDS> sv_status_array{};
    std::array<U08, DE_MAX_RECORDS> ura_index_array{};
    std::array<S08, DE_MAX_RECORDS> cn0_array1{};
    std::array<S16, DE_MAX_RECORDS> elv_array{};
    std::array<S16, DE_MAX_RECORDS> azm_array{};
    std::array<U08, DE_MAX_RECORDS> ch_status_array{};

    std::size_t nsv = records_present(buf[DE_NSV], len, DE_HEAD_LEN, DE_REC_LEN);
    if (nsv > DE_MAX_RECORDS) {
        nsv = DE_MAX_RECORDS;
    }
    for (std::size_t k = 0; k < nsv; ++k) {
        const U08* rec = buf + DE_HEAD_LEN + DE_REC_LEN * k;
        svid_array[k] = rec[DE_REC_SVID];
        sv_status_array[k] = rec[DE_REC_SV_STATUS];
        ura_index_array[k] = rec[DE_REC_URA];
        cn0_array1[k] = static_cast<S08>(rec[DE_REC_CN0]);
        elv_array[k] = be_s16(rec + DE_REC_ELV);
        azm_array[k] = be_s16(rec + DE_REC_AZM);
        ch_status_array[k] = rec[DE_REC_CH_STATUS];
    }
}

void extract_rcvr_nav_state_msg(const U08* buf, U16 len) {
    if (len < MSG_DF_MIN_LEN || buf[DF_NV_STATE] < DF_FIRST_POSITION_FIX) {
        return;
    }
    POS_T pos{};
    pos.px = be_f64(buf + DF_PX);
    pos.py = be_f64(buf + DF_PY);
    pos.pz = be_f64(buf + DF_PZ);
    // A position with a NaN or infinite coordinate, or one too far out for the header's field (a
    // damaged message: no receiver is a million kilometres from the earth's centre), is none:
    // the header keeps the last one that fits.
    for (const D64 c : {pos.px, pos.py, pos.pz}) {
        if (!RINEX_fits_fixed_field(c, RINEX_XYZ_WIDTH, RINEX_XYZ_DECIMALS)) {
            return;
        }
    }
    Obs_set_receiver_pos(pos);
}
