// Dispatch of every checked frame payload to the decoder of its message id, the per-id message
// counters, and what a message completes: an observation epoch (one epoch record) or a new
// ephemeris (one navigation record).
#include "decode_binmsg.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "decode_binmsg_internal.h"
#include "epoch_window.h"
#include "obs.h"
#include "obs_summary.h"
#include "rinex.h"
#include "rinex_split.h"
#include "tracking_plot.h"

namespace {

constexpr const char* MSG_CNT_FORMAT =
    "Msg cnt: 0xdc=%lu 0xdd=%lu 0xde=%lu 0xdf=%lu 0xe0=%lu 0xe1=%lu 0xe2=%lu 0xe3=%lu 0xe4=%lu "
    "0xe5=%lu\n";

constexpr U08 FIRST_MSG_ID = 0xDC;
constexpr std::size_t MSG_ID_COUNT = 10;  // 0xDC to 0xE5
// The id itself: the one byte every counted message has.
constexpr U16 MSG_E4_MIN_LEN = 1;
constexpr int REVERSE_SCRATCH_SIZE = 20;

using MeasHandler = void (*)(const U08* buf, U16 len);
using NavHandler = void (*)(const U08* buf, U16 len, S16* enable_put_p, S16* gnss_type_p,
                            S16* svid_p);

struct MsgEntry {
    U08 id;
    U16 min_len;       // shorter payloads are dropped uncounted
    S16 meas_kind;     // OBS_TYPE_NONE: no measurement-kind check
    MeasHandler meas;  // at most one of meas and nav
    NavHandler nav;
};

// Indexed by msg_id - 0xDC.
constexpr std::array<MsgEntry, MSG_ID_COUNT> MSG_TABLE = {{
    {0xDC, MSG_DC_MIN_LEN, OBS_TYPE_NONE, extract_meas_time_msg, nullptr},
    {0xDD, MSG_DD_MIN_LEN, OBS_TYPE_ORIGINAL, extract_meas_msg, nullptr},
    {0xDE, MSG_DE_MIN_LEN, OBS_TYPE_NONE, extract_sv_and_ch_state_msg, nullptr},
    {0xDF, MSG_DF_MIN_LEN, OBS_TYPE_NONE, extract_rcvr_nav_state_msg, nullptr},
    {0xE0, MSG_E0_MIN_LEN, OBS_TYPE_NONE, nullptr, extract_gps_subframe_msg},
    {0xE1, MSG_E1_MIN_LEN, OBS_TYPE_NONE, nullptr, extract_glonass_string_msg},
    {0xE2, MSG_E2_MIN_LEN, OBS_TYPE_NONE, nullptr, extract_bd2_d1_subframe_msg},
    {0xE3, MSG_E3_MIN_LEN, OBS_TYPE_NONE, nullptr, extract_bd2_d2_subframe_msg},
    {0xE4, MSG_E4_MIN_LEN, OBS_TYPE_NONE, nullptr, nullptr},
    {0xE5, MSG_E5_MIN_LEN, OBS_TYPE_EXTENDED, extract_extended_meas_msg, nullptr},
}};

std::array<U32, MSG_ID_COUNT> Msg_cnt = {};

constexpr U08 MSG_ID_MEAS_TIME = 0xDC;
constexpr U08 MSG_ID_EXTENDED_MEAS = 0xE5;

// The measurements of one epoch can need several consecutive 0xE5 messages (a payload holds at
// most 64 records: 35 satellites on three signals take two), all of the same issue of data, week
// and time of week. An epoch of 0xE5 messages is therefore written, in every mode, when a message
// of another epoch arrives (a 0xE5 of another epoch, or a 0xDC) or the log ends, before that
// message is decoded; a 0xDD completes its epoch by itself.
struct HeldEpoch {
    bool held;
    E5_EPOCH_T epoch;
};
HeldEpoch Held_epoch{};
// Set by the first accepted 0xE5: such a log has no epoch limit.
bool Extended_log = false;

// An epoch is complete when the measurements held carry the issue of data of the stored time.
void put_epoch_if_complete() {
    if (Obs_is_sync_meas_msg_and_time_msg() == 0) {
        return;
    }
    UTC_TIME_T utc_time{};
    Obs_get_utc_time(&utc_time);
    // An epoch outside the chosen window or interval, or one without a line to write, is no
    // epoch of the file (neither its first nor its last); the gap report still sees it.
    const bool written = Epoch_is_selected(utc_time) != 0 && RINEX_has_obs_body_line() != 0;
    Epoch_carry_loss_of_lock(static_cast<S16>(written));
    // With -split an epoch of a new period finishes the files of the one before.
    RINEX_split_at_epoch(utc_time, static_cast<S16>(written));
    if (written) {
        if (Obs_has_start_utc_time() == 0) {
            Obs_set_start_utc_time(utc_time);
        }
        Obs_set_end_utc_time(utc_time);
        RINEX_put_obs_body();
    }
    const S16 gap_reported = Obs_is_meas_lost();
    // The summary and the plot read the epoch from the store before it is emptied: the epochs
    // of the file, and (the summary) every gap the console reports.
    if (Summary_is_enabled() != 0) {
        Summary_add_epoch(written, gap_reported);
    }
    if (written && Plot_is_enabled() != 0) {
        Plot_add_epoch();
    }
    Obs_reset_all_measurement();
}

void put_nav_record(S16 gnss_type, S16 svid_or_slot) {
    const auto sv = static_cast<U08>(svid_or_slot);
    RINEX_split_note_ephemeris(gnss_type, svid_or_slot);
    switch (gnss_type) {
        case GNSS_TYPE_GPS:
        case GNSS_TYPE_QZSS:
            RINEX_put_nav_body(sv, static_cast<U08>(gnss_type));
            break;
        case GNSS_TYPE_GLO:
            RINEX_put_glonav_body(sv);
            break;
        case GNSS_TYPE_BD2:
            RINEX_put_bd2nav_body(sv);
            break;
        default:
            break;
    }
}

}  // namespace

S16 Decode_binary_message_process(U08 msg_id, const U08* buf, U16 len) {
    S16 enable_put_obs_body = 0;
    S16 enable_put_nav_body = 0;
    S16 nav_gnss_type = GNSS_TYPE_NONE;
    S16 nav_svid_or_slot = -1;

    if (msg_id < FIRST_MSG_ID || msg_id >= FIRST_MSG_ID + MSG_ID_COUNT) {
        return 1;
    }
    const std::size_t k = msg_id - FIRST_MSG_ID;
    const MsgEntry& entry = MSG_TABLE[k];
    if (len < entry.min_len) {
        return 1;
    }
    if (entry.meas_kind != OBS_TYPE_NONE && Obs_set_and_check_meas_type(entry.meas_kind) == 0) {
        return 1;
    }
    if (msg_id == MSG_ID_EXTENDED_MEAS) {
        const E5_EPOCH_T epoch = extended_meas_epoch(buf);
        if (Held_epoch.held && !(Held_epoch.epoch == epoch)) {
            put_epoch_if_complete();
        }
        Held_epoch = {true, epoch};
        Extended_log = true;
    } else if (msg_id == MSG_ID_MEAS_TIME && Held_epoch.held) [[unlikely]] {
        put_epoch_if_complete();
        Held_epoch.held = false;
    }
    if (entry.meas != nullptr) {
        entry.meas(buf, len);
    } else if (entry.nav != nullptr) {
        entry.nav(buf, len, &enable_put_nav_body, &nav_gnss_type, &nav_svid_or_slot);
        // Parameter sets the message changed become records where the version has them.
        RINEX_put_nav_parameters();
    }
    ++Msg_cnt[k];
    if (entry.meas_kind == OBS_TYPE_ORIGINAL) {
        enable_put_obs_body = 1;
    }

    if (enable_put_obs_body != 0) {
        put_epoch_if_complete();
    }
    if (enable_put_nav_body != 0) {
        put_nav_record(nav_gnss_type, nav_svid_or_slot);
    }
    return 1;
}

S32 Decode_get_number_of_epoch() {
    return static_cast<S32>(Msg_cnt[0]);
}

S32 Decode_get_number_of_limited_epoch() {
    return Extended_log ? 0 : static_cast<S32>(Msg_cnt[0]);
}

void Decode_show_decoded_msg_number() {
    std::printf(MSG_CNT_FORMAT, static_cast<unsigned long>(Msg_cnt[0]),
                static_cast<unsigned long>(Msg_cnt[1]), static_cast<unsigned long>(Msg_cnt[2]),
                static_cast<unsigned long>(Msg_cnt[3]), static_cast<unsigned long>(Msg_cnt[4]),
                static_cast<unsigned long>(Msg_cnt[5]), static_cast<unsigned long>(Msg_cnt[6]),
                static_cast<unsigned long>(Msg_cnt[7]), static_cast<unsigned long>(Msg_cnt[8]),
                static_cast<unsigned long>(Msg_cnt[9]));
}

void Decode_finish() {
    if (Held_epoch.held) {
        put_epoch_if_complete();
        Held_epoch.held = false;
    }
}

void Decode_reset() {
    Msg_cnt.fill(0);
    Held_epoch = {};
    Extended_log = false;
}

void byte_reverse_order(U08* buf, int len) {
    if (buf == nullptr || len <= 0 || len > REVERSE_SCRATCH_SIZE) {
        return;
    }
    U08 scratch[REVERSE_SCRATCH_SIZE];
    std::memcpy(scratch, buf, static_cast<std::size_t>(len));
    for (int i = 0; i < len; ++i) {
        buf[i] = scratch[len - 1 - i];
    }
}
