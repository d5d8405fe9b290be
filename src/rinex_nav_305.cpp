// RINEX 3.05 navigation file: the header, with a line for each parameter set the log delivered,
// and the records in the document's number format. The record lines after the first and the
// shared header lines serve RINEX 4.00 as well.
#include <cmath>
#include <cstdio>
#include <string>

#include "const.h"
#include "nav.h"
#include "rinex.h"
#include "rinex_internal.h"
#include "rinex_nav_format.h"
#include "run_options.h"
#include "time_convert.h"

#ifndef VTX_PROGRAM_VERSION
#define VTX_PROGRAM_VERSION "0.0"
#endif

namespace {

constexpr char PROGRAM_NAME[] = "convert_veltrox_raw";
constexpr char VERSION_305[] = "     3.05           N: GNSS NAV DATA    ";
constexpr char PGM_FORMAT[] = "%-20.20s%-20.20s%-20.20sPGM / RUN BY / DATE\n";
constexpr char PROGRAM_COMMENT_FORMAT[] = "%s %-40sCOMMENT\n";
constexpr char IONO_FORMAT[] = "%-4s %s%s%s%s %c %2s  IONOSPHERIC CORR\n";
constexpr char TIME_CORR_FORMAT[] = "%-4s %s%s %6s %4s %-5s %2s TIME SYSTEM CORR\n";
constexpr char LEAP_FORMAT[] = "%6s%6s%6s%6s%-3s%33sLEAP SECONDS\n";
constexpr char END_LINE[] =
    "                                                            END OF HEADER\n";
constexpr std::size_t LINE_BUF = 96;
constexpr std::size_t CREATE_STAMP_BUF = 22;

constexpr S32 DAY_SECONDS = 86400;
constexpr S32 HOUR_SECONDS = 3600;
constexpr long BDT_WEEK_START_IN_GPS_SECONDS = 14;

// UTC identifiers of TIME SYSTEM CORR: UTC(USNO), UTC(CRL) (the laboratory now named NICT, whose
// UTC QZSS follows), UTC(SU), UTC(NTSC).
constexpr int UTC_ID_USNO = 2;
constexpr int UTC_ID_CRL = 6;
constexpr int UTC_ID_SU = 3;
constexpr int UTC_ID_NTSC = 7;

void append(std::string& h, const char* format, auto... args) {
    char line[LINE_BUF];
    std::snprintf(line, sizeof line, format, args...);
    h += line;
}

bool selected(S16 gnss_type) {
    return RINEX_is_able_to_output_measurement(gnss_type) != 0;
}

const NAV_DELIVERY_T* delivered(S16 gnss_type, NAV_PARAM_T kind) {
    const NAV_DELIVERY_T* d = Nav_get_delivery(gnss_type, kind);
    return d != nullptr && d->delivered != 0 ? d : nullptr;
}

// "G10": the satellite that broadcast a set, blank when not known.
void source_field(const NAV_DELIVERY_T& d, char* out) {
    if (d.number == 0 || d.number > 99) {
        out[0] = '\0';
        return;
    }
    std::snprintf(out, 4, "%c%02d", d.system, static_cast<int>(d.number));
}

// The hour of the day of the transmission as a letter, A for 00h-01h to X for 23h-24h.
char time_mark(const NAV_DELIVERY_T& d) {
    if (d.number == 0 || !(d.tow >= 0.0)) {
        return ' ';
    }
    const auto hour = static_cast<int>(std::fmod(d.tow, DAY_SECONDS) / HOUR_SECONDS);
    return static_cast<char>('A' + (hour % 24));
}

void put_iono(std::string& h, S16 gnss_type, const char* label_a, const char* label_b) {
    const NAV_DELIVERY_T* d = delivered(gnss_type, NAV_PARAM_IONO);
    if (!selected(gnss_type) || d == nullptr) {
        return;
    }
    F32 a[4] = {};
    S32 b[4] = {};
    Nav_get_iono_parameter(gnss_type, a, b);
    char fa[4][D12_04_WIDTH + 1];
    char fb[4][D12_04_WIDTH + 1];
    for (int i = 0; i < 4; ++i) {
        E12_04_format(static_cast<double>(a[i]), fa[i]);
        E12_04_format(static_cast<double>(b[i]), fb[i]);
    }
    // The satellite field holds a number of the line's own system: a set that a satellite of
    // another system relayed (GPS parameters from QZSS) leaves it and the time mark blank.
    char sv[4];
    source_field(*d, sv);
    const bool own = sv[0] == Constellation_table[static_cast<std::size_t>(gnss_type)].letter;
    const char* number = own ? sv + 1 : "";
    const char mark = own ? time_mark(*d) : ' ';
    append(h, IONO_FORMAT, label_a, fa[0], fa[1], fa[2], fa[3], mark, number);
    append(h, IONO_FORMAT, label_b, fb[0], fb[1], fb[2], fb[3], mark, number);
}

void put_time_corr(std::string& h, const char* label, const NAV_DELIVERY_T& d, D64 a0, D64 a1,
                   long t, long w, int utc_id) {
    char fa0[D17_10_WIDTH + 1];
    char fa1[D16_09_WIDTH + 1];
    char ft[7];
    char fw[5];
    char fu[3];
    char src[4];
    E17_10_format(a0, fa0);
    E16_09_format(a1, fa1);
    rinex_nav_int_field(t, 6, ft);
    rinex_nav_int_field(w, 4, fw);
    rinex_nav_int_field(utc_id, 2, fu);
    source_field(d, src);
    append(h, TIME_CORR_FORMAT, label, fa0, fa1, ft, fw, src, fu);
}

void put_utc_of(std::string& h, S16 gnss_type, const char* label, int utc_id) {
    const NAV_DELIVERY_T* d = delivered(gnss_type, NAV_PARAM_UTC);
    if (!selected(gnss_type) || d == nullptr) {
        return;
    }
    D64 a0 = 0.0;
    D64 a1 = 0.0;
    S32 tot = 0;
    S16 wnt = 0;
    Nav_get_utc_parameter(gnss_type, &a0, &a1, &tot, &wnt);
    if (gnss_type == GNSS_TYPE_BD2) {
        // BeiDou broadcasts no reference time of its UTC polynomial: it counts from the start of
        // the BeiDou week it was sent in, written as GPS time (BeiDou time runs 14 s behind).
        put_time_corr(h, label, *d, a0, a1, BDT_WEEK_START_IN_GPS_SECONDS, d->week, utc_id);
        return;
    }
    put_time_corr(h, label, *d, a0, a1, tot, wnt, utc_id);
}

// GLONASS time to UTC is -tau_c, constant; referred to the start of the UTC day of the frame that
// brought it, in seconds of the week.
void put_glonass_utc(std::string& h) {
    const NAV_DELIVERY_T* d = delivered(GNSS_TYPE_GLO, NAV_PARAM_UTC);
    if (!selected(GNSS_TYPE_GLO) || d == nullptr) {
        return;
    }
    D64 tau_c = 0.0;
    Nav_get_glonass_tau_c_parameter(&tau_c);
    const auto day_start = static_cast<long>(d->tow / DAY_SECONDS) * DAY_SECONDS;
    put_time_corr(h, "GLUT", *d, -tau_c, 0.0, day_start, d->week, UTC_ID_SU);
}

// The zero-padded calendar field of an epoch, '*' when too wide.
void padded(long value, int width, char* out) {
    const int n = std::snprintf(out, static_cast<std::size_t>(width) + 1, "%0*ld", width, value);
    if (n > width || value < 0) {
        rinex_nav_int_field(value, width, out);
    }
}

// out: room for EPOCH_TEXT_SIZE characters (every field has its width, so 19 are written).
void calendar_text(const UTC_TIME_T& t, char* out) {
    char f[6][5];
    padded(t.year, 4, f[0]);
    padded(t.month, 2, f[1]);
    padded(t.day, 2, f[2]);
    padded(t.hour, 2, f[3]);
    padded(t.minute, 2, f[4]);
    // The epoch second is the calendar second truncated toward zero, as in every version.
    padded(static_cast<long>(std::trunc(t.sec)), 2, f[5]);
    std::snprintf(out, EPOCH_TEXT_SIZE, "%s %s %s %s %s %s", f[0], f[1], f[2], f[3], f[4], f[5]);
}

void epoch_line(std::FILE* fp, const NAV_RECORD_T& rec, const UTC_TIME_T& t, D64 c0, D64 c1,
                D64 c2) {
    char date[EPOCH_TEXT_SIZE];
    calendar_text(t, date);
    char f[3][D19_12_WIDTH + 1];
    E19_12_format(c0, f[0]);
    E19_12_format(c1, f[1]);
    E19_12_format(c2, f[2]);
    if (std::fprintf(fp, "%c%02d %s%s%s%s\n", rec.system, static_cast<int>(rec.number), date, f[0],
                     f[1], f[2]) < 0) {
        rinex_note_write_error();
    }
}

void line4(std::FILE* fp, D64 a, D64 b, D64 c, D64 d, U08 blank = 0) {
    const D64 v[4] = {a, b, c, d};
    rinex_nav_std_orbit_line(fp, v, 4, blank);
}

void kepler_lines_1_to_4(std::FILE* fp, const EPH_T& e) {
    line4(fp, e.IODE, e.Crs, e.delta_n, e.M0);
    line4(fp, e.Cuc, e.e, e.Cus, e.sqrt_A);
    line4(fp, e.toe, e.Cic, e.Omega_0, e.Cis);
    line4(fp, e.i0, e.Crc, e.omega, e.Omega_dot);
}

// GLONASS-M and later satellites say so in M of string 4 (01); the fields only they broadcast
// are unknown for the others.
constexpr U08 GLONASS_M = 1;

// Status flags of the fourth orbit line: bits 0-1 M, 2-3 P, 4 P2, 5-6 P1, 7 P3, 8 P4.
D64 glonass_status_flags(const GLOEPH_T& g) {
    const unsigned p1 = (g.p1234 >> 3) & 3U;
    const unsigned p2 = (g.p1234 >> 2) & 1U;
    const unsigned p3 = (g.p1234 >> 1) & 1U;
    const bool m = g.M == GLONASS_M;
    const unsigned p4 = m ? g.p1234 & 1U : 0U;
    const unsigned p = m ? g.P_flag & 3U : 0U;
    const unsigned flags = (g.M & 3U) | (p << 2) | (p2 << 4) | (p1 << 5) | (p3 << 7) | (p4 << 8);
    return static_cast<D64>(flags);
}

// Health flags: bit 0 the almanac's C_n and bit 1 its availability (no almanac is decoded, so
// both 0), bit 2 l_n of strings 3 and 5 (GLONASS-M).
D64 glonass_health_flags(const GLOEPH_T& g) {
    if (g.M != GLONASS_M) {
        return 0.0;
    }
    const unsigned ln = (g.healthy & 1U) | (g.ln5 & 1U);
    return static_cast<D64>(ln << 2);
}

// The health of orbit line 1: the most significant bit of B_n.
D64 glonass_health(const GLOEPH_T& g) {
    return static_cast<D64>((g.healthy >> 3) & 1U);
}

void glonass_record(std::FILE* fp, const NAV_RECORD_T& rec) {
    const GLOEPH_T& g = rec.glonass;
    UTC_TIME_T utc = {};
    TCVT_convert_glo_time_to_utc(static_cast<S16>(g.N4), g.NT, g.tb, &utc);
    // The message frame time tk in seconds of the UTC week.
    S16 wn = 0;
    D64 frame_tow = 0.0;
    TCVT_convert_glonass_to_gps_tow(static_cast<S16>(g.N4), g.NT, g.tod, 0, &wn, &frame_tow);
    epoch_line(fp, rec, utc, -static_cast<D64>(g.tau_n), static_cast<D64>(g.gamma_n), frame_tow);
    line4(fp, g.Xn, g.dXn, g.ddXn, glonass_health(g));
    line4(fp, g.Yn, g.dYn, g.ddYn, rec.glonass_channel);
    line4(fp, g.Zn, g.dZn, g.ddZn, g.En);
    const bool m = g.M == GLONASS_M;
    // Delta tau_n and F_T only GLONASS-M satellites broadcast: blank for the others.
    line4(fp, glonass_status_flags(g), g.delta_tau_n, g.FT_index, glonass_health_flags(g),
          m ? 0 : 0x06);
}

void kepler_record(std::FILE* fp, const NAV_RECORD_T& rec) {
    const EPH_T& e = rec.kepler;
    const bool beidou =
        rec.message == NavMessage::BEIDOU_D1 || rec.message == NavMessage::BEIDOU_D2;
    S16 wn = e.WN;
    D64 toc = e.toc;
    if (beidou) {
        // The epoch in BeiDou time: its week counted from the GPS origin, its seconds unshifted.
        TCVT_convert_bd_to_gps_time(e.WN, static_cast<D64>(e.toc), &wn, &toc);
    }
    UTC_TIME_T t = {};
    TCVT_convert_gps_to_utc_time_by_default_parameters(wn, toc, 0, &t);
    epoch_line(fp, rec, t, e.af0, e.af1, e.af2);
    kepler_lines_1_to_4(fp, e);
    const D64 transmission = Nav_transmission_time_in_toc_week(e.toc, e.start_tow);
    if (beidou) {
        line4(fp, e.IDOT, 0.0, e.WN, 0.0, 0x0A);
        line4(fp, e.SV_accuracy_meters, e.health, e.TGD1, e.TGD2);
        const D64 v[2] = {transmission, static_cast<D64>(e.IODC)};
        rinex_nav_std_orbit_line(fp, v, 2, 0);
        return;
    }
    line4(fp, e.IDOT, e.codes_on_L2, e.WN, e.L2_P_data_flag);
    line4(fp, e.SV_accuracy_meters, e.health, e.TGD, e.IODC);
    // QZSS writes the fit interval flag (0: two hours, 1: more), GPS the interval in hours.
    constexpr U08 SHORTEST_FIT_HOURS = 4;
    const D64 fit = rec.message == NavMessage::QZSS_LNAV
                        ? (e.fit_interval > SHORTEST_FIT_HOURS ? 1.0 : 0.0)
                        : static_cast<D64>(e.fit_interval);
    const D64 v[2] = {transmission, fit};
    rinex_nav_std_orbit_line(fp, v, 2, 0);
}

}  // namespace

void rinex_nav_std_orbit_line(std::FILE* fp, const D64* values, int count, U08 blank_mask) {
    char line[4 + 4 * D19_12_WIDTH + 2] = "    ";
    char* p = line + 4;
    for (int i = 0; i < count && i < 4; ++i) {
        if ((blank_mask >> i) & 1U) {
            std::snprintf(p, D19_12_WIDTH + 1, "%*s", D19_12_WIDTH, "");
        } else {
            E19_12_format(values[i], p);
        }
        p += D19_12_WIDTH;
    }
    *p++ = '\n';
    *p = '\0';
    if (std::fputs(line, fp) < 0) {
        rinex_note_write_error();
    }
}

void rinex_nav_std_epoch(S16 week, D64 tow, char* out) {
    UTC_TIME_T t = {};
    TCVT_convert_gps_to_utc_time_by_default_parameters(week, tow, 0, &t);
    calendar_text(t, out);
}

void rinex_nav_std_program_lines(std::string& h) {
    char date_str[CREATE_STAMP_BUF] = {};
    get_create_utc_time(date_str);
    const char* agency = Opt_get_header_text(OPT_AGENCY);
    append(h, PGM_FORMAT, PROGRAM_NAME, agency != nullptr ? agency : "", date_str);
    // The program's name fills the 20 columns of PGM; its version follows in a comment.
    append(h, PROGRAM_COMMENT_FORMAT, PROGRAM_NAME, VTX_PROGRAM_VERSION);
}

void rinex_nav_std_leap_line(std::string& h) {
    struct LeapSource {
        S16 gnss_type;
        const char* time_system;
    };
    // QZSS counts the leap seconds of GPS time.
    constexpr LeapSource SOURCES[] = {
        {GNSS_TYPE_GPS, "GPS"}, {GNSS_TYPE_QZSS, "GPS"}, {GNSS_TYPE_BD2, "BDS"}};
    for (const LeapSource& s : SOURCES) {
        if (delivered(s.gnss_type, NAV_PARAM_LEAP) == nullptr) {
            continue;
        }
        NAV_LEAP_EVENT_T event = {};
        Nav_get_leap_event(s.gnss_type, &event);
        char f[4][7];
        rinex_nav_int_field(Nav_get_delta_t_ls(s.gnss_type), 6, f[0]);
        rinex_nav_int_field(event.delta_t_lsf, 6, f[1]);
        rinex_nav_int_field(event.wn_lsf, 6, f[2]);
        rinex_nav_int_field(event.dn, 6, f[3]);
        append(h, LEAP_FORMAT, f[0], f[1], f[2], f[3], s.time_system, "");
        return;
    }
}

std::string rinex_nav_305_header() {
    std::string h;
    if (const char* system = rinex_nav_system_field()) {
        h += VERSION_305;
        h += system;
    }
    rinex_nav_std_program_lines(h);
    put_iono(h, GNSS_TYPE_GPS, "GPSA", "GPSB");
    put_iono(h, GNSS_TYPE_QZSS, "QZSA", "QZSB");
    put_iono(h, GNSS_TYPE_BD2, "BDSA", "BDSB");
    put_utc_of(h, GNSS_TYPE_GPS, "GPUT", UTC_ID_USNO);
    put_utc_of(h, GNSS_TYPE_QZSS, "QZUT", UTC_ID_CRL);
    put_utc_of(h, GNSS_TYPE_BD2, "BDUT", UTC_ID_NTSC);
    put_glonass_utc(h);
    rinex_nav_std_leap_line(h);
    h += END_LINE;
    return h;
}

void rinex_nav_305_record(std::FILE* fp, const NAV_RECORD_T& rec) {
    if (rec.message == NavMessage::GLONASS_FDMA) {
        glonass_record(fp, rec);
    } else {
        kepler_record(fp, rec);
    }
}
