// Whole observation files converted from small hand-built logs of both measurement kinds,
// compared byte for byte with reviewed files, and a long log of the shape a receiver records over
// hours (1 Hz, over 30 satellites, every GLONASS slot) whose records must survive the final
// header's larger slot group.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "golden.h"
#include "invariants.h"
#include "log_builder.h"
#include "run_support.h"

namespace vtx_test {
namespace {

// 2026-01-01 00:00:00 UTC, the creation stamp of every file here.
constexpr const char* STAMP_EPOCH = "1767225600";
constexpr U16 WEEK = 2400;
constexpr U32 TOW0_MS = 345600000;  // Thursday 2026-01-08 00:00:00 GPS time

struct Converted {
    RunResult run;
    std::string obs;
};

// In-process by default; as the built program when `separate_process`.
Converted convert(const LogBuilder& log, const std::vector<std::string>& options,
                  bool separate_process = false) {
    const std::string dir = make_temp_dir();
    const std::string path = dir + "/log.dat";
    log.write(path);
    std::vector<std::string> args = {path};
    args.insert(args.end(), options.begin(), options.end());
    Converted c;
    c.run = separate_process ? run_program(args) : run_in_process(args);
    c.obs = read_file(dir + "/log.obs");
    return c;
}

class ObsFileTest : public testing::Test {
  protected:
    void SetUp() override { setenv("SOURCE_DATE_EPOCH", STAMP_EPOCH, 1); }
    void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }
};

DdRecord dd(U08 svid, D64 pr, D64 carrier, F32 doppler, U08 cn0, U08 indicator = 0) {
    return {svid, cn0, pr, carrier, doppler, indicator};
}

// Raw measurements (0xDC + 0xDD) of every constellation, SBAS left unselected:
// epoch 1  GPS 5 with loss of lock and a phase of 1.5e9 cycles (wrapped to -0.5e9), SBAS 40,
//          GLONASS slot 6, QZSS 193, BeiDou 3, GPS 12; a fix of mode 2 whose position is ignored;
// epoch 2  its 0xDD carries another issue of data: nothing is written, GPS 7 stays in the store;
// epoch 3  (a second late: gap report) GPS 8, written together with GPS 7; two fixes of mode 3;
//          an 0xE5, refused in a log of raw measurements;
// epoch 4  SBAS only: the store is never marked, no epoch;
// epoch 5  GPS 5 and BeiDou 15, the last epoch.
LogBuilder raw_measurement_log() {
    LogBuilder log;
    log.frame(msg_dc(1, WEEK, TOW0_MS, 1000));
    log.frame(msg_dd(1, {
                            dd(5, 21234567.891, 1.5e9, -1234.567F, 45, 0x08),
                            dd(40, 38000000.0, 1.0e6, 1.0F, 40),
                            dd(70, 19876543.21, -98765432.125, 2345.5F, 42, 0x07),
                            dd(193, 37123456.5, 195000000.75, -12.25F, 39),
                            dd(203, 36000000.25, -1.0e9, 0.5F, 33),
                            dd(12, 23456789.012, 123456789.5, 3000.0F, 50),
                        }));
    log.frame(msg_df(2, 1.0, 2.0, 3.0));
    log.frame(msg_dc(2, WEEK, TOW0_MS + 1000, 1000));
    log.frame(msg_dd(3, {dd(7, 22000000.0, 1000.0, -1.0F, 41)}));
    log.frame(msg_dc(3, WEEK, TOW0_MS + 3000, 1000));
    log.frame(msg_dd(3, {dd(8, 24000000.0, 2000.0, 1.0F, 44)}));
    log.frame(msg_df(3, 1.0, 2.0, 3.0));
    log.frame(msg_df(3, -2148744.4321, 4426641.1234, 4044655.5678));
    log.frame(msg_e5(1, 3, WEEK, TOW0_MS + 3000, 1000, 0,
                     {{0, 0, 9, 0, 0, 45, 1.0, 1.0, 1.0F, 0, 0, 0, 0}}));
    log.frame(msg_dc(4, WEEK, TOW0_MS + 4000, 1000));
    log.frame(msg_dd(4, {dd(40, 38000000.0, 1.0e6, 1.0F, 40)}));
    log.frame(msg_dc(5, WEEK, TOW0_MS + 5000, 1000));
    log.frame(msg_dd(5, {dd(5, 21234000.5, -0.5e9 + 1000.0, -1234.0F, 46),
                         dd(215, 39000000.125, 999999999.999, -0.125F, 30)}));
    return log;
}

TEST_F(ObsFileTest, RawMeasurementLog) {
    const Converted c = convert(raw_measurement_log(), {"G", "R", "C", "J"});
    EXPECT_EQ(c.run.exit_status, 0);
    expect_golden(c.obs, "raw_measurements.obs");
    EXPECT_NE(c.run.out.find(">>Measurement lost. Last tow = 345601.000000, tow = 345603.000000, "
                             "UTC: 00:00:3.00\n\n"),
              std::string::npos)
        << c.run.out;
}

// The same log with every constellation selected: SBAS 40 is written as S27 in epoch 1, and the
// SBAS-only epoch 4 is now an epoch of its own.
TEST_F(ObsFileTest, RawMeasurementLogEveryConstellation) {
    const Converted c = convert(raw_measurement_log(), {});
    EXPECT_EQ(c.run.exit_status, 0);
    expect_golden(c.obs, "raw_measurements_all.obs");
}

E5Record e5(U08 gnss, U08 signal, U08 svid, S16 k_num, D64 pr, D64 carrier, F32 doppler, U08 cn0,
            U16 ch_indicator = 0) {
    return {gnss, signal, svid, k_num, 3, cn0, pr, carrier, doppler, 1, 2, 3, ch_indicator};
}

constexpr U08 GPS = 0, SBAS = 1, GLO = 2, GAL = 3, QZSS = 4, BDS = 5;

// Extended measurements (0xE5), run with GPS, GLONASS and BeiDou selected:
// epoch 1  GPS 3 on L1 C/A and L2C; GLONASS slot 1 (k -7) on L1 and L2, slot 2 (k +8) on L3 only
//          (its slot is listed, it has no line), slots 3 to 10 on L1; BeiDou 6 on B1I and B2I,
//          BeiDou 1 on B2I only (a line in dual-frequency mode only: the single line prints no
//          B2I); SBAS 133, QZSS 195 and Galileo 11, not selected;
// epoch 2  no record: the time only;
// epoch 3  QZSS only: nothing to write, no epoch record;
// epoch 4  (a second late) GPS 3 with loss of lock and a phase of exactly 1e9 cycles; a fix of
//          mode 3.
// Ten GLONASS slots make the final slot group one line longer than the provisional one.
LogBuilder extended_measurement_log() {
    std::vector<E5Record> first = {
        e5(GPS, 0, 3, 0, 20123456.789, 105678901.234, -2345.678F, 47),
        e5(GPS, 2, 3, 0, 20123460.5, 82345678.5, -1827.5F, 35),
        e5(GLO, 0, 1, -7, 19100000.25, 102000000.5, 1500.25F, 44),
        e5(GLO, 2, 1, -7, 19100003.75, 79333333.5, 1166.75F, 31),
        e5(GLO, 4, 2, 8, 19200000.0, 1.0, 1.0F, 30),
        e5(BDS, 0, 6, 0, 36500000.125, 190000000.5, 100.5F, 38, 0x0008),
        e5(BDS, 4, 6, 0, 36500002.625, 147000000.25, 77.75F, 36),
        e5(BDS, 4, 1, 0, 38400000.5, -147000000.25, -0.25F, 32),
        e5(SBAS, 0, 133, 0, 38000000.0, 1.0, 1.0F, 40),
        e5(QZSS, 0, 195, 0, 37000000.0, 1.0, 1.0F, 40),
        e5(GAL, 0, 11, 0, 25000000.0, 1.0, 1.0F, 40),
    };
    for (U08 slot = 3; slot <= 10; ++slot) {
        first.push_back(e5(GLO, 0, slot, static_cast<S16>(slot - 6), 19000000.0 + slot * 1000.5,
                           100000000.0 + slot * 0.125, static_cast<F32>(slot) * 10.0F, 40));
    }
    LogBuilder log;
    log.frame(msg_e5(1, 1, WEEK, TOW0_MS, 1000, 0, first));
    log.frame(msg_e5(1, 2, WEEK, TOW0_MS + 1000, 1000, 0, {}));
    log.frame(msg_e5(1, 3, WEEK, TOW0_MS + 2000, 1000, 0,
                     {e5(QZSS, 0, 195, 0, 37000000.0, 1.0, 1.0F, 40)}));
    log.frame(msg_dd(3, {dd(5, 1.0, 1.0, 1.0F, 40)}));  // refused in a log of 0xE5
    log.frame(msg_e5(1, 4, WEEK, TOW0_MS + 4000, 1000, 0,
                     {e5(GPS, 0, 3, 0, 20124000.0, 1.0e9, -2300.0F, 46, 0xFFFF)}));
    log.frame(msg_df(3, 3875123.5, 332456.25, 5029876.125));
    return log;
}

TEST_F(ObsFileTest, ExtendedMeasurementLog) {
    const Converted c = convert(extended_measurement_log(), {"G", "R", "C"});
    EXPECT_EQ(c.run.exit_status, 0);
    expect_golden(c.obs, "extended_measurements.obs");
    EXPECT_NE(c.run.out.find(">>Measurement lost. Last tow = 345602.000000, tow = 345604.000000, "
                             "UTC: 00:00:4.00\n\n"),
              std::string::npos)
        << c.run.out;
}

TEST_F(ObsFileTest, ExtendedMeasurementLogDualFrequency) {
    const Converted c = convert(extended_measurement_log(), {"G", "R", "C", "-dual_freq"}, true);
    EXPECT_EQ(c.run.exit_status, 0);
    expect_golden(c.obs, "extended_measurements_dual.obs");
}

// The later versions to the letter of their documents, of the same logs: the header of each
// version and a record of every system (G, R, C, J, S in the raw-measurement log; G, R and C
// with BeiDou's second frequency, and every signal, in the extended one). The BeiDou satellite
// measured on B2I only has blank B1I fields where the 3.02 file writes zeros; a carrier phase of
// -1e9 cycles, which F14.3 cannot hold (3.02 writes it with two decimals), is clipped into the
// field by 1e9 cycles with the loss-of-lock indicator set, as the format documents ask.
TEST_F(ObsFileTest, LaterVersionsOfTheSameLogs) {
    struct Case {
        bool extended;
        std::vector<std::string> options;
        const char* golden;
    };
    const std::vector<Case> cases = {
        {false, {"-rinex", "3.05"}, "raw_measurements_all_305.obs"},
        {false, {"-rinex", "4.00"}, "raw_measurements_all_400.obs"},
        {true,
         {"G", "R", "C", "-dual_freq", "-rinex", "3.05"},
         "extended_measurements_dual_305.obs"},
        {true,
         {"G", "R", "C", "-dual_freq", "-rinex", "4.00"},
         "extended_measurements_dual_400.obs"},
        {true, {"-all_signals", "-rinex", "3.05"}, "extended_measurements_all_signals_305.obs"},
        {true, {"-all_signals", "-rinex", "4.00"}, "extended_measurements_all_signals_400.obs"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.golden);
        const Converted c =
            convert(k.extended ? extended_measurement_log() : raw_measurement_log(), k.options);
        EXPECT_EQ(c.run.exit_status, 0);
        expect_golden(c.obs, k.golden);
    }
}

// ---- A long log ----

constexpr int LONG_EPOCHS = 3 * 3600;  // three hours at 1 Hz

// Satellites in view at epoch k: 12 GPS, 8 GLONASS slots moving through all 24 as the hours
// pass, 6 BeiDou, 2 QZSS and 4 SBAS; 32 in all.
struct Sat {
    U08 gnss;
    U08 svid;
};
std::vector<Sat> in_view(int k) {
    std::vector<Sat> v;
    for (U08 prn = 1; prn <= 12; ++prn) {
        v.push_back({GPS, static_cast<U08>(prn + (k / 3600) * 4)});
    }
    for (int i = 0; i < 8; ++i) {
        v.push_back({GLO, static_cast<U08>((k / 3600) * 8 + i + 1)});
    }
    for (U08 prn = 5; prn <= 10; ++prn) {
        v.push_back({BDS, prn});
    }
    v.push_back({QZSS, 193});
    v.push_back({QZSS, 194});
    for (U08 prn = 120; prn < 124; ++prn) {
        v.push_back({SBAS, prn});
    }
    return v;
}

D64 pseudorange(int k, const Sat& s) {
    return 20000000.0 + s.gnss * 1.0e6 + s.svid * 1000.0 + k * 0.5;
}

LogBuilder long_log() {
    LogBuilder log;
    for (int k = 0; k < LONG_EPOCHS; ++k) {
        std::vector<E5Record> recs;
        for (const Sat& s : in_view(k)) {
            recs.push_back(e5(s.gnss, 0, s.svid, static_cast<S16>(s.svid % 16 - 7),
                              pseudorange(k, s), 1.0e8 + k, 100.0F, 40));
        }
        log.frame(msg_e5(1, static_cast<U08>(k), WEEK, TOW0_MS + static_cast<U32>(k) * 1000, 1000,
                         0, recs));
    }
    return log;
}

char letter_of(U08 gnss) {
    switch (gnss) {
        case GPS:
            return 'G';
        case GLO:
            return 'R';
        case BDS:
            return 'C';
        case QZSS:
            return 'J';
        default:
            return 'S';
    }
}

TEST_F(ObsFileTest, LongLogKeepsEveryRecordAfterTheLongerFinalHeader) {
    const Converted c = convert(long_log(), {});
    ASSERT_EQ(c.run.exit_status, 0);
    EXPECT_EQ(c.run.out.find("Measurement lost"), std::string::npos);

    const ObsFileCheck check = check_obs_file(c.obs, RunSelection{});
    EXPECT_TRUE(check.ok()) << check.error;
    EXPECT_EQ(check.epochs, static_cast<std::size_t>(LONG_EPOCHS));
    EXPECT_EQ(check.glonass_slots, 24U);

    std::istringstream in(c.obs);
    std::string line;
    std::vector<std::string> header;
    while (std::getline(in, line) && line.find("END OF HEADER") == std::string::npos) {
        header.push_back(line);
    }
    ASSERT_GE(header.size(), 3U);
    EXPECT_EQ(header[header.size() - 3].substr(0, 10), " 24 R01 -6");
    EXPECT_EQ(header[header.size() - 1].substr(0, 10), "    R17 -6");
    EXPECT_EQ(header[header.size() - 4].substr(60), "TIME OF LAST OBS    ");
    EXPECT_EQ(header[header.size() - 4].substr(0, 43),
              "  2026     1     8     2    59   59.0000000");

    // Every record as the log gave it: epoch times, counts, satellites in their order, values.
    const std::string first_record = "> 2026  1  8  0  0  0.0000000  0 32";
    ASSERT_EQ(c.obs.compare(c.obs.find("END OF HEADER") + 21, first_record.size(), first_record),
              0);
    for (int k = 0; k < LONG_EPOCHS; ++k) {
        ASSERT_TRUE(std::getline(in, line));
        char expected_epoch[64];
        std::snprintf(expected_epoch, sizeof expected_epoch, "> 2026  1  8 %2d %2d%11.7f  0 32",
                      k / 3600, k / 60 % 60, static_cast<double>(k % 60));
        ASSERT_EQ(line.substr(0, 35), expected_epoch) << "epoch " << k;
        std::vector<Sat> sats = in_view(k);
        // The file lists G, R, C, J, S.
        std::vector<Sat> ordered;
        for (U08 g : {GPS, GLO, BDS, QZSS, SBAS}) {
            for (const Sat& s : sats) {
                if (s.gnss == g) {
                    ordered.push_back(s);
                }
            }
        }
        for (const Sat& s : ordered) {
            ASSERT_TRUE(std::getline(in, line));
            char expected_sat[64];
            const int number = s.gnss == QZSS   ? s.svid - 192
                               : s.gnss == SBAS ? s.svid - 100
                                                : s.svid;
            std::snprintf(expected_sat, sizeof expected_sat, "%c%2d%14.3f", letter_of(s.gnss),
                          number, pseudorange(k, s));
            ASSERT_EQ(line.substr(0, 17), expected_sat) << "epoch " << k;
        }
    }
    EXPECT_FALSE(std::getline(in, line)) << "nothing after the last record";
}

}  // namespace
}  // namespace vtx_test
