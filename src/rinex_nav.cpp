// The navigation file: the fixed-width number fields, the choice of the version's writer, the
// header put in place of the provisional one, and the RINEX 3.02 writer (the header, written
// twice at the same place so that every line has a fixed width, and the per-satellite records).
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "const.h"
#include "ephemeris.h"
#include "nav.h"
#include "obs.h"
#include "rinex.h"
#include "rinex_211.h"
#include "rinex_internal.h"
#include "rinex_nav_format.h"
#include "rinex_version.h"
#include "time_convert.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Number fields

// Layout of one scientific field: [blanks][sign or blank]{d.ddd | .dddd}[e|E][sign][2 digits].
struct SCI_FIELD_T {
    // Length of the finished field without its terminator. put_sci_field never looks at it, so the
    // other members must add up to it: leading blanks, one sign column, the point, the significant
    // digits and four exponent characters. For D12_04 that is 2 + 1 + 1 + 4 + 4 = 12.
    int width;
    int leading_blanks;
    bool digit_before_point;  // d.ddd (exponent of the value) or .dddd (exponent + 1)
    int significant_digits;
    char exp_char;
    // Applies to exact zeros and to values too small for two exponent digits. With 1 in a .dddd
    // layout, zero reads .0000000000E+01.
    int zero_exponent;  // written exponent of a zero value
};

// The D layouts serve the 3.02 writer. The value 1234 becomes 1.234000000000e+03 in D19_12 but
// .1234e+04 in D12_04, because a layout without a digit before the point raises the exponent by
// one.
constexpr SCI_FIELD_T D19_12 = {D19_12_WIDTH, 0, true, 13, 'e', 0};
constexpr SCI_FIELD_T D12_04 = {D12_04_WIDTH, 2, false, 4, 'e', 0};
constexpr SCI_FIELD_T D17_10 = {D17_10_WIDTH, 1, false, 10, 'E', 1};
constexpr SCI_FIELD_T D16_09 = {D16_09_WIDTH, 1, false, 9, 'E', 1};
// The E layouts fill the same widths as their D counterparts but put a digit before the point and
// use a capital E. Where the D layout starts with the point, the extra digit takes the place of
// one leading blank, so 1234 in E12_04 is 1.2340E+03.
constexpr SCI_FIELD_T E19_12 = {D19_12_WIDTH, 0, true, 13, 'E', 0};
constexpr SCI_FIELD_T E12_04 = {D12_04_WIDTH, 1, true, 5, 'E', 0};
constexpr SCI_FIELD_T E17_10 = {D17_10_WIDTH, 0, true, 11, 'E', 0};
constexpr SCI_FIELD_T E16_09 = {D16_09_WIDTH, 0, true, 10, 'E', 0};

// The layout has room for two exponent digits. sci_format turns anything smaller into zero and
// anything larger into a row of nines.
constexpr int MAX_WRITTEN_EXPONENT = 99;

// The size passed to snprintf is the width plus the terminator, so every output buffer must hold
// at least width + 1 characters.
void right_aligned_text(const SCI_FIELD_T& f, const char* text, char* str) {
    std::snprintf(str, static_cast<std::size_t>(f.width) + 1, "%*s", f.width, text);
}

// Writes the field from its sign, its significant digits and the exponent to be written.
void put_sci_field(const SCI_FIELD_T& f, bool negative, const char* digits, int written_exp,
                   char* str) {
    // The caller supplies at least significant_digits characters in digits and a buffer of width +
    // 1. Nothing here is bounded by the width.
    int pos = 0;
    for (int i = 0; i < f.leading_blanks; ++i) {
        str[pos++] = ' ';
    }
    // The sign always takes a column, blank for a positive value, so adjoining fields stay aligned
    // and need no separator between them.
    str[pos++] = negative ? '-' : ' ';
    if (f.digit_before_point) {
        str[pos++] = digits[0];
        str[pos++] = '.';
        for (int i = 1; i < f.significant_digits; ++i) {
            str[pos++] = digits[i];
        }
    } else {
        str[pos++] = '.';
        for (int i = 0; i < f.significant_digits; ++i) {
            str[pos++] = digits[i];
        }
    }
    str[pos++] = f.exp_char;
    str[pos++] = written_exp < 0 ? '-' : '+';
    // The remainder keeps the exponent to two characters whatever is passed in. sci_format has
    // already limited it to 99, so no digit is lost on that path.
    const int magnitude = std::abs(written_exp) % 100;
    str[pos++] = static_cast<char>('0' + magnitude / 10);
    str[pos++] = static_cast<char>('0' + magnitude % 10);
    str[pos] = '\0';
}

// The string of zeros must be at least as long as the largest significant_digits in the layouts,
// which is 13.
void put_zero_field(const SCI_FIELD_T& f, char* str) {
    constexpr char ZEROS[] = "0000000000000000";
    put_sci_field(f, false, ZEROS, f.zero_exponent, str);
}

// Handles NaN, infinity and zero first, then takes rounded digits from snprintf and lays them out
// again. For 9.9996 in D12_04, snprintf gives 1.000e+01, so the digits are 1000, the exponent 1
// becomes 2, and the field ends in .1000e+02.
void sci_format(const SCI_FIELD_T& f, double x, char* str) {
    if (std::isnan(x)) {
        right_aligned_text(f, "NaN", str);
        return;
    }
    if (std::isinf(x)) {
        right_aligned_text(f, x < 0 ? "-Inf" : "Inf", str);
        return;
    }
    // A zero of either sign is the blank-signed zero field.
    if (x == 0.0) {
        put_zero_field(f, str);
        return;
    }
    const bool negative = x < 0.0;
    const double magnitude = std::fabs(x);

    // The C library's E conversion gives the rounded mantissa, carry into the exponent
    // included; the exponent is then rebuilt from its value with exactly two digits.
    char buf[48];
    // One digit stands before the point, so the precision is one less than the number of
    // significant digits. The absolute value is used because the sign is placed separately.
    std::snprintf(buf, sizeof buf, "%.*e", f.significant_digits - 1, magnitude);
    char digits[24];
    int nd = 0;
    const char* p = buf;
    // Collects digits only, which drops the decimal point whatever character the locale uses for
    // it, and stops at the exponent letter.
    for (; *p != '\0' && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9' && nd < f.significant_digits) {
            digits[nd++] = *p;
        }
    }
    // strtol takes the sign and any number of digits, so a three-digit exponent such as e-103 is
    // read whole before the range checks below.
    const int exponent = (*p == 'e') ? static_cast<int>(std::strtol(p + 1, nullptr, 10)) : 0;
    // Moving the point in front of the first digit divides the mantissa by ten, so the exponent
    // goes up by one: 1.234e+03 is .1234e+04.
    const int written_exp = f.digit_before_point ? exponent : exponent + 1;

    // Tested on the exponent to be written, after the shift for .dddd layouts. The zero written
    // here carries no sign, even for a negative value.
    if (written_exp < -MAX_WRITTEN_EXPONENT) {
        put_zero_field(f, str);
        return;
    }
    // Too large a value saturates at the largest number the field can show and keeps its sign: in
    // D19_12, 1e120 becomes 9.999999999999e+99.
    if (written_exp > MAX_WRITTEN_EXPONENT) {
        constexpr char NINES[] = "9999999999999999";
        put_sci_field(f, negative, NINES, MAX_WRITTEN_EXPONENT, str);
        return;
    }
    put_sci_field(f, negative, digits, written_exp, str);
}

// ---------------------------------------------------------------------------------------------
// Header

constexpr char NAV_VERSION_MIXED[] =
    "     3.02           N: GNSS NAV DATA    M: Mixed            RINEX VERSION / TYPE\n";
constexpr char NAV_VERSION_GPS[] =
    "     3.02           N: GNSS NAV DATA    G: GPS              RINEX VERSION / TYPE\n";
constexpr char NAV_VERSION_GLONASS[] =
    "     3.02           N: GNSS NAV DATA    R: GLONASS          RINEX VERSION / TYPE\n";
constexpr char NAV_VERSION_BDS[] =
    "     3.02           N: GNSS NAV DATA    C: BDS              RINEX VERSION / TYPE\n";
constexpr char NAV_VERSION_QZSS[] =
    "     3.02           N: GNSS NAV DATA    J: QZSS             RINEX VERSION / TYPE\n";
constexpr char NAV_VERSION_SBAS[] =
    "     3.02           N: GNSS NAV DATA    S: SBAS             RINEX VERSION / TYPE\n";

// Three fields of 20 columns put the label at column 61, where RINEX header labels begin. These
// widths are minimums, so a longer text would push the label to the right.
constexpr char PGM_FORMAT[] = "%-20s%-20s%20sPGM / RUN BY / DATE\n";
constexpr char PGM_NAME[] = "Veltrox FW host";
constexpr char PGM_RUN_BY[] = "Veltrox Corp.";
constexpr char COMMENT_FORMAT[] = "%-60sCOMMENT\n";
constexpr char COMMENT_KERNEL[] = "Veltrox FW kernel 1.100.38";
constexpr char COMMENT_VERSION[] = "Vtx test version ";
// The label and blank take 5 columns, the four coefficients 48 and the trailing blanks 7, which
// makes 60 before the line's label.
constexpr char IONO_FORMAT[] = "%4s%1s%12s%12s%12s%12s       IONOSPHERIC CORR\n";
// The columns are 4 + 1 + 17 + 16 + 7 + 5 and ten blanks, 60 in all. The field widths must match
// the formatters that fill them.
constexpr char TIME_CORR_FORMAT[] = "%4s %17s%16s%7s%5s          TIME SYSTEM CORR\n";
constexpr char LEAP_FORMAT[] = "%6s%54sLEAP SECONDS\n";
constexpr char END_FORMAT[] = "%60sEND OF HEADER\n";

constexpr int TOT_WIDTH = 7;
constexpr int WNT_WIDTH = 5;
constexpr int LEAP_WIDTH = 6;
constexpr std::size_t CREATE_STAMP_BUF = 22;

void int_field(long value, int width, char* out) {
    rinex_nav_int_field(value, width, out);
}

// Mixed mode is asked first; otherwise the first enabled system in the order below decides. The
// result is null when none of them is enabled, and callers have to check for that.
const char* nav_version_line() {
    if (RINEX_is_gnss_mixed_mode() != 0) {
        return NAV_VERSION_MIXED;
    }
    if (RINEX_is_able_to_output_measurement(GNSS_TYPE_GPS) != 0) {
        return NAV_VERSION_GPS;
    }
    if (RINEX_is_able_to_output_measurement(GNSS_TYPE_GLO) != 0) {
        return NAV_VERSION_GLONASS;
    }
    if (RINEX_is_able_to_output_measurement(GNSS_TYPE_BD2) != 0) {
        return NAV_VERSION_BDS;
    }
    if (RINEX_is_able_to_output_measurement(GNSS_TYPE_QZSS) != 0) {
        return NAV_VERSION_QZSS;
    }
    if (RINEX_is_able_to_output_measurement(GNSS_TYPE_SBAS) != 0) {
        return NAV_VERSION_SBAS;
    }
    return nullptr;
}

// Takes the return value of fprintf or fputs, which is negative on failure. The error is recorded
// and writing goes on, so callers need no error path of their own.
void note(int result) {
    if (result < 0) {
        rinex_note_write_error();
    }
}

// Both arrays start at zero, so the two lines always have numbers to print. The second set arrives
// as integers and goes through the same scientific field: 131072 is written as .1311e+06.
void put_iono_lines(std::FILE* fp, S16 gnss_type, const char* label_a, const char* label_b) {
    F32 a[4] = {};
    S32 b[4] = {};
    Nav_get_iono_parameter(gnss_type, a, b);
    char fa[4][D12_04_WIDTH + 1];
    char fb[4][D12_04_WIDTH + 1];
    for (int i = 0; i < 4; ++i) {
        D12_04_format(static_cast<double>(a[i]), fa[i]);
        D12_04_format(static_cast<double>(b[i]), fb[i]);
    }
    note(std::fprintf(fp, IONO_FORMAT, label_a, " ", fa[0], fa[1], fa[2], fa[3]));
    note(std::fprintf(fp, IONO_FORMAT, label_b, " ", fb[0], fb[1], fb[2], fb[3]));
}

// ---------------------------------------------------------------------------------------------
// Records

constexpr char SYS_GLONASS = Constellation_table[GNSS_TYPE_GLO].letter;
constexpr char SYS_BEIDOU = Constellation_table[GNSS_TYPE_BD2].letter;

// The literal 0 pads a one-digit number, giving G05, while the other format gives G12. The last
// three conversions have no blanks between them because each field begins with its own sign
// column. The total is 3 + 5 + 15 + 57 = 80 columns.
constexpr char EPOCH_FORMAT_ONE_DIGIT[] = "%c0%d %s %s %s %s %s %s%s%s%s\n";
constexpr char EPOCH_FORMAT_TWO_DIGITS[] = "%c%2d %s %s %s %s %s %s%s%s%s\n";
constexpr int YEAR_WIDTH = 4;
constexpr int CALENDAR_WIDTH = 2;
// Four blanks and four fields of 19 make 80 columns. The two-field variant below ends the line
// after 42, without trailing blanks.
constexpr char ORBIT_FORMAT_4[] = "    %s%s%s%s\n";
constexpr char ORBIT_FORMAT_2[] = "    %s%s\n";

// The satellite takes columns 1 to 3: the letter and the number in two digits, 0-padded.
void print_epoch_line(std::FILE* fp_nav, char letter, U08 number, const UTC_TIME_T& t, D64 c0,
                      D64 c1, D64 c2) {
    char f0[D19_12_WIDTH + 1];
    char f1[D19_12_WIDTH + 1];
    char f2[D19_12_WIDTH + 1];
    D19_12_format(c0, f0);
    D19_12_format(c1, f1);
    D19_12_format(c2, f2);
    const auto year = static_cast<U16>(t.year);
    const auto month = static_cast<U08>(t.month);
    const auto day = static_cast<U08>(t.day);
    const auto hour = static_cast<U08>(t.hour);
    const auto minute = static_cast<U08>(t.minute);
    // The epoch second is the calendar second truncated toward zero.
    const auto second = static_cast<int>(std::trunc(t.sec));
    // Each calendar field keeps its width, so that the line keeps its 80 characters even for a
    // date no satellite broadcasts (a GLONASS day number beyond the four-year interval gives a
    // day of three digits): such a field is filled with '*'.
    char fy[YEAR_WIDTH + 1];
    char fc[5][CALENDAR_WIDTH + 1];
    // int_field fills an overlong value with asterisks instead of letting it widen the line, which
    // a plain %2d would do.
    int_field(year, YEAR_WIDTH, fy);
    const int calendar[5] = {month, day, hour, minute, second};
    for (int k = 0; k < 5; ++k) {
        int_field(calendar[k], CALENDAR_WIDTH, fc[k]);
    }
    const char* format = number < 10 ? EPOCH_FORMAT_ONE_DIGIT : EPOCH_FORMAT_TWO_DIGITS;
    note(std::fprintf(fp_nav, format, letter, number, fy, fc[0], fc[1], fc[2], fc[3], fc[4], f0, f1,
                      f2));
}

// The letter is a parameter because GPS and QZSS share this path. The epoch is the clock reference
// time toc, counted in seconds of week wn.
void print_nav_record_sv_epoch_sv_clk(std::FILE* fp_nav, char letter, U08 prn, S16 wn, S32 toc,
                                      D64 af0, D64 af1, D64 af2) {
    UTC_TIME_T utc = {};
    TCVT_convert_gps_to_utc_time_by_default_parameters(wn, static_cast<D64>(toc), 0, &utc);
    print_epoch_line(fp_nav, letter, prn, utc, af0, af1, af2);
}

void print_glonav_record_sv_epoch_sv_clk(std::FILE* fp_nav, U08 /*gnss*/, U08 slot, S32 tb,
                                         F32 tau_n, F32 gamma_n, U16 NT, S32 tod, S16 N4) {
    UTC_TIME_T utc = {};
    TCVT_convert_glo_time_to_utc(N4, NT, tb, &utc);
    S16 wn = 0;
    D64 frame_tow = 0.0;
    TCVT_convert_glonass_to_gps_tow(N4, NT, tod, 0, &wn, &frame_tow);
    // RINEX defines the GLONASS clock bias field as minus tau_n, so the sign is turned here, while
    // gamma_n is written as it is.
    print_epoch_line(fp_nav, SYS_GLONASS, slot, utc, -static_cast<D64>(tau_n),
                     static_cast<D64>(gamma_n), frame_tow);
}

// The calendar conversion takes a GPS week and second, so the BeiDou week and toc are converted to
// those first. Passing the BeiDou week straight on would give a wrong date.
void print_bd2nav_record_sv_epoch_sv_clk(std::FILE* fp_nav, U08 /*gnss*/, U08 svid, S16 wn, S32 toc,
                                         D64 af0, D64 af1, D64 af2) {
    S16 gps_wn = 0;
    D64 gps_tow = 0.0;
    TCVT_convert_bd_to_gps_time(wn, static_cast<D64>(toc), &gps_wn, &gps_tow);
    UTC_TIME_T bdt = {};
    TCVT_convert_gps_to_utc_time_by_default_parameters(gps_wn, gps_tow, 0, &bdt);
    print_epoch_line(fp_nav, SYS_BEIDOU, svid, bdt, af0, af1, af2);
}

// Readers identify a value by its line and position alone, so the order of the arguments is part
// of the file format.
void print_nav_record_orbit_1_to_6(std::FILE* fp_nav, D64 x, D64 y, D64 z, D64 w) {
    char fx[D19_12_WIDTH + 1];
    char fy[D19_12_WIDTH + 1];
    char fz[D19_12_WIDTH + 1];
    char fw[D19_12_WIDTH + 1];
    D19_12_format(x, fx);
    D19_12_format(y, fy);
    D19_12_format(z, fz);
    D19_12_format(w, fw);
    note(std::fprintf(fp_nav, ORBIT_FORMAT_4, fx, fy, fz, fw));
}

void print_nav_record_orbit_7(std::FILE* fp_nav, D64 x, D64 y) {
    char fx[D19_12_WIDTH + 1];
    char fy[D19_12_WIDTH + 1];
    D19_12_format(x, fx);
    D19_12_format(y, fy);
    note(std::fprintf(fp_nav, ORBIT_FORMAT_2, fx, fy));
}

// The six orbit lines that GPS, QZSS and BeiDou share up to line 4.
void print_kepler_orbit_1_to_4(std::FILE* fp, const EPH_T& e) {
    print_nav_record_orbit_1_to_6(fp, e.IODE, e.Crs, e.delta_n, e.M0);
    print_nav_record_orbit_1_to_6(fp, e.Cuc, e.e, e.Cus, e.sqrt_A);
    print_nav_record_orbit_1_to_6(fp, e.toe, e.Cic, e.Omega_0, e.Cis);
    print_nav_record_orbit_1_to_6(fp, e.i0, e.Crc, e.omega, e.Omega_dot);
}

// ---------------------------------------------------------------------------------------------
// Choice of writer, header in place

void write_record(std::FILE* fp, const NAV_RECORD_T& rec) {
    // The version is asked for at each record. A new version needs a case here and another in
    // rinex_write_nav_header, since a value without a case writes nothing.
    switch (RINEX_get_version()) {
        case RINEX_VERSION_302:
            rinex_nav_302_record(fp, rec);
            return;
        case RINEX_VERSION_305:
            rinex_nav_305_record(fp, rec);
            return;
        case RINEX_VERSION_400:
            rinex_nav_400_record(fp, rec);
            return;
        case RINEX_VERSION_211:
            // RINEX 2.11 keeps GLONASS in a file of its own, so its writer gets both streams and
            // picks one by the message type.
            rinex_nav_211_record(fp, rinex_glonass_nav_stream(), rec);
            return;
    }
}

// Length of the provisional header of the file being written (RINEX 3.05 and 4.00, whose headers
// hold a line only for what the log delivered and so grow during the log).
long Header_len = 0;

// Records move in chunks of this size when the final header needs more room.
constexpr std::size_t MOVE_CHUNK = std::size_t{1} << 16;
// One static buffer serves every move, so two moves must not run at the same time.
std::array<char, MOVE_CHUNK> Move_buf;

// Moves the bytes [from, to) of the file forward by delta, last chunk first, so that every chunk
// is read before the bytes it lies on are overwritten.
bool move_forward(std::FILE* fp, long from, long to, long delta) {
    // Works back from the end. With from 100, to 70100 and delta 80, the first pass reads 65536
    // bytes at 4564 and writes them at 4644; the second reads the remaining 4464 at 100 and writes
    // them at 180.
    long pos = to;
    while (pos > from) {
        const long left = pos - from;
        const std::size_t n =
            left < static_cast<long>(MOVE_CHUNK) ? static_cast<std::size_t>(left) : MOVE_CHUNK;
        pos -= static_cast<long>(n);
        // The stream must be open for both reading and writing. The second seek sets the target
        // and is also what C requires between a read and a write on the same stream. A failure
        // part way leaves the chunks already moved where they are.
        if (std::fseek(fp, pos, SEEK_SET) != 0 || std::fread(Move_buf.data(), 1, n, fp) != n ||
            std::fseek(fp, pos + delta, SEEK_SET) != 0 ||
            std::fwrite(Move_buf.data(), 1, n, fp) != n) {
            return false;
        }
    }
    return true;
}

}  // namespace

// An empty file simply receives the header and its length is remembered. Later calls shift
// everything behind the old header to make room and write the new one from offset 0. If the header
// grows from 800 to 880 bytes, the records move from 800 to 880.
void rinex_nav_put_header_in_place(std::FILE* fp, const std::string& h, long* header_len) {
    // ftell fails on a stream that cannot seek, such as a pipe. The error is then recorded and
    // nothing is written.
    const long start = std::ftell(fp);
    if (start < 0 || std::fseek(fp, 0, SEEK_END) != 0) {
        rinex_note_write_error();
        return;
    }
    const long end = std::ftell(fp);
    const auto len = static_cast<long>(h.size());
    if (end <= 0) {
        *header_len = len;
        note(std::fputs(h.c_str(), fp));
        return;
    }
    // The header may keep its length or grow, never shrink: a shorter one would leave the tail of
    // the old header in front of the records. An equal length skips the move. Any failure leaves
    // header_len unchanged.
    if (len < *header_len || end < *header_len ||
        (len > *header_len && !move_forward(fp, *header_len, end, len - *header_len)) ||
        std::fseek(fp, 0, SEEK_SET) != 0) {
        rinex_note_write_error();
        return;
    }
    note(std::fputs(h.c_str(), fp));
    *header_len = len;
}

// This and the wrappers after it bind one layout each. The caller's buffer must hold the layout's
// width plus a terminator.
void D19_12_format(double x, char* str) {
    sci_format(D19_12, x, str);
}
void D12_04_format(double x, char* out) {
    sci_format(D12_04, x, out);
}
void D17_10_format(double x, char* str) {
    sci_format(D17_10, x, str);
}
void D16_09_format(double x, char* str) {
    sci_format(D16_09, x, str);
}

// The 2.11 writer uses this one for its clock, orbit and time correction fields.
void E19_12_format(double x, char* str) {
    sci_format(E19_12, x, str);
}
void E12_04_format(double x, char* out) {
    sci_format(E12_04, x, out);
}
void E17_10_format(double x, char* str) {
    sci_format(E17_10, x, str);
}
void E16_09_format(double x, char* str) {
    sci_format(E16_09, x, str);
}

// Right-aligns the value and needs a buffer of width + 1 characters. With width 6, 18 becomes four
// blanks and 18.
void rinex_nav_int_field(long value, int width, char* out) {
    // A value too wide for the field (no broadcast value is) fills it with '*' so that the header
    // keeps its length.
    const int n = std::snprintf(out, static_cast<std::size_t>(width) + 1, "%*ld", width, value);
    // snprintf returns the length it would have needed, so truncation shows as a result above the
    // width: 12345678 in 7 columns returns 8 and becomes seven asterisks. Without this, the cut
    // number would pass for a valid one.
    if (n > width) {
        std::memset(out, '*', static_cast<std::size_t>(width));
        out[width] = '\0';
    }
}

// Points into a constant line at column 41, where the 20-column system text starts. The string
// does not end there but runs on through the label and newline, so a caller must take 20
// characters. It is null when no system is enabled.
const char* rinex_nav_system_field() {
    const char* line = nav_version_line();
    // The version lines differ in their first 20 columns only.
    return line != nullptr ? line + 40 : nullptr;
}

// Which lines appear depends on the enabled systems, not on what has been received, and missing
// parameters still get a line. That keeps the header's length the same when it is written again
// with final values, provided the enabled systems have not changed.
void rinex_nav_302_header(std::FILE* fp_nav) {
    D64 utc_a0 = 0.0;
    D64 utc_a1 = 0.0;
    S32 utc_tot = 0;
    S16 utc_wnt = 0;
    Nav_get_utc_parameter(GNSS_TYPE_GPS, &utc_a0, &utc_a1, &utc_tot, &utc_wnt);
    const S16 delta_t_ls = Nav_get_delta_t_ls(GNSS_TYPE_GPS);

    char date_str[CREATE_STAMP_BUF] = {};
    get_create_utc_time(date_str);

    // With no system enabled there is no version line, and the header starts with the program
    // line.
    if (const char* version = nav_version_line()) {
        note(std::fputs(version, fp_nav));
    }
    note(std::fprintf(fp_nav, PGM_FORMAT, PGM_NAME, PGM_RUN_BY, date_str));
    note(std::fprintf(fp_nav, COMMENT_FORMAT, COMMENT_KERNEL));
    note(std::fprintf(fp_nav, COMMENT_FORMAT, COMMENT_VERSION));
    const bool gps = RINEX_is_able_to_output_measurement(GNSS_TYPE_GPS) != 0;
    if (gps) {
        put_iono_lines(fp_nav, GNSS_TYPE_GPS, "GPSA", "GPSB");
    }
    if (RINEX_is_able_to_output_measurement(GNSS_TYPE_QZSS) != 0) {
        put_iono_lines(fp_nav, GNSS_TYPE_QZSS, "QZSA", "QZSB");
    }
    if (gps) {
        char fa0[D17_10_WIDTH + 1];
        char fa1[D16_09_WIDTH + 1];
        char ftot[TOT_WIDTH + 1];
        char fwnt[WNT_WIDTH + 1];
        // The two coefficients have different widths, 17 and 16, so their formatters cannot be
        // swapped.
        D17_10_format(utc_a0, fa0);
        D16_09_format(utc_a1, fa1);
        int_field(utc_tot, TOT_WIDTH, ftot);
        int_field(utc_wnt, WNT_WIDTH, fwnt);
        note(std::fprintf(fp_nav, TIME_CORR_FORMAT, "GPUT", fa0, fa1, ftot, fwnt));
    }
    char fleap[LEAP_WIDTH + 1];
    // The leap second count is taken from the GPS data, and the line is written even when GPS
    // output is off.
    int_field(delta_t_ls, LEAP_WIDTH, fleap);
    note(std::fprintf(fp_nav, LEAP_FORMAT, fleap, " "));
    note(std::fprintf(fp_nav, END_FORMAT, " "));
}

// Writes one epoch line and then the orbit lines of the message type: seven for GPS, QZSS and
// BeiDou, three for GLONASS. Integer members are converted to D64 on the way, so they appear as
// scientific fields too.
void rinex_nav_302_record(std::FILE* fp_nav, const NAV_RECORD_T& rec) {
    switch (rec.message) {
        case NavMessage::GPS_LNAV:
        case NavMessage::QZSS_LNAV: {
            const EPH_T& e = rec.kepler;
            print_nav_record_sv_epoch_sv_clk(fp_nav, rec.system, rec.number, e.WN, e.toc, e.af0,
                                             e.af1, e.af2);
            print_kepler_orbit_1_to_4(fp_nav, e);
            print_nav_record_orbit_1_to_6(fp_nav, e.IDOT, e.codes_on_L2, e.WN, e.L2_P_data_flag);
            print_nav_record_orbit_1_to_6(fp_nav, e.SV_accuracy_meters, e.health, e.TGD, e.IODC);
            // The transmission time is expressed relative to the week of toc, as the epoch line
            // is. The BeiDou case below writes start_tow unchanged.
            print_nav_record_orbit_7(fp_nav, Nav_transmission_time_in_toc_week(e.toc, e.start_tow),
                                     e.fit_interval);
            break;
        }
        case NavMessage::GLONASS_FDMA: {
            const GLOEPH_T& g = rec.glonass;
            print_glonav_record_sv_epoch_sv_clk(fp_nav, GNSS_TYPE_GLO, rec.number, g.tb, g.tau_n,
                                                g.gamma_n, g.NT, g.tod, static_cast<S16>(g.N4));
            // Position, velocity and acceleration of one axis share a line, and the fourth field
            // carries an unrelated value. The health value goes out whole here, while the 2.11
            // writer reduces it to one bit.
            print_nav_record_orbit_1_to_6(fp_nav, g.Xn, g.dXn, g.ddXn, g.healthy);
            // The frequency channel comes from the record itself, not from the ephemeris
            // structure.
            print_nav_record_orbit_1_to_6(fp_nav, g.Yn, g.dYn, g.ddYn, rec.glonass_channel);
            print_nav_record_orbit_1_to_6(fp_nav, g.Zn, g.dZn, g.ddZn, g.En);
            break;
        }
        case NavMessage::BEIDOU_D1:
        case NavMessage::BEIDOU_D2: {
            const EPH_T& e = rec.kepler;
            print_bd2nav_record_sv_epoch_sv_clk(fp_nav, GNSS_TYPE_BD2, rec.number, e.WN, e.toc,
                                                e.af0, e.af1, e.af2);
            print_kepler_orbit_1_to_4(fp_nav, e);
            // The second and fourth fields are spares in the BeiDou layout. Zeros hold their
            // columns so that the week stays in third place.
            print_nav_record_orbit_1_to_6(fp_nav, e.IDOT, 0.0, e.WN, 0.0);
            print_nav_record_orbit_1_to_6(fp_nav, e.SV_accuracy_meters, e.health, e.TGD1, e.TGD2);
            // BeiDou has the clock data issue in the place where GPS and QZSS have the fit
            // interval.
            print_nav_record_orbit_7(fp_nav, e.start_tow, e.IODC);
            break;
        }
    }
}

// The 3.02 header goes out at the stream's current position, so returning to the start is up to
// the caller. The 3.05 and 4.00 headers are placed at the start by rinex_nav_put_header_in_place
// and share one remembered length, which allows one such file at a time.
void rinex_write_nav_header(std::FILE* fp_nav) {
    switch (RINEX_get_version()) {
        case RINEX_VERSION_302:
            rinex_nav_302_header(fp_nav);
            return;
        case RINEX_VERSION_305:
            rinex_nav_put_header_in_place(fp_nav, rinex_nav_305_header(), &Header_len);
            return;
        case RINEX_VERSION_400:
            rinex_nav_put_header_in_place(fp_nav, rinex_nav_400_header(), &Header_len);
            return;
        case RINEX_VERSION_211:
            rinex_nav_211_headers(fp_nav, rinex_glonass_nav_stream());
            return;
    }
}

// rec is not initialised here and is used only when the builder reports success. Otherwise nothing
// is written, and no error is recorded.
void rinex_write_nav_body(std::FILE* fp_nav, U08 prn, U08 gnss_type) {
    NAV_RECORD_T rec;
    if (Nav_record_gps_qzss(gnss_type, prn, &rec)) {
        write_record(fp_nav, rec);
    }
}

void rinex_write_glonav_body(std::FILE* fp_nav, U08 slot) {
    NAV_RECORD_T rec;
    if (Nav_record_glonass(slot, &rec)) {
        write_record(fp_nav, rec);
    }
}

void rinex_write_bd2nav_body(std::FILE* fp_nav, U08 svid) {
    NAV_RECORD_T rec;
    if (Nav_record_beidou(svid, &rec)) {
        write_record(fp_nav, rec);
    }
}

void rinex_write_nav_parameters(std::FILE* fp_nav) {
    if (RINEX_get_version() == RINEX_VERSION_400) {
        rinex_nav_400_parameters(fp_nav);
    }
}

// Like the other RINEX_put functions here, this does nothing when no navigation stream is open.
void RINEX_put_nav_header() {
    if (std::FILE* fp = rinex_nav_stream()) {
        rinex_write_nav_header(fp);
    }
}

void RINEX_put_nav_body(U08 prn, U08 gnss_type) {
    if (std::FILE* fp = rinex_nav_stream()) {
        rinex_write_nav_body(fp, prn, gnss_type);
    }
}

void RINEX_put_glonav_body(U08 slot) {
    if (std::FILE* fp = rinex_nav_stream()) {
        rinex_write_glonav_body(fp, slot);
    }
}

void RINEX_put_bd2nav_body(U08 svid) {
    if (std::FILE* fp = rinex_nav_stream()) {
        rinex_write_bd2nav_body(fp, svid);
    }
}

// Writes a record the caller has already built, without the lookup by satellite number that the
// body functions make.
void RINEX_put_nav_record(const NAV_RECORD_T& rec) {
    if (std::FILE* fp = rinex_nav_stream()) {
        write_record(fp, rec);
    }
}

// Runs the same writer on a memory stream, so the text is what a file of the current version would
// receive. An empty string means 2.11, or that the stream could not be opened or closed.
std::string RINEX_nav_record_text(const NAV_RECORD_T& rec) {
    // RINEX 2.11 spreads its records over two files: no text of one stream.
    if (RINEX_get_version() == RINEX_VERSION_211) {
        return {};
    }
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* fp = open_memstream(&data, &size);
    if (fp == nullptr) {
        return {};
    }
    write_record(fp, rec);
    // The stream has to be closed before data and size are read, because open_memstream brings
    // them up to date only on a flush or close.
    const bool ok = std::fclose(fp) == 0;
    std::string text = ok && data != nullptr ? std::string(data, size) : std::string();
    std::free(data);  // NOLINT(cppcoreguidelines-no-malloc): open_memstream's buffer
    return text;
}

void RINEX_put_nav_parameters() {
    if (RINEX_get_version() != RINEX_VERSION_400) {
        return;
    }
    if (std::FILE* fp = rinex_nav_stream()) {
        rinex_nav_400_parameters(fp);
    }
}

// Clears the header length of the 3.05 and 4.00 files and the state of the 4.00 writer. The two
// lengths of 2.11 are kept elsewhere and cleared by RINEX_211_reset.
void RINEX_nav_reset() {
    Header_len = 0;
    rinex_nav_400_reset();
}
