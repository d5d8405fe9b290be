// The navigation file of whole conversions of logs with GLONASS strings (0xE1), BeiDou D1
// subframes (0xE2) and D2 pages (0xE3): records in RINEX 3.02 order with GLONASS epochs in
// UTC and BeiDou epochs in BeiDou time, and a mixed log whose records follow decoding order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "encode_beidou.h"
#include "encode_glonass.h"
#include "encode_gps.h"
#include "glo_bds_samples.h"
#include "gps_samples.h"
#include "log_builder.h"
#include "main.h"
#include "nav_file_support.h"
#include "run_support.h"

namespace vtx_test {
namespace {

constexpr double kPi = 3.1415926535898;

using Lines = std::vector<std::string>;

// The records of a body: a record starts at every line whose first column is not blank.
std::vector<Lines> records_of(const Lines& body) {
    std::vector<Lines> records;
    for (const std::string& line : body) {
        if (!line.empty() && line[0] != ' ') {
            records.emplace_back();
        }
        if (!records.empty()) {
            records.back().push_back(line);
        }
    }
    return records;
}

// All numbers of one record: the three clock fields after the epoch, then the orbit lines.
std::vector<double> record_numbers(const Lines& record) {
    std::vector<double> values;
    for (std::size_t i = 0; i < record.size(); ++i) {
        const std::size_t first = i == 0 ? 23 : 4;
        for (std::size_t pos = first; pos + 19 <= record[i].size(); pos += 19) {
            values.push_back(std::strtod(record[i].substr(pos, 19).c_str(), nullptr));
        }
    }
    return values;
}

// A value expected in a record with the quantisation step of its broadcast field.
struct Expected {
    const char* name;
    double value;
    double lsb;
};

void expect_numbers(const Lines& record, const std::vector<Expected>& want) {
    const std::vector<double> got = record_numbers(record);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        // One step of the broadcast field, plus the 13 significant digits of the file.
        const double tol = want[i].lsb + std::fabs(want[i].value) * 1e-12;
        EXPECT_LE(std::fabs(got[i] - want[i].value), tol)
            << want[i].name << ": " << got[i] << " against " << want[i].value;
    }
}

// Every line of a record: 80 characters, the last GPS/BeiDou line 42.
void expect_line_widths(const Lines& record) {
    for (std::size_t i = 0; i < record.size(); ++i) {
        const bool short_last = record.size() == 8 && i == 7;
        EXPECT_EQ(record[i].size(), short_last ? 42U : 80U) << "line " << i << ": " << record[i];
    }
}

// GLONASS, RINEX 3.02: clock bias (-tau_n), relative frequency bias, message frame time; then
// position (km), velocity, acceleration and health, frequency number, age.
std::vector<Expected> glonass_order(const GlonassSample& r, double freq_num) {
    const double p11 = std::ldexp(1.0, -11);
    const double p20 = std::ldexp(1.0, -20);
    const double p30 = std::ldexp(1.0, -30);
    return {{"clock bias", r.clock_bias, p30},
            {"gamma_n", r.gamma_n, std::ldexp(1.0, -40)},
            {"frame time", r.frame_time, 0},
            {"X", r.x, p11},
            {"dX", r.vx, p20},
            {"ddX", r.ax, p30},
            {"health", r.health * 2, 0},
            {"Y", r.y, p11},
            {"dY", r.vy, p20},
            {"ddY", r.ay, p30},
            {"frequency number", freq_num, 0},
            {"Z", r.z, p11},
            {"dZ", r.vz, p20},
            {"ddZ", r.az, p30},
            {"age", r.age, 0}};
}

// BeiDou, RINEX 3.02, with the transmission time as the decoders set it.
std::vector<Expected> beidou_order(const BeidouSample& r, double transmission_time) {
    const double sc31 = std::ldexp(1.0, -31) * kPi;
    const double sc43 = std::ldexp(1.0, -43) * kPi;
    const double c31 = std::ldexp(1.0, -31);
    return {{"a0", r.af0, std::ldexp(1.0, -33)},
            {"a1", r.af1, std::ldexp(1.0, -50)},
            {"a2", r.af2, std::ldexp(1.0, -66)},
            {"AODE", r.aode, 0},
            {"Crs", r.crs, std::ldexp(1.0, -6)},
            {"delta_n", r.delta_n, sc43},
            {"M0", r.m0, sc31},
            {"Cuc", r.cuc, c31},
            {"e", r.e, std::ldexp(1.0, -33)},
            {"Cus", r.cus, c31},
            {"sqrt_A", r.sqrt_a, std::ldexp(1.0, -19)},
            {"toe", r.toe, 0},
            {"Cic", r.cic, c31},
            {"Omega_0", r.omega0, sc31},
            {"Cis", r.cis, c31},
            {"i0", r.i0, sc31},
            {"Crc", r.crc, std::ldexp(1.0, -6)},
            {"omega", r.omega, sc31},
            {"Omega_dot", r.omega_dot, sc43},
            {"IDOT", r.idot, sc43},
            {"spare", 0.0, 0},
            {"BDT week", r.week, 0},
            {"spare", 0.0, 0},
            {"accuracy", 2.4, 0},  // URAI 0, the smallest index covering the file's 2.0 m
            {"SatH1", r.sat_h1, 0},
            {"TGD1", r.tgd1, 1e-10},
            {"TGD2", r.tgd2, 1e-10},
            {"transmission time", transmission_time, 0},
            {"AODC", r.aodc, 0}};
}

void add_glonass(LogBuilder& log, const GlonassSample& r) {
    const auto strings = synth::encode_glonass_strings(glonass_values_of(r));
    for (U08 s = 1; s <= 5; ++s) {
        log.frame(msg_e1(static_cast<U08>(r.slot + 64), s, strings[s - 1u].data()));
    }
}

// D1 subframes 1..3 from second of week sow on.
void add_beidou_d1(LogBuilder& log, const BeidouSample& r, U32 sow) {
    const auto sf = synth::encode_bd2_d1_ephemeris(beidou_values_of(r), beidou_sample_iono(), sow);
    for (U08 s = 1; s <= 3; ++s) {
        log.frame(msg_e2(static_cast<U08>(200 + r.prn), s, sf[s - 1u].data()));
    }
}

// D2 subframe 1 pages first..last, 3 s apart from sow on.
void add_beidou_d2(LogBuilder& log, const BeidouSample& r, U32 sow, int first = 1, int last = 10) {
    const auto pages = synth::encode_bd2_d2_subframe1(beidou_values_of(r), sow);
    for (int p = first; p <= last; ++p) {
        log.frame(msg_e3(static_cast<U08>(200 + r.prn), 1,
                         pages[static_cast<std::size_t>(p - 1)].data()));
    }
}

using NavGloBdsFileTest = NavConversionTest;

TEST_F(NavGloBdsFileTest, GlonassRecordsInRinexOrder) {
    const GlonassSample& r01 = glonass_named("BRDM00DLR_S_2023_R01_0015");
    const GlonassSample& r02 = glonass_named("BRDM00DLR_S_2023_R02_0015");
    const GlonassSample& r01_late = glonass_named("BRDM00DLR_S_2023_R01_0145");
    const GlonassSample& r02_2013 = glonass_named("BRDM00DLR_R_2013_R02_0015");
    LogBuilder log;
    add_glonass(log, r01);
    add_glonass(log, r02);
    add_glonass(log, r01);       // the same tb again: no record
    add_glonass(log, r01_late);  // a new tb
    add_glonass(log, r02_2013);  // another year, but the tb of the last R02 record: no record
    const NavFile f = convert(log, {"R"});
    const std::vector<Lines> records = records_of(f.body);
    ASSERT_EQ(records.size(), 3U) << testing::PrintToString(f.body);
    // Epochs in UTC: tb of 03:15 and 04:45 Moscow time.
    EXPECT_EQ(records[0][0].substr(0, 23), "R01 2023  3 14  0 15  0");
    EXPECT_EQ(records[1][0].substr(0, 23), "R02 2023  3 14  0 15  0");
    EXPECT_EQ(records[2][0].substr(0, 23), "R01 2023  3 14  1 45  0");
    // No measurement of the slots: the frequency numbers come from the slot numbers.
    expect_numbers(records[0], glonass_order(r01, 1));
    expect_numbers(records[1], glonass_order(r02, -4));
    expect_numbers(records[2], glonass_order(r01_late, 1));
    for (const Lines& rec : records) {
        EXPECT_EQ(rec.size(), 4U);
        expect_line_widths(rec);
    }
}

TEST_F(NavGloBdsFileTest, GlonassFrequencyNumberOfAMeasuredSlotWins) {
    const GlonassSample& r01 = glonass_named("BRDM00DLR_S_2023_R01_0015");
    LogBuilder log;
    // Slot 1 measured with frequency number 3 (the slot table says 1).
    const E5Record glo{2, 0, 1, 3, 3, 44, 19100000.25, 102000000.5, 1500.25F, 1, 2, 3, 0};
    log.frame(msg_e5(1, 1, 2253, 172830000, 1000, 0, {glo}));
    add_glonass(log, r01);
    const NavFile f = convert(log, {"R"});
    const std::vector<Lines> records = records_of(f.body);
    ASSERT_EQ(records.size(), 1U);
    expect_numbers(records[0], glonass_order(r01, 3));
}

TEST_F(NavGloBdsFileTest, BeidouRecordsInRinexOrder) {
    const BeidouSample& c11 = beidou_named("AREG00PER_R_2020_C11_0300");
    const BeidouSample& c14 = beidou_named("AREG00PER_R_2020_C14_0500");
    const BeidouSample& c01 = beidou_named("BRDM00DLR_S_2023_C01_0000");
    const BeidouSample& c02 = beidou_named("BRDM00DLR_S_2023_C02_0000");
    LogBuilder log;
    add_beidou_d1(log, c11, 270018);
    add_beidou_d2(log, c01, 172800);
    add_beidou_d1(log, c14, 278568);
    add_beidou_d2(log, c02, 172830);
    const NavFile f = convert(log, {"C"});
    const std::vector<Lines> records = records_of(f.body);
    ASSERT_EQ(records.size(), 4U) << testing::PrintToString(f.body);
    // Epochs in BeiDou time, as the records of the files show them.
    EXPECT_EQ(records[0][0].substr(0, 23), "C11 2020  6 17  3  0  0");
    EXPECT_EQ(records[1][0].substr(0, 23), "C01 2023  3 14  0  0  0");
    EXPECT_EQ(records[2][0].substr(0, 23), "C14 2020  6 17  5  0  0");
    EXPECT_EQ(records[3][0].substr(0, 23), "C02 2023  3 14  0  0  0");
    // D1: the SOW of subframe 1; D2: the SOW of page 10.
    expect_numbers(records[0], beidou_order(c11, 270018));
    expect_numbers(records[1], beidou_order(c01, 172800 + 27));
    expect_numbers(records[2], beidou_order(c14, 278568));
    expect_numbers(records[3], beidou_order(c02, 172830 + 27));
    for (const Lines& rec : records) {
        EXPECT_EQ(rec.size(), 8U);
        expect_line_widths(rec);
    }
}

TEST_F(NavGloBdsFileTest, BeidouD2NeedsAnUnbrokenRunAndTwoCopiesOfAChange) {
    const BeidouSample& c01 = beidou_named("BRDM00DLR_S_2023_C01_0000");
    BeidouSample changed = c01;
    changed.toe = changed.toc = 176400;
    BeidouSample changed_again = c01;
    changed_again.toe = changed_again.toc = 180000;
    LogBuilder log;
    add_beidou_d2(log, c01, 172800, 1, 4);  // pages 1..4, then page 6 on: the run is broken
    add_beidou_d2(log, c01, 172800, 6, 10);
    add_beidou_d2(log, c01, 172830);            // record 1
    add_beidou_d2(log, c01, 172860);            // the same: nothing
    add_beidou_d2(log, changed, 172890);        // a change, once: nothing
    add_beidou_d2(log, changed, 172920);        // twice: record 2
    add_beidou_d2(log, changed_again, 172950);  // once
    // The second copy with the bit-inverted preamble: dropped, so it does not count.
    auto pages = synth::encode_bd2_d2_subframe1(beidou_values_of(changed_again), 172980);
    for (auto& page : pages) {
        page[0] ^= 0x3FF80000U;
        log.frame(msg_e3(201, 1, page.data()));
    }
    add_beidou_d2(log, changed_again, 173010);  // the real second copy: record 3
    const NavFile f = convert(log, {"C"});
    const std::vector<Lines> records = records_of(f.body);
    ASSERT_EQ(records.size(), 3U) << testing::PrintToString(f.body);
    EXPECT_EQ(records[0][0].substr(0, 23), "C01 2023  3 14  0  0  0");
    EXPECT_EQ(records[1][0].substr(0, 23), "C01 2023  3 14  1  0  0");
    EXPECT_EQ(records[2][0].substr(0, 23), "C01 2023  3 14  2  0  0");
    expect_numbers(records[0], beidou_order(c01, 172830 + 27));
    expect_numbers(records[1], beidou_order(changed, 172920 + 27));
    expect_numbers(records[2], beidou_order(changed_again, 173010 + 27));
}

// A mixed log: GPS, QZSS, GLONASS, BeiDou D1 and D2 navigation data interleaved with epochs.
// Each record is written when its last message arrives.
LogBuilder mixed_log() {
    const auto g01 = synth::encode_gps_ephemeris(gps_g01_2023_03_14());
    const auto j02 = synth::encode_gps_ephemeris(qzss_j02_2023_03_14());
    const auto r01 = synth::encode_glonass_strings(
        glonass_values_of(glonass_named("BRDM00DLR_S_2023_R01_0015")));
    const BeidouSample& c11 = beidou_named("AREG00PER_R_2020_C11_0300");
    const auto c11_sf =
        synth::encode_bd2_d1_ephemeris(beidou_values_of(c11), beidou_sample_iono(), 270018);
    const auto c01_pages = synth::encode_bd2_d2_subframe1(
        beidou_values_of(beidou_named("BRDM00DLR_S_2023_C01_0000")), 172800);

    LogBuilder log;
    NavLogEpochs epoch(log);
    epoch();
    log.frame(msg_e0(1, 1, g01[0].data()));
    for (U08 s = 1; s <= 3; ++s) {
        log.frame(msg_e1(65, s, r01[s - 1u].data()));
    }
    epoch();
    for (std::size_t p = 0; p < 5; ++p) {
        log.frame(msg_e3(201, 1, c01_pages[p].data()));
    }
    log.frame(msg_e2(211, 1, c11_sf[0].data()));
    log.frame(msg_e2(211, 2, c11_sf[1].data()));
    epoch();
    log.frame(msg_e1(65, 4, r01[3].data()));
    log.frame(msg_e1(65, 5, r01[4].data()));  // R01
    epoch();
    for (std::size_t p = 5; p < 10; ++p) {
        log.frame(msg_e3(201, 1, c01_pages[p].data()));  // C01 at page 10
    }
    log.frame(msg_e0(1, 2, g01[1].data()));
    log.frame(msg_e0(1, 3, g01[2].data()));  // G01
    epoch();
    log.frame(msg_e2(211, 3, c11_sf[2].data()));  // C11
    for (U08 s = 1; s <= 3; ++s) {
        log.frame(msg_e0(194, s, j02[s - 1u].data()));  // J02
    }
    epoch();
    return log;
}

TEST_F(NavGloBdsFileTest, MixedLogRecordsInDecodingOrder) {
    const LogBuilder log = mixed_log();
    const NavFile mixed = convert(log, {"G", "R", "C", "J"});
    EXPECT_EQ(mixed.header[0],
              "     3.02           N: GNSS NAV DATA    M: Mixed            RINEX VERSION / TYPE");
    const std::vector<Lines> records = records_of(mixed.body);
    std::vector<std::string> order;
    for (const Lines& rec : records) {
        order.push_back(rec[0].substr(0, 3));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"R01", "C01", "G01", "C11", "J02"}));
    EXPECT_EQ(mixed.body.size(), 4U + 8U + 8U + 8U + 8U);

    // Each record is the one a run of its constellation alone writes, byte for byte.
    const std::vector<std::pair<std::string, std::vector<std::size_t>>> alone = {
        {"R", {0}}, {"C", {1, 3}}, {"G", {2}}, {"J", {4}}};
    for (const auto& [option, indices] : alone) {
        const std::vector<Lines> single = records_of(convert(log, {option}).body);
        ASSERT_EQ(single.size(), indices.size()) << option;
        for (std::size_t k = 0; k < indices.size(); ++k) {
            EXPECT_EQ(single[k], records[indices[k]]) << option;
        }
    }
}

TEST_F(NavGloBdsFileTest, UnselectedConstellationsWriteNoRecord) {
    const NavFile f = convert(mixed_log(), {"G"});
    const std::vector<Lines> records = records_of(f.body);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0][0].substr(0, 3), "G01");
}

}  // namespace
}  // namespace vtx_test
