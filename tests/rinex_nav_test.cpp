// Navigation header and records as written to a stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "const.h"
#include "encode_gps.h"
#include "ephemeris.h"
#include "gps_samples.h"
#include "nav.h"
#include "obs.h"
#include "rinex.h"
#include "rinex_nav_format.h"
#include "run_support.h"
#include "subframe.h"

namespace vtx_test {
namespace {

// Everything written to a temporary stream by `write`, read back.
template <typename F>
std::string written(F write) {
    // The stream is opened for update, so what the callback wrote can be read back through it, and
    // fclose removes the file.
    std::FILE* fp = std::tmpfile();
    write(fp);
    std::string out;
    // An update stream needs a positioning call between writing and reading. It also returns to
    // offset 0 wherever the callback left the position, so a header rewritten in place is read
    // back together with the records behind it.
    std::rewind(fp);
    char buf[4096];
    std::size_t n;
    // A short read still yields n > 0 and is appended; the loop ends at the first read of zero
    // bytes. The length comes from n, so the text needs no terminator and may hold any byte.
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) {
        out.append(buf, n);
    }
    std::fclose(fp);
    return out;
}

// Header labels start in column 61, index 60. A line without that column gives an empty label;
// calling substr(60) on a line shorter than 60 characters would throw.
std::string label_of(const std::string& line) {
    return line.size() > 60 ? line.substr(60) : "";
}

// The writers take their selection, ephemerides and received parameters from program-wide state
// rather than from arguments, so the fixture resets that state on both sides of a test.
class RinexNavTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_all_units();
        SF_init();
        // This pins the run date in the PGM line, which InitialHeaderText compares as 20251222
        // 000000 UTC. The last argument, 1, replaces a value already present in the environment.
        setenv("SOURCE_DATE_EPOCH", "1766361600", 1);  // 2025-12-22 00:00:00 UTC
    }
    void TearDown() override {
        unsetenv("SOURCE_DATE_EPOCH");
        reset_all_units();
    }
    // Selections add up: a second type leaves the first in place, which is how a test reaches the
    // Mixed version line.
    static void select(std::initializer_list<S16> types) {
        for (S16 t : types) {
            RINEX_set_output_measurement(t);
        }
    }
};

// The expected first lines have four parts of 20 columns: version, file type, satellite system and
// label. The padding is part of the comparison, so a change of spacing here fails the tests.
const char kMixed[] =
    "     3.02           N: GNSS NAV DATA    M: Mixed            RINEX VERSION / TYPE";
const char kGps[] =
    "     3.02           N: GNSS NAV DATA    G: GPS              RINEX VERSION / TYPE";
const char kGlonass[] =
    "     3.02           N: GNSS NAV DATA    R: GLONASS          RINEX VERSION / TYPE";
const char kBds[] =
    "     3.02           N: GNSS NAV DATA    C: BDS              RINEX VERSION / TYPE";
const char kQzss[] =
    "     3.02           N: GNSS NAV DATA    J: QZSS             RINEX VERSION / TYPE";
const char kSbas[] =
    "     3.02           N: GNSS NAV DATA    S: SBAS             RINEX VERSION / TYPE";

// Which lines a selection gets, in order.
TEST_F(RinexNavTest, HeaderLinesPerSelection) {
    const std::vector<std::string> common_head = {"PGM / RUN BY / DATE", "COMMENT", "COMMENT"};
    struct Case {
        std::vector<S16> selection;
        const char* version;
        std::vector<std::string> middle;  // labels between the comments and LEAP SECONDS
    };
    const std::string iono = "IONOSPHERIC CORR";
    const std::string tsc = "TIME SYSTEM CORR";
    // GPS brings two ionosphere lines and the time system line, QZSS two ionosphere lines and no
    // time line, and the other types none. With two types selected the middle lines are joined,
    // GPS before QZSS: GPS and QZSS give four ionosphere lines and one time line.
    const std::vector<Case> cases = {
        {{GNSS_TYPE_GPS}, kGps, {iono, iono, tsc}},
        {{GNSS_TYPE_GLO}, kGlonass, {}},
        {{GNSS_TYPE_BD2}, kBds, {}},
        {{GNSS_TYPE_QZSS}, kQzss, {iono, iono}},
        {{GNSS_TYPE_SBAS}, kSbas, {}},
        {{GNSS_TYPE_GPS, GNSS_TYPE_QZSS}, kMixed, {iono, iono, iono, iono, tsc}},
        {{GNSS_TYPE_GPS, GNSS_TYPE_SBAS}, kMixed, {iono, iono, tsc}},
        {{GNSS_TYPE_GLO, GNSS_TYPE_BD2}, kMixed, {}},
    };
    for (const Case& c : cases) {
        // Without this reset the selections of earlier cases would remain, and the GLONASS case
        // would see GPS selected as well and get the Mixed line.
        reset_all_units();
        for (S16 t : c.selection) {
            RINEX_set_output_measurement(t);
        }
        const auto lines = split_lines(written(rinex_write_nav_header));
        std::vector<std::string> labels;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            labels.push_back(label_of(lines[i]));
        }
        std::vector<std::string> expected = common_head;
        expected.insert(expected.end(), c.middle.begin(), c.middle.end());
        expected.push_back("LEAP SECONDS");
        expected.push_back("END OF HEADER");
        // Stops the test before lines[0] is read from an empty vector.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.version) << c.selection.size() << " " << c.selection[0];
        EXPECT_EQ(labels, expected) << c.selection.size() << " " << c.selection[0];
    }
}

TEST_F(RinexNavTest, InitialHeaderText) {
    select({GNSS_TYPE_GPS, GNSS_TYPE_QZSS});
    // No subframe has been decoded yet, so the coefficients print as zeros, but the lines are
    // present at full width and the leap seconds already read 18. Lines that appeared only after
    // reception would change the header length and break an overwrite in place.
    const std::string expected =
        std::string(kMixed) + "\n" +
        "Veltrox FW host     Veltrox Corp.       20251222 000000 UTC PGM / RUN BY / DATE\n"
        "Veltrox FW kernel 1.100.38                                  COMMENT\n"
        "Vtx test version                                            COMMENT\n"
        "GPSA    .0000e+00   .0000e+00   .0000e+00   .0000e+00       IONOSPHERIC CORR\n"
        "GPSB    .0000e+00   .0000e+00   .0000e+00   .0000e+00       IONOSPHERIC CORR\n"
        "QZSA    .0000e+00   .0000e+00   .0000e+00   .0000e+00       IONOSPHERIC CORR\n"
        "QZSB    .0000e+00   .0000e+00   .0000e+00   .0000e+00       IONOSPHERIC CORR\n"
        "GPUT   .0000000000E+01  .000000000E+01      0    0          TIME SYSTEM CORR\n"
        "    18                                                      LEAP SECONDS\n"
        "                                                            END OF HEADER\n";
    EXPECT_EQ(written(rinex_write_nav_header), expected);
}

// The values of the 2023-03-14 broadcast file through subframe 4 page 18 into the header.
TEST_F(RinexNavTest, HeaderWithReceivedParameters) {
    select({GNSS_TYPE_GPS});
    // The broadcast page holds just the low eight bits of the UTC reference week, 2253 mod 256 =
    // 205. The full 2253 expected in the GPUT line therefore needs a current week, set before the
    // page is decoded.
    Obs_set_meas_time(1, 2253, 400000.0, 1000);
    const auto w = synth::encode_gps_subframe4_page18(gps_iono_utc_2023_03_14(), 1000);
    ASSERT_EQ(SF_gps_qzss_update_subframe4(0, w.data()), 1);
    const auto lines = split_lines(written(rinex_write_nav_header));
    // Nine lines: version, program, two comments, two ionosphere lines, time system, leap seconds
    // and end. The assertion also guards the fixed indexes below.
    ASSERT_EQ(lines.size(), 9U);
    // The mantissa is written with no digit before the point. The first coefficient is 31 steps of
    // 2^-30, or 2.887e-08, which appears as .2887e-07.
    EXPECT_EQ(lines[4],
              "GPSA    .2887e-07   .7451e-08  -.1192e-06   .0000e+00       IONOSPHERIC CORR");
    EXPECT_EQ(lines[5],
              "GPSB    .1331e+06   .0000e+00  -.2621e+06   .1311e+06       IONOSPHERIC CORR");
    // a0 is -6 steps of 2^-30, a1 is -4 steps of 2^-50, and the reference time is 99 steps of 4096
    // s, which is 405504.
    EXPECT_EQ(lines[6],
              "GPUT  -.5587935448E-08 -.355271368E-14 405504 2253          TIME SYSTEM CORR");
    EXPECT_EQ(lines[6][6], '-');  // a negative a0 puts its sign in column 7
    EXPECT_EQ(lines[7], "    18                                                      LEAP SECONDS");
}

// Both header writes have the same length, so the records behind the first stay intact.
TEST_F(RinexNavTest, SecondHeaderOverwritesTheFirstInPlace) {
    select({GNSS_TYPE_GPS, GNSS_TYPE_QZSS, GNSS_TYPE_GLO});
    Obs_set_meas_time(1, 2400, 1000.0, 1000);
    std::string first_header;
    std::string file = written([&](std::FILE* fp) {
        rinex_write_nav_header(fp);
        // Writing began at offset 0, so this position is the length of the first header. It is the
        // offset the second header must end on, and the place where the file is split further
        // down.
        first_header = std::to_string(std::ftell(fp));
        // The pointer refers to the stored record itself, so values set through it show up in what
        // rinex_write_nav_body writes for the same satellite.
        EPH_T* e = Eph_gps_qzss_get_reference(GNSS_TYPE_GPS, 1);
        e->WN = 2400;
        e->toc = 7200;
        e->af0 = -1.5e-4F;
        rinex_write_nav_body(fp, 1, GNSS_TYPE_GPS);
        rinex_write_nav_body(fp, 1, GNSS_TYPE_GPS);
        // Extreme but possible parameters for the final header; a reference time of seven
        // digits fills its field up to the a1 field, as the fixed columns of the line demand.
        auto p = gps_iono_utc_2023_03_14();
        p.alpha = {-127 * std::ldexp(1.0, -30), 127 * std::ldexp(1.0, -27),
                   -128 * std::ldexp(1.0, -24), 1 * std::ldexp(1.0, -24)};
        p.beta = {-128 * 2048.0, 127 * 16384.0, -128 * 65536.0, 127 * 65536.0};
        // -2^-30 times 2^31 is -2, printed as -.2000000000E+01. The next line gives 2^-50 times
        // 8388607, printed as .745057971E-08.
        p.a0 = -std::ldexp(1.0, -30) * 2147483648.0;
        p.a1 = std::ldexp(1.0, -50) * 8388607.0;
        // 255 times 4096 is 1044480. Its seven digits leave no blank after the exponent of a1,
        // hence E-081044480 in the expected line.
        p.tot = 255 * 4096.0;
        // 128 weeks ahead of the current week 2400 is half the span of an eight-bit week number,
        // the farthest point at which the full week is still expected back, here as 2528.
        p.wnt = 2400 + 128;
        p.delta_t_ls = -128;
        SF_gps_qzss_update_subframe4(0, synth::encode_gps_subframe4_page18(p, 1).data());
        p.data_id = 3;
        p.delta_t_ls = 127;
        // This second page carries 127 leap seconds and goes in under the other first argument.
        // The header is still expected to show -128, so it must not displace the values of the
        // page before it.
        SF_gps_qzss_update_subframe4(1, synth::encode_gps_subframe4_page18(p, 1).data());
        std::fflush(fp);
        // The end of the records is noted before going back to the start, so that the position can
        // be restored once the header has been rewritten.
        const long end = std::ftell(fp);
        std::rewind(fp);
        rinex_write_nav_header(fp);
        // A longer second header would run into the first record, and a shorter one would leave
        // the tail of the old header in front of it.
        EXPECT_EQ(std::to_string(std::ftell(fp)), first_header);
        std::fseek(fp, end, SEEK_SET);
    });
    const std::size_t header_len = std::stoul(first_header);
    // The same two records written to a stream of their own give the reference for everything
    // behind the header.
    const std::string records_written = written([](std::FILE* fp) {
        rinex_write_nav_body(fp, 1, GNSS_TYPE_GPS);
        rinex_write_nav_body(fp, 1, GNSS_TYPE_GPS);
    });
    EXPECT_EQ(file.substr(header_len), records_written);
    const auto lines = split_lines(file.substr(0, header_len));
    EXPECT_EQ(lines.back(),
              "                                                            END OF HEADER");
    for (const std::string& line : lines) {
        if (label_of(line) == "TIME SYSTEM CORR") {
            EXPECT_EQ(
                line,
                "GPUT  -.2000000000E+01  .745057971E-081044480 2528          TIME SYSTEM CORR");
        }
        if (label_of(line) == "LEAP SECONDS") {
            EXPECT_EQ(line,
                      "  -128                                                      LEAP SECONDS");
        }
    }
}

// A record with hand-picked values shows every field in its column.
TEST_F(RinexNavTest, GpsRecordLayout) {
    // The fields get the distinct values 1 to 25 in the order they are written, so a swapped or
    // missing field shows at once. The week breaks the sequence: 2400 stands between 18 and 19 on
    // the sixth line.
    EPH_T* e = Eph_gps_qzss_get_reference(GNSS_TYPE_GPS, 9);
    e->WN = 2400;
    e->toc = 2 * 3600 + 60 + 7;  // Sunday 2026-01-04 02:01:07
    // 1.5 and -0.25 are exact in binary, so the twelve decimals show no rounding. The minus sign
    // takes the column that is blank before a positive value, which is why the two fields touch.
    e->af0 = 1.5F;
    e->af1 = -0.25F;
    e->af2 = 0.0F;
    e->IODE = 1;
    e->Crs = 2;
    e->delta_n = 3;
    e->M0 = 4;
    e->Cuc = 5;
    e->e = 6;
    e->Cus = 7;
    e->sqrt_A = 8;
    e->toe = 9;
    e->Cic = 10;
    e->Omega_0 = 11;
    e->Cis = 12;
    e->i0 = 13;
    e->Crc = 14;
    e->omega = 15;
    e->Omega_dot = 16;
    e->IDOT = 17;
    e->codes_on_L2 = 18;
    e->L2_P_data_flag = 19;
    e->SV_accuracy_meters = 20;
    e->health = 21;
    e->TGD = 22;
    e->IODC = 23;
    e->start_tow = 24;
    e->fit_interval = 25;
    const std::string expected =
        "G09 2026  1  4  2  1  7 1.500000000000e+00-2.500000000000e-01 0.000000000000e+00\n"
        "     1.000000000000e+00 2.000000000000e+00 3.000000000000e+00 4.000000000000e+00\n"
        "     5.000000000000e+00 6.000000000000e+00 7.000000000000e+00 8.000000000000e+00\n"
        "     9.000000000000e+00 1.000000000000e+01 1.100000000000e+01 1.200000000000e+01\n"
        "     1.300000000000e+01 1.400000000000e+01 1.500000000000e+01 1.600000000000e+01\n"
        "     1.700000000000e+01 1.800000000000e+01 2.400000000000e+03 1.900000000000e+01\n"
        "     2.000000000000e+01 2.100000000000e+01 2.200000000000e+01 2.300000000000e+01\n"
        "     2.400000000000e+01 2.500000000000e+01\n";
    EXPECT_EQ(written([](std::FILE* fp) { rinex_write_nav_body(fp, 9, GNSS_TYPE_GPS); }), expected);
}

// The last line's transmission time refers to the week of orbit line 5, the week of toc, also
// for a message sent in the week before or after it.
TEST_F(RinexNavTest, TransmissionTimeRefersToTheWeekOfToc) {
    struct Case {
        const char* what;
        S32 toc;
        U32 start_tow;
        const char* field;
    };
    // A difference start_tow - toc of more than 302400 s either way moves the time by one week of
    // 604800 s. 597606 - 0 is too large, so 597606 - 604800 = -7194 is written; 6 - 597600 is too
    // small, so 6 + 604800 = 604806. A difference of exactly 302400 stays as it is.
    const std::vector<Case> cases = {
        {"same week", 7200, 3600, " 3.600000000000e+03"},
        {"sent on Saturday, toc on Sunday of the next week", 0, 597606, "-7.194000000000e+03"},
        {"sent on Sunday, toc on Saturday of the week before", 597600, 6, " 6.048060000000e+05"},
        {"half a week apart either way stays", 302400, 0, " 0.000000000000e+00"},
        {"half a week back stays", 0, 302400, " 3.024000000000e+05"},
    };
    for (const Case& c : cases) {
        EPH_T* e = Eph_gps_qzss_get_reference(GNSS_TYPE_QZSS, 2);
        e->WN = 2400;
        e->toc = c.toc;
        e->start_tow = c.start_tow;
        e->fit_interval = 4;
        const auto lines = split_lines(
            written([](std::FILE* fp) { rinex_write_nav_body(fp, 2, GNSS_TYPE_QZSS); }));
        ASSERT_EQ(lines.size(), 8U) << c.what;
        // An orbit line has four blanks and then fields of 19 columns, the first of which is the
        // transmission time on the last line. The sign column is part of the field, so positive
        // values are compared with their leading blank.
        EXPECT_EQ(lines[7].substr(4, 19), c.field) << c.what;
    }
}

TEST_F(RinexNavTest, SatelliteColumn) {
    struct Case {
        U08 number;
        S16 gnss_type;
        const char* column;
    };
    const std::vector<Case> cases = {{9, GNSS_TYPE_GPS, "G09"},  {10, GNSS_TYPE_GPS, "G10"},
                                     {32, GNSS_TYPE_GPS, "G32"}, {1, GNSS_TYPE_QZSS, "J01"},
                                     {5, GNSS_TYPE_QZSS, "J05"}, {6, GNSS_TYPE_BD2, "C06"},
                                     {15, GNSS_TYPE_BD2, "C15"}, {1, GNSS_TYPE_BD2, "C01"},
                                     {24, GNSS_TYPE_GLO, "R24"}, {3, GNSS_TYPE_GLO, "R03"}};
    for (const Case& c : cases) {
        const std::string text = written([&](std::FILE* fp) {
            // GLONASS and BeiDou have writers of their own; rinex_write_nav_body covers GPS and
            // QZSS and writes nothing when given the GLONASS type.
            if (c.gnss_type == GNSS_TYPE_GLO) {
                rinex_write_glonav_body(fp, c.number);
            } else if (c.gnss_type == GNSS_TYPE_BD2) {
                rinex_write_bd2nav_body(fp, c.number);
            } else {
                rinex_write_nav_body(fp, c.number, static_cast<U08>(c.gnss_type));
            }
        });
        const auto lines = split_lines(text);
        // A GLONASS record is the epoch line and three orbit lines; the others have seven orbit
        // lines.
        ASSERT_EQ(lines.size(), c.gnss_type == GNSS_TYPE_GLO ? 4U : 8U) << c.column;
        EXPECT_EQ(lines[0].substr(0, 3), c.column);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Full lines have 80 columns, as 23 + 3 * 19 for the epoch line or 4 + 4 * 19 for an
            // orbit line. The eighth line holds two values and ends at 4 + 2 * 19 = 42, without
            // padding.
            const bool short_line = c.gnss_type != GNSS_TYPE_GLO && i == 7;
            EXPECT_EQ(lines[i].size(), short_line ? 42U : 80U) << c.column << " line " << i;
        }
    }
}

TEST_F(RinexNavTest, NumbersWithoutARecordWriteNothing) {
    // Numbers on both sides of the valid range are tried. For GPS and GLONASS the limit is tight:
    // SatelliteColumn gets records for GPS 32 and GLONASS 24, while 33 and 25 give nothing here.
    const std::string text = written([](std::FILE* fp) {
        rinex_write_nav_body(fp, 0, GNSS_TYPE_GPS);
        rinex_write_nav_body(fp, 33, GNSS_TYPE_GPS);
        rinex_write_nav_body(fp, 11, GNSS_TYPE_QZSS);
        rinex_write_nav_body(fp, 1, GNSS_TYPE_GLO);
        rinex_write_glonav_body(fp, 0);
        rinex_write_glonav_body(fp, 25);
        rinex_write_bd2nav_body(fp, 0);
        rinex_write_bd2nav_body(fp, 64);
        rinex_write_bd2nav_body(fp, 200);
    });
    EXPECT_EQ(text, "");
}

TEST_F(RinexNavTest, BeidouRecordEpochAndSpareColumns) {
    BD2EPH_T* b = Eph_beidou_get_reference(6);
    // Week 0 and second 0 of BeiDou time are 2006-01-01 00:00:00, so a writer that counted from
    // the GPS epoch of 1980 would show in the date.
    b->WN = 0;
    b->toc = 0;
    b->IDOT = 1.0;
    b->TGD1 = -std::ldexp(1.0F, -30);
    b->TGD2 = std::ldexp(1.0F, -29);
    b->IODC = 17;
    // 345678 s is more than half a week after toc 0, yet it is expected unchanged: the one-week
    // shift of the GPS and QZSS record does not apply here.
    b->start_tow = 345678;
    const auto lines = split_lines(written([](std::FILE* fp) { rinex_write_bd2nav_body(fp, 6); }));
    ASSERT_EQ(lines.size(), 8U);
    EXPECT_EQ(lines[0].substr(0, 23), "C06 2006  1  1  0  0  0");
    EXPECT_EQ(lines[5],
              "     1.000000000000e+00 0.000000000000e+00 0.000000000000e+00 0.000000000000e+00");
    // Column 43 is where the third field starts, 4 + 2 * 19 = 42 as an index. The values are
    // -2^-30 and 2^-29.
    EXPECT_EQ(lines[6].substr(42), "-9.313225746155e-10 1.862645149231e-09");
    EXPECT_EQ(lines[7], "     3.456780000000e+05 1.700000000000e+01");
}

TEST_F(RinexNavTest, GlonassRecordClockAndFrequencyNumber) {
    GLOEPH_T* g = Eph_glonass_get_reference(10);
    // N4 counts four-year intervals from 1996 and NT the days within one, both starting at 1.
    // Interval 7 begins in 1996 + 6 * 4 = 2020, so day 1 is 2020-01-01.
    g->N4 = 7;
    g->NT = 1;
    g->tb = 3 * 3600 + 15 * 60;  // Moscow time 03:15, UTC 00:15
    g->tau_n = 0.0F;
    g->gamma_n = 0.0F;
    g->tod = 0;
    g->k_num = -7;
    g->healthy = 0;
    g->Xn = -12345.5;
    const auto lines = split_lines(written([](std::FILE* fp) { rinex_write_glonav_body(fp, 10); }));
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0].substr(0, 23), "R10 2020  1  1  0 15  0");
    // tau_n 0 negated is -0, written as the plain zero field; the frame time tod 0 is zero.
    EXPECT_EQ(lines[0].substr(23), " 0.000000000000e+00 0.000000000000e+00 0.000000000000e+00");
    EXPECT_EQ(lines[1].substr(0, 23), "    -1.234550000000e+04");
    // The frequency number is the fourth field of its line, at index 4 + 3 * 19 = 61, and keeps
    // its sign.
    EXPECT_EQ(lines[2].substr(61), "-7.000000000000e+00");
    // The clock field holds tau_n with the opposite sign, so +2^-14 comes out as -6.103515625e-05.
    // A nonzero value is needed to see this, since the zero above looks the same either way.
    g->tau_n = std::ldexp(1.0F, -14);
    const auto again = split_lines(written([](std::FILE* fp) { rinex_write_glonav_body(fp, 10); }));
    EXPECT_EQ(again[0].substr(23, 19), "-6.103515625000e-05");
}

}  // namespace
}  // namespace vtx_test
