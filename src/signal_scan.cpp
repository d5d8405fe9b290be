// First pass over the raw log in all-signals mode: the signals present per constellation, read
// from the heads of the extended measurement records. The rules of the conversion apply as they
// will in the real pass: the first accepted measurement message fixes the measurement kind
// (a log of 0xDD measurements gives no extended record), a frame shorter than its message's
// minimum is dropped, and the 0xDC messages are counted so that the framing (the conversion's
// own, in the main unit) ends the pass at the epoch limit where it ends the conversion. The
// number of bytes the pass read is kept: the conversion reads those and no more.
#include "signal_scan.h"

#include <array>
#include <cstdint>

#include "const.h"
#include "decode_binmsg_internal.h"
#include "obs.h"

namespace {

constexpr U08 MSG_ID_MEAS_TIME = 0xDC;
constexpr U08 MSG_ID_RAW_MEAS = 0xDD;
constexpr U08 MSG_ID_EXTENDED_MEAS = 0xE5;

struct ScanState {
    S16 meas_type;
    S32 epochs;
    std::array<U08, GNSS_NTYPE> present;
    // The types bytes of extended records that can add nothing more: their signal was found,
    // or they name no signal the store keeps whatever the satellite.
    E5_TYPES_SET_T settled;
    bool has_extent;
    std::uint64_t extent;
};
ScanState Scan{};

}  // namespace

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
    // Only the records of types bytes not yet settled come back: after the first epochs of a
    // log, hardly any.
    std::array<E5_RECORD_HEAD_T, E5_MAX_RECORDS> heads;
    const std::size_t n = extended_meas_record_heads(buf, len, Scan.settled, heads);
    for (std::size_t k = 0; k < n; ++k) {
        const E5_RECORD_HEAD_T& h = heads[k];
        bool& settled = Scan.settled[h.types];
        if (h.gnss_type <= GNSS_TYPE_NONE || h.gnss_type >= GNSS_NTYPE) {
            settled = true;
            continue;
        }
        U08& present = Scan.present[static_cast<std::size_t>(h.gnss_type)];
        const auto bit = static_cast<U08>(1U << h.signal_type);
        if ((present & bit) == bit) {
            // Found already (another types byte may name the same signal), or no bit at all.
            settled = true;
        } else if (Obs_keeps_signal(h.gnss_type, h.svid, h.signal_type) != 0) {
            present |= bit;
            settled = true;
        }
        // Otherwise this record's satellite is not kept: another satellite's may be.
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

S32 Signal_scan_number_of_limited_epoch() {
    return Scan.meas_type == OBS_TYPE_EXTENDED ? 0 : Scan.epochs;
}

void Signal_scan_set_extent(std::uint64_t bytes) {
    Scan.has_extent = true;
    Scan.extent = bytes;
}

S16 Signal_scan_has_extent() {
    return Scan.has_extent ? S16{1} : S16{0};
}

std::uint64_t Signal_scan_extent() {
    return Scan.extent;
}

void Signal_scan_reset() {
    Scan = ScanState{};
}
