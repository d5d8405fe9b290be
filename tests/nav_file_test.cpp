// The navigation file of whole conversions of GPS and QZSS logs: records in RINEX 3.02 order,
// the week resolved against the receiver's week, the header written twice in place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "encode_gps.h"
#include "gps_samples.h"
#include "log_builder.h"
#include "main.h"
#include "nav_file_support.h"
#include "run_support.h"

namespace vtx_test {
namespace {

constexpr double kPi = 3.1415926535898;

std::string header_line(const NavFile& f, const std::string& label) {
    for (const std::string& line : f.header) {
        if (line.size() > 60 && line.substr(60) == label) {
            return line;
        }
    }
    return {};
}

// Appends the three subframes of an ephemeris, each as one 0xE0 frame.
void add_ephemeris(LogBuilder& log, U08 prn, const synth::GpsEphemerisValues& v) {
    const auto sf = synth::encode_gps_ephemeris(v);
    for (U08 s = 1; s <= 3; ++s) {
        log.frame(msg_e0(prn, s, sf[s - 1].data()));
    }
}

void add_page18(LogBuilder& log, U08 prn, const synth::GpsIonoUtcValues& p) {
    log.frame(msg_e0(prn, 4, synth::encode_gps_subframe4_page18(p, 27000).data()));
}

// All numbers of one record (SV / EPOCH / SV CLK after the epoch, then the orbit lines).
std::vector<double> record_numbers(const std::vector<std::string>& record) {
    std::vector<double> values;
    for (std::size_t i = 0; i < record.size(); ++i) {
        const std::size_t first = i == 0 ? 23 : 4;
        for (std::size_t pos = first; pos + 19 <= record[i].size(); pos += 19) {
            values.push_back(std::strtod(record[i].substr(pos, 19).c_str(), nullptr));
        }
    }
    return values;
}

// The source values in RINEX 3.02 order with the quantisation step of each.
struct Expected {
    const char* name;
    double value;
    double lsb;
};

std::vector<Expected> rinex_order(const synth::GpsEphemerisValues& v, int week, double accuracy) {
    const double sc = kPi;
    return {{"af0", v.af0, std::ldexp(1.0, -31)},
            {"af1", v.af1, std::ldexp(1.0, -43)},
            {"af2", v.af2, std::ldexp(1.0, -55)},
            {"IODE", double(v.iode), 0},
            {"Crs", v.crs, std::ldexp(1.0, -5)},
            {"delta_n", v.delta_n, std::ldexp(1.0, -43) * sc},
            {"M0", v.m0, std::ldexp(1.0, -31) * sc},
            {"Cuc", v.cuc, std::ldexp(1.0, -29)},
            {"e", v.e, std::ldexp(1.0, -33)},
            {"Cus", v.cus, std::ldexp(1.0, -29)},
            {"sqrt_A", v.sqrt_a, std::ldexp(1.0, -19)},
            {"toe", v.toe, 0},
            {"Cic", v.cic, std::ldexp(1.0, -29)},
            {"Omega_0", v.omega0, std::ldexp(1.0, -31) * sc},
            {"Cis", v.cis, std::ldexp(1.0, -29)},
            {"i0", v.i0, std::ldexp(1.0, -31) * sc},
            {"Crc", v.crc, std::ldexp(1.0, -5)},
            {"omega", v.omega, std::ldexp(1.0, -31) * sc},
            {"Omega_dot", v.omega_dot, std::ldexp(1.0, -43) * sc},
            {"IDOT", v.idot, std::ldexp(1.0, -43) * sc},
            {"codes_on_L2", double(v.codes_on_l2), 0},
            {"week", double(week), 0},
            {"L2_P", double(v.l2_p_flag), 0},
            {"accuracy", accuracy, 0},
            {"health", double(v.health), 0},
            {"TGD", v.tgd, std::ldexp(1.0, -31)},
            {"IODC", double(v.iodc), 0},
            {"transmission time", v.transmission_time, 0},
            {"fit interval", 4.0, 0}};
}

void expect_record(const std::vector<std::string>& record, const synth::GpsEphemerisValues& v,
                   int week, double accuracy) {
    const std::vector<double> got = record_numbers(record);
    const std::vector<Expected> want = rinex_order(v, week, accuracy);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        // One step of the broadcast field, plus the 13 significant digits of the file.
        const double tol = want[i].lsb + std::fabs(want[i].value) * 1e-12;
        EXPECT_LE(std::fabs(got[i] - want[i].value), tol) << want[i].name;
    }
}

using NavFileTest = NavConversionTest;

// A log recorded in 2026: the receiver week 2400 comes from a 0xDC before the subframes.
TEST_F(NavFileTest, Log2026GetsItsOwnWeek) {
    auto v = gps_g01_2023_03_14();
    v.week = 2400;
    auto p = gps_iono_utc_2023_03_14();
    p.wnt = 2400;
    LogBuilder log;
    log.frame(msg_dc(1, 2400, 170000000, 1000));
    add_page18(log, 1, p);
    add_ephemeris(log, 1, v);
    const NavFile f = convert(log, {"G"});
    ASSERT_EQ(f.body.size(), 8U);
    // Week 2400 begins on Sunday 2026-01-04; toc is Tuesday 00:00.
    EXPECT_EQ(f.body[0].substr(0, 23), "G01 2026  1  6  0  0  0");
    expect_record(f.body, v, 2400, 2.4);
    EXPECT_EQ(header_line(f, "TIME SYSTEM CORR"),
              "GPUT  -.5587935448E-08 -.355271368E-14 405504 2400          TIME SYSTEM CORR");
}

// The same subframes without any measurement time: the week stays in 1024..2047.
TEST_F(NavFileTest, WithoutMeasurementTimeTheWeekStaysInTheOldRange) {
    auto v = gps_g01_2023_03_14();
    v.week = 2400;
    auto p = gps_iono_utc_2023_03_14();
    p.wnt = 2400;
    LogBuilder log;
    add_page18(log, 1, p);
    add_ephemeris(log, 1, v);
    const NavFile f = convert(log, {"G"});
    ASSERT_EQ(f.body.size(), 8U);
    const int week = 2400 % 1024 + 1024;  // 1376: 2006-05-21 to 27
    EXPECT_EQ(f.body[0].substr(0, 23), "G01 2006  5 23  0  0  0");
    expect_record(f.body, v, week, 2.4);
    EXPECT_EQ(header_line(f, "TIME SYSTEM CORR").substr(45, 5), " 1632");  // 96 + 1536
}

TEST_F(NavFileTest, GpsAndQzssRecordsInDecodingOrder) {
    const auto g = gps_g01_2023_03_14();
    const auto j = qzss_j02_2023_03_14();
    LogBuilder log;
    log.frame(msg_dc(1, 2253, 165000000, 1000));
    add_page18(log, 1, gps_iono_utc_2023_03_14());
    add_page18(log, 193, qzss_iono_2023_03_14());
    add_ephemeris(log, 194, j);
    add_ephemeris(log, 1, g);
    const NavFile f = convert(log, {"G", "J"});
    ASSERT_EQ(f.body.size(), 16U);
    EXPECT_EQ(f.header[0],
              "     3.02           N: GNSS NAV DATA    M: Mixed            RINEX VERSION / TYPE");
    EXPECT_EQ(f.body[0].substr(0, 23), "J02 2023  3 14  0  0  0");
    EXPECT_EQ(f.body[8].substr(0, 23), "G01 2023  3 14  0  0  0");
    expect_record({f.body.begin(), f.body.begin() + 8}, j, 2253, 3.4);
    expect_record({f.body.begin() + 8, f.body.end()}, g, 2253, 2.4);
    // The QZSS coefficients of data ID 3 and the GPS ones each in their own lines.
    const std::vector<std::string> iono = {
        "GPSA    .2887e-07   .7451e-08  -.1192e-06   .0000e+00       IONOSPHERIC CORR",
        "GPSB    .1331e+06   .0000e+00  -.2621e+06   .1311e+06       IONOSPHERIC CORR",
        "QZSA    .2980e-07  -.2235e-07  -.3576e-06  -.2384e-06       IONOSPHERIC CORR",
        "QZSB    .1208e+06  -.6554e+05   .9830e+06   .3211e+07       IONOSPHERIC CORR"};
    EXPECT_EQ(std::vector<std::string>(f.header.begin() + 4, f.header.begin() + 8), iono);
}

// Collector behaviour seen in the file: one record per new issue of data.
TEST_F(NavFileTest, OneRecordPerNewEphemeris) {
    auto v = gps_g01_2023_03_14();
    LogBuilder log;
    log.frame(msg_dc(1, 2253, 165000000, 1000));
    add_ephemeris(log, 5, v);  // new: record
    add_ephemeris(log, 5, v);  // the same again: nothing
    v.iodc = 12 + 256;         // IODC changed alone: record
    add_ephemeris(log, 5, v);
    const auto sf = synth::encode_gps_ephemeris(v);
    log.frame(msg_e0(5, 3, sf[2].data()));  // subframe 3 alone: nothing
    log.frame(msg_e0(0, 1, sf[0].data()));  // PRN 0: dropped
    log.frame(msg_e0(0, 2, sf[1].data()));
    log.frame(msg_e0(0, 3, sf[2].data()));
    const NavFile f = convert(log, {"G"});
    ASSERT_EQ(f.body.size(), 16U);
    EXPECT_EQ(f.body[0].substr(0, 3), "G05");
    EXPECT_EQ(f.body[8].substr(0, 3), "G05");
    EXPECT_EQ(f.body[6].substr(61), " 1.200000000000e+01");
    EXPECT_EQ(f.body[14].substr(61), " 2.680000000000e+02");
}

// The final header has the length of the provisional one: with the creation stamp fixed, a
// run without navigation data writes the provisional header, and a run with records puts them
// right behind a header of exactly that length.
TEST_F(NavFileTest, FinalHeaderHasTheLengthOfTheProvisionalOne) {
    const std::vector<std::vector<std::string>> selections = {
        {"G"}, {"J"}, {"S"}, {"G", "J"}, {"R"}, {"C"}, {"G", "J", "R", "C", "S"}};
    for (const auto& sel : selections) {
        SCOPED_TRACE(testing::PrintToString(sel));
        const NavFile empty = convert(LogBuilder().frame(msg_dc(1, 2400, 1000, 1000)), sel);
        EXPECT_EQ(empty.body.size(), 0U);
        EXPECT_EQ(empty.text.size(), empty.header_bytes);
        EXPECT_EQ(empty.header[0].size(), 80U);

        LogBuilder log;
        log.frame(msg_dc(1, 2400, 1000, 1000));
        auto p = gps_iono_utc_2023_03_14();
        p.wnt = 2400;
        p.delta_t_ls = -12;
        add_page18(log, 1, p);
        p.data_id = 3;
        add_page18(log, 193, p);
        auto v = gps_g01_2023_03_14();
        v.week = 2400;
        add_ephemeris(log, 1, v);
        add_ephemeris(log, 193, v);
        const NavFile full = convert(log, sel);
        EXPECT_EQ(full.header_bytes, empty.header_bytes);
        EXPECT_EQ(full.header.size(), empty.header.size());
        EXPECT_NE(header_line(full, "LEAP SECONDS"), header_line(empty, "LEAP SECONDS"));
        // The records follow the header directly and each is whole.
        const bool gps = std::find(sel.begin(), sel.end(), "G") != sel.end();
        const bool qzss = std::find(sel.begin(), sel.end(), "J") != sel.end();
        EXPECT_EQ(full.body.size(), 8U * (gps + qzss));
        for (std::size_t i = 0; i < full.body.size(); ++i) {
            EXPECT_EQ(full.body[i].size(), i % 8 == 7 ? 42U : 80U) << i;
        }
    }
}

TEST_F(NavFileTest, QzssAloneAndSbasAloneHaveAVersionLine) {
    const NavFile q = convert(LogBuilder().frame(msg_dc(1, 2400, 1000, 1000)), {"J"});
    EXPECT_EQ(q.header[0],
              "     3.02           N: GNSS NAV DATA    J: QZSS             RINEX VERSION / TYPE");
    const NavFile s = convert(LogBuilder().frame(msg_dc(1, 2400, 1000, 1000)), {"S"});
    EXPECT_EQ(s.header[0],
              "     3.02           N: GNSS NAV DATA    S: SBAS             RINEX VERSION / TYPE");
}

}  // namespace
}  // namespace vtx_test
