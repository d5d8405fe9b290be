// RINEX 4.00 navigation file: the header (program, leap seconds), the ephemerides as "> EPH"
// records per satellite and message, and the ionosphere and time-system parameters as "> ION"
// and "> STO" records of the satellite that broadcast them, one each time a set changes.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "const.h"
#include "nav.h"
#include "rinex.h"
#include "rinex_internal.h"
#include "rinex_nav_format.h"

namespace {

constexpr char VERSION_400[] = "     4.00           N: GNSS NAV DATA    ";
constexpr char END_LINE[] =
    "                                                            END OF HEADER\n";
constexpr S32 DAY_SECONDS = 86400;

void put(std::FILE* fp, const char* format, auto... args) {
    if (std::fprintf(fp, format, args...) < 0) {
        rinex_note_write_error();
    }
}

const char* message_name(NavMessage m) {
    switch (m) {
        case NavMessage::GPS_LNAV:
        case NavMessage::QZSS_LNAV:
            return "LNAV";
        case NavMessage::GLONASS_FDMA:
            return "FDMA";
        case NavMessage::BEIDOU_D1:
            return "D1";
        case NavMessage::BEIDOU_D2:
            return "D2";
    }
    return "";
}

// The parameter sets written as records, in the order they are looked at.
struct ParamSet {
    S16 gnss_type;
    NAV_PARAM_T kind;
};
constexpr std::array<ParamSet, 7> PARAM_SETS = {{
    {GNSS_TYPE_GPS, NAV_PARAM_IONO},
    {GNSS_TYPE_GPS, NAV_PARAM_UTC},
    {GNSS_TYPE_QZSS, NAV_PARAM_IONO},
    {GNSS_TYPE_QZSS, NAV_PARAM_UTC},
    {GNSS_TYPE_GLO, NAV_PARAM_UTC},
    {GNSS_TYPE_BD2, NAV_PARAM_IONO},
    {GNSS_TYPE_BD2, NAV_PARAM_UTC},
}};
// The change count of each set when its last record was written.
std::array<U32, PARAM_SETS.size()> Written_changes = {};

// The message a parameter record names: the one of the broadcasting satellite's system; the
// BeiDou parameters are the same in D1 and D2.
const char* param_message(char system) {
    switch (system) {
        case 'R':
            return "FDMA";
        case 'C':
            return "D1D2";
        default:
            return "LNAV";
    }
}

void record_line(std::FILE* fp, const char* type, const NAV_DELIVERY_T& d) {
    put(fp, "> %s %c%02d %s\n", type, d.system, static_cast<int>(d.number),
        param_message(d.system));
}

// Klobuchar record: the transmission epoch with alpha 0-2, then alpha 3 and beta 0-2, then beta 3
// and the region the coefficients serve: 1, the Japan area, for QZSS's own set; 0, the wide area,
// for the others (the GPS set a QZSS satellite relays among them). Written for every system,
// where a reader would otherwise take a missing field for a region.
void put_ion(std::FILE* fp, S16 gnss_type, const NAV_DELIVERY_T& d) {
    F32 a[4] = {};
    S32 b[4] = {};
    Nav_get_iono_parameter(gnss_type, a, b);
    record_line(fp, "ION", d);
    char epoch[EPOCH_TEXT_SIZE];
    rinex_nav_std_epoch(d.week, d.tow, epoch);
    char f[3][D19_12_WIDTH + 1];
    for (int i = 0; i < 3; ++i) {
        E19_12_format(static_cast<D64>(a[i]), f[i]);
    }
    put(fp, "    %s%s%s%s\n", epoch, f[0], f[1], f[2]);
    const D64 line2[4] = {static_cast<D64>(a[3]), static_cast<D64>(b[0]), static_cast<D64>(b[1]),
                          static_cast<D64>(b[2])};
    rinex_nav_std_orbit_line(fp, line2, 4, 0);
    const D64 region = gnss_type == GNSS_TYPE_QZSS ? 1.0 : 0.0;
    const D64 line3[2] = {static_cast<D64>(b[3]), region};
    rinex_nav_std_orbit_line(fp, line3, 2, 0);
}

// System time offset record: the reference epoch of the polynomial with the offset's name and
// the UTC it leads to, then the transmission time (seconds of week) and a0, a1, a2.
void put_sto(std::FILE* fp, S16 gnss_type, const NAV_DELIVERY_T& d) {
    const char* name = "GPUT";
    const char* utc = "UTC(USNO)";
    D64 a0 = 0.0;
    D64 a1 = 0.0;
    S16 ref_week = 0;
    D64 ref_tow = 0.0;
    if (gnss_type == GNSS_TYPE_GLO) {
        D64 tau_c = 0.0;
        Nav_get_glonass_tau_c_parameter(&tau_c);
        name = "GLUT";
        utc = "UTC(SU)";
        a0 = -tau_c;
        ref_week = d.week;
        ref_tow = std::floor(d.tow / DAY_SECONDS) * DAY_SECONDS;
    } else {
        S32 tot = 0;
        S16 wnt = 0;
        Nav_get_utc_parameter(gnss_type, &a0, &a1, &tot, &wnt);
        ref_week = wnt;
        ref_tow = static_cast<D64>(tot);
        if (gnss_type == GNSS_TYPE_QZSS) {
            name = "QZUT";
            utc = "UTC(NICT)";
        } else if (gnss_type == GNSS_TYPE_BD2) {
            // No reference time is broadcast: the start of the BeiDou week of the transmission.
            name = "BDUT";
            utc = "UTC(NTSC)";
            ref_week = d.week;
            ref_tow = 0.0;
        }
    }
    record_line(fp, "STO", d);
    char epoch[EPOCH_TEXT_SIZE];
    rinex_nav_std_epoch(ref_week, ref_tow, epoch);
    put(fp, "    %s %-18s %-18s %-18s\n", epoch, name, "", utc);
    const D64 line2[4] = {d.tow, a0, a1, 0.0};
    rinex_nav_std_orbit_line(fp, line2, 4, 0);
}

}  // namespace

std::string rinex_nav_400_header() {
    std::string h;
    if (const char* system = rinex_nav_system_field()) {
        h += VERSION_400;
        h += system;
    }
    rinex_nav_std_program_lines(h);
    rinex_nav_std_leap_line(h);
    h += END_LINE;
    return h;
}

void rinex_nav_400_record(std::FILE* fp, const NAV_RECORD_T& rec) {
    put(fp, "> EPH %c%02d %s\n", rec.system, static_cast<int>(rec.number),
        message_name(rec.message));
    rinex_nav_305_record(fp, rec);
}

void rinex_nav_400_parameters(std::FILE* fp) {
    for (std::size_t i = 0; i < PARAM_SETS.size(); ++i) {
        const ParamSet& s = PARAM_SETS[i];
        const NAV_DELIVERY_T* d = Nav_get_delivery(s.gnss_type, s.kind);
        if (d == nullptr || d->delivered == 0 || d->changes == Written_changes[i] ||
            RINEX_is_able_to_output_measurement(s.gnss_type) == 0) {
            continue;
        }
        // A set of a satellite the log does not name cannot be a record of it.
        if (d->number == 0) {
            continue;
        }
        Written_changes[i] = d->changes;
        if (s.kind == NAV_PARAM_IONO) {
            put_ion(fp, s.gnss_type, *d);
        } else {
            put_sto(fp, s.gnss_type, *d);
        }
    }
}

void rinex_nav_400_reset() {
    Written_changes = {};
}
