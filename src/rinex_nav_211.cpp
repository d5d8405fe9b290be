// RINEX 2.11 navigation files: GPS in one file (type N), GLONASS in another (type G), each with
// the header lines of 2.11 for what the log delivered (ION ALPHA, ION BETA, DELTA-UTC: A0,A1,T,W,
// LEAP SECONDS; CORR TO SYSTEM TIME) and the records of 2.11: a two-digit year and the satellite
// number in I2 on the first line, three blanks before the four fields of the orbit lines. The
// numbers are written with one digit before the point (D19.12 and D12.4 with the scale factor
// 1P, which every reader of the fields takes), as the later versions write them.
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>

#include "const.h"
#include "nav.h"
#include "rinex.h"
#include "rinex_211.h"
#include "rinex_internal.h"
#include "rinex_nav_format.h"
#include "time_convert.h"

namespace {

constexpr char VERSION_GPS[] =
    "     2.11           N: GPS NAV DATA                         RINEX VERSION / TYPE\n";
constexpr char VERSION_GLONASS[] =
    "     2.11           G: GLONASS NAV DATA                     RINEX VERSION / TYPE\n";
constexpr char ION_FORMAT[] = "  %s%s%s%s%10s%-20s\n";
constexpr char DELTA_UTC_FORMAT[] = "   %s%s%9s%9s %-20s\n";
constexpr char CORR_FORMAT[] = "%6d%6d%6d   %s%20s%-20s\n";
constexpr char LEAP_FORMAT[] = "%6s%54s%-20s\n";
constexpr char END_LINE[] =
    "                                                            END OF HEADER\n";
constexpr std::size_t LINE_BUF = 96;

constexpr S32 DAY_SECONDS = 86400;

void append(std::string& h, const char* format, auto... args) {
    std::array<char, LINE_BUF> line{};
    std::snprintf(line.data(), line.size(), format, args...);
    h += line.data();
}

const NAV_DELIVERY_T* delivered(S16 gnss_type, NAV_PARAM_T kind) {
    if (RINEX_is_able_to_output_measurement(gnss_type) == 0) {
        return nullptr;
    }
    const NAV_DELIVERY_T* d = Nav_get_delivery(gnss_type, kind);
    return d != nullptr && d->delivered != 0 ? d : nullptr;
}

void put_leap_line(std::string& h) {
    if (Nav_has_delta_t_ls(GNSS_TYPE_GPS) == 0) {
        return;
    }
    std::array<char, 8> f{};
    rinex_nav_int_field(Nav_get_delta_t_ls(GNSS_TYPE_GPS), 6, f.data());
    append(h, LEAP_FORMAT, f.data(), "", "LEAP SECONDS");
}

std::string gps_header() {
    std::string h = VERSION_GPS;
    rinex_nav_std_program_lines(h);
    if (delivered(GNSS_TYPE_GPS, NAV_PARAM_IONO) != nullptr) {
        std::array<F32, 4> a{};
        std::array<S32, 4> b{};
        Nav_get_iono_parameter(GNSS_TYPE_GPS, a.data(), b.data());
        std::array<std::array<char, D12_04_WIDTH + 1>, 4> fa{};
        std::array<std::array<char, D12_04_WIDTH + 1>, 4> fb{};
        for (std::size_t i = 0; i < 4; ++i) {
            E12_04_format(static_cast<double>(a[i]), fa[i].data());
            E12_04_format(static_cast<double>(b[i]), fb[i].data());
        }
        append(h, ION_FORMAT, fa[0].data(), fa[1].data(), fa[2].data(), fa[3].data(), "",
               "ION ALPHA");
        append(h, ION_FORMAT, fb[0].data(), fb[1].data(), fb[2].data(), fb[3].data(), "",
               "ION BETA");
    }
    if (delivered(GNSS_TYPE_GPS, NAV_PARAM_UTC) != nullptr) {
        D64 a0 = 0.0;
        D64 a1 = 0.0;
        S32 tot = 0;
        S16 wnt = 0;
        Nav_get_utc_parameter(GNSS_TYPE_GPS, &a0, &a1, &tot, &wnt);
        std::array<char, D19_12_WIDTH + 1> f0{};
        std::array<char, D19_12_WIDTH + 1> f1{};
        std::array<char, 10> ft{};
        std::array<char, 10> fw{};
        E19_12_format(a0, f0.data());
        E19_12_format(a1, f1.data());
        rinex_nav_int_field(tot, 9, ft.data());
        rinex_nav_int_field(wnt, 9, fw.data());
        append(h, DELTA_UTC_FORMAT, f0.data(), f1.data(), ft.data(), fw.data(),
               "DELTA-UTC: A0,A1,T,W");
    }
    put_leap_line(h);
    h += END_LINE;
    return h;
}

// GLONASS time to UTC(SU) is -tau_c, referred to the UTC day of the frame that brought it.
std::string glonass_header() {
    std::string h = VERSION_GLONASS;
    rinex_nav_std_program_lines(h);
    if (const NAV_DELIVERY_T* d = delivered(GNSS_TYPE_GLO, NAV_PARAM_UTC)) {
        D64 tau_c = 0.0;
        Nav_get_glonass_tau_c_parameter(&tau_c);
        const D64 day_start = std::floor(d->tow / DAY_SECONDS) * DAY_SECONDS;
        UTC_TIME_T t = {};
        TCVT_convert_gps_to_utc_time_by_default_parameters(d->week, day_start, 0, &t);
        std::array<char, D19_12_WIDTH + 1> f{};
        E19_12_format(-tau_c, f.data());
        append(h, CORR_FORMAT, t.year, t.month, t.day, f.data(), "", "CORR TO SYSTEM TIME");
    }
    put_leap_line(h);
    h += END_LINE;
    return h;
}

// ---- The header in place ----

// Length of the provisional header of each file: the headers hold a line only for what the log
// delivered and so grow during the log.
struct HeaderPlace {
    long gps;
    long glonass;
};
HeaderPlace Header_len{};

// ---- Records ----

constexpr char EPOCH_FORMAT[] = "%2d %02d%3d%3d%3d%3d%5.1f%s%s%s\n";

void put_line(std::FILE* fp, const char* line) {
    if (std::fputs(line, fp) < 0) {
        rinex_note_write_error(fp);
    }
}

void epoch_line(std::FILE* fp, U08 number, const UTC_TIME_T& t, D64 c0, D64 c1, D64 c2) {
    std::array<std::array<char, D19_12_WIDTH + 1>, 3> f{};
    E19_12_format(c0, f[0].data());
    E19_12_format(c1, f[1].data());
    E19_12_format(c2, f[2].data());
    // The epoch second is the calendar second truncated toward zero, as in every version. A
    // calendar field too wide for its columns (no satellite broadcasts such a date) is clamped so
    // that the line keeps its columns.
    const auto field = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    std::array<char, LINE_BUF> line{};
    std::snprintf(line.data(), line.size(), EPOCH_FORMAT, field(number, 99),
                  ((t.year % 100) + 100) % 100, field(t.month, 99), field(t.day, 99),
                  field(t.hour, 99), field(t.minute, 99), std::trunc(t.sec), f[0].data(),
                  f[1].data(), f[2].data());
    put_line(fp, line.data());
}

// Three blanks and the first count of the four fields.
void orbit_line(std::FILE* fp, D64 a, D64 b, D64 c = 0.0, D64 d = 0.0, int count = 4) {
    const std::array<D64, 4> values = {a, b, c, d};
    std::array<char, 3 + 4 * D19_12_WIDTH + 2> line{};
    char* p = line.data();
    *p++ = ' ';
    *p++ = ' ';
    *p++ = ' ';
    for (int i = 0; i < count && i < 4; ++i) {
        E19_12_format(values[static_cast<std::size_t>(i)], p);
        p += D19_12_WIDTH;
    }
    *p++ = '\n';
    *p = '\0';
    put_line(fp, line.data());
}

void gps_record(std::FILE* fp, const NAV_RECORD_T& rec) {
    const EPH_T& e = rec.kepler;
    UTC_TIME_T t = {};
    TCVT_convert_gps_to_utc_time_by_default_parameters(e.WN, static_cast<D64>(e.toc), 0, &t);
    epoch_line(fp, rec.number, t, e.af0, e.af1, e.af2);
    orbit_line(fp, e.IODE, e.Crs, e.delta_n, e.M0);
    orbit_line(fp, e.Cuc, e.e, e.Cus, e.sqrt_A);
    orbit_line(fp, e.toe, e.Cic, e.Omega_0, e.Cis);
    orbit_line(fp, e.i0, e.Crc, e.omega, e.Omega_dot);
    orbit_line(fp, e.IDOT, e.codes_on_L2, static_cast<D64>(e.WN), e.L2_P_data_flag);
    orbit_line(fp, e.SV_accuracy_meters, e.health, e.TGD, e.IODC);
    orbit_line(fp, Nav_transmission_time_in_toc_week(e.toc, e.start_tow),
               static_cast<D64>(e.fit_interval), 0.0, 0.0, 2);
}

void glonass_record(std::FILE* fp, const NAV_RECORD_T& rec) {
    const GLOEPH_T& g = rec.glonass;
    UTC_TIME_T utc = {};
    TCVT_convert_glo_time_to_utc(static_cast<S16>(g.N4), g.NT, g.tb, &utc);
    // The message frame time tk in seconds of the UTC day.
    S16 wn = 0;
    D64 frame_tow = 0.0;
    TCVT_convert_glonass_to_gps_tow(static_cast<S16>(g.N4), g.NT, g.tod, 0, &wn, &frame_tow);
    const D64 frame_of_day = frame_tow - std::floor(frame_tow / DAY_SECONDS) * DAY_SECONDS;
    epoch_line(fp, rec.number, utc, -static_cast<D64>(g.tau_n), static_cast<D64>(g.gamma_n),
               frame_of_day);
    // The health: the most significant bit of B_n, 0 for a healthy satellite.
    const auto health = static_cast<D64>((g.healthy >> 3) & 1U);
    orbit_line(fp, g.Xn, g.dXn, g.ddXn, health);
    orbit_line(fp, g.Yn, g.dYn, g.ddYn, rec.glonass_channel);
    orbit_line(fp, g.Zn, g.dZn, g.ddZn, static_cast<D64>(g.En));
}

// The notice about the constellations left out, once a run.
bool Left_out_noted = false;
constexpr char LEFT_OUT_TEXT[] =
    "convert_veltrox_raw: RINEX 2.11 has no BeiDou and no QZSS: their observations and "
    "navigation data are left out\n";

}  // namespace

void rinex_211_note_left_out() {
    if (!Left_out_noted) {
        Left_out_noted = true;
        std::fputs(LEFT_OUT_TEXT, stderr);
    }
}

void rinex_nav_211_headers(std::FILE* gps, std::FILE* glonass) {
    if (gps != nullptr) {
        rinex_nav_put_header_in_place(gps, gps_header(), &Header_len.gps);
    }
    if (glonass != nullptr) {
        rinex_nav_put_header_in_place(glonass, glonass_header(), &Header_len.glonass);
    }
}

void rinex_nav_211_record(std::FILE* gps, std::FILE* glonass, const NAV_RECORD_T& rec) {
    switch (rec.message) {
        case NavMessage::GPS_LNAV:
            if (gps != nullptr) {
                gps_record(gps, rec);
            }
            return;
        case NavMessage::GLONASS_FDMA:
            if (glonass != nullptr) {
                glonass_record(glonass, rec);
            }
            return;
        case NavMessage::QZSS_LNAV:
        case NavMessage::BEIDOU_D1:
        case NavMessage::BEIDOU_D2:
            rinex_211_note_left_out();
            return;
    }
}

void RINEX_211_reset() {
    Left_out_noted = false;
    Header_len = {};
}
