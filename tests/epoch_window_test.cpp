// The epochs the observation file gets: the time window and the interval of the command line on
// logs of 1 Hz and 10 Hz of both measurement kinds, the epochs and satellite lines left out
// because nothing of them would be printed, and TIME OF FIRST OBS / TIME OF LAST OBS of a file
// with and without epoch records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "log_builder.h"
#include "main.h"
#include "run_support.h"

namespace vtx_test {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

constexpr U16 WEEK = 2400;
constexpr U32 TOW0_MS = 345600000;  // Thursday 2026-01-08 00:00:00 GPS time

// Extended measurement codes of the constellations and signals used here.
constexpr U08 GPS = 0, GLO = 2, QZSS = 4, BDS = 5;
constexpr U08 GPS_L1CA = 0, GPS_L2C = 2, GLO_L3 = 4, BDS_B2I = 4;

E5Record e5(U08 gnss, U08 signal, U08 svid) {
    return {gnss, signal, svid, 0, 3, 45, 21000000.0 + svid, 110000000.0, -1200.5F, 1, 2, 3, 0};
}

// An extended measurement log: one epoch per entry, at the given milliseconds after TOW0_MS.
LogBuilder e5_log(const std::vector<std::pair<U32, std::vector<E5Record>>>& epochs,
                  U16 period_ms = 1000) {
    LogBuilder log;
    U08 iod = 0;
    for (const auto& [ms, records] : epochs) {
        log.frame(msg_e5(1, iod++, WEEK, TOW0_MS + ms, period_ms, 0, records));
    }
    return log;
}

// GPS PRN 7 on L1 C/A, n epochs every step_ms from first_ms.
LogBuilder e5_gps_log(U32 first_ms, U32 step_ms, int n) {
    std::vector<std::pair<U32, std::vector<E5Record>>> epochs;
    for (int k = 0; k < n; ++k) {
        epochs.push_back({first_ms + step_ms * static_cast<U32>(k), {e5(GPS, GPS_L1CA, 7)}});
    }
    return e5_log(epochs, static_cast<U16>(step_ms));
}

// Raw measurements of GPS PRN 7, n epochs a second apart from TOW0_MS.
LogBuilder dd_gps_log(int n) {
    LogBuilder log;
    for (int k = 0; k < n; ++k) {
        const auto iod = static_cast<U08>(k);
        log.frame(msg_dc(iod, WEEK, static_cast<S32>(TOW0_MS) + 1000 * k, 1000));
        log.frame(msg_dd(iod, {{7, 45, 21000000.0, 110000000.0, -1200.5F, 0}}));
    }
    return log;
}

// A time of the run as seconds after 2026-01-08 00:00:00; NAN for the zeros of a header that
// has no time.
struct Converted {
    RunResult run;
    std::vector<double> epochs;
    std::vector<int> counts;  // satellites of each epoch
    double first = NAN;
    double last = NAN;
    std::string obs;
    std::string nav;
};

double seconds_of(int year, int month, int day, int hour, int minute, double sec) {
    if (year == 0) {
        return NAN;
    }
    EXPECT_EQ(year, 2026);
    EXPECT_EQ(month, 1);
    return (day - 8) * 86400.0 + hour * 3600.0 + minute * 60.0 + sec;
}

Converted convert(const LogBuilder& log, const Names& options) {
    log.write("log.dat");
    Names args{"log.dat"};
    args.insert(args.end(), options.begin(), options.end());
    Converted c;
    c.run = run_in_process(args);
    c.obs = read_file("log.obs");
    c.nav = read_file("log.nav");
    std::istringstream in(c.obs);
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line.substr(line[0] == '>' ? 1 : 0));
        int year = 0;
        int month = 0;
        int day = 0;
        int hour = 0;
        int minute = 0;
        double sec = 0.0;
        f >> year >> month >> day >> hour >> minute >> sec;
        if (line[0] == '>') {
            int flag = 0;
            int count = 0;
            f >> flag >> count;
            c.epochs.push_back(seconds_of(year, month, day, hour, minute, sec));
            c.counts.push_back(count);
        } else if (line.find("TIME OF FIRST OBS") != std::string::npos) {
            c.first = seconds_of(year, month, day, hour, minute, sec);
        } else if (line.find("TIME OF LAST OBS") != std::string::npos) {
            c.last = seconds_of(year, month, day, hour, minute, sec);
        }
    }
    return c;
}

std::vector<double> range(double from, double to, double step) {
    std::vector<double> v;
    for (int k = 0; from + k * step <= to + 1e-9; ++k) {
        v.push_back(from + k * step);
    }
    return v;
}

void expect_times(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size()) << testing::PrintToString(got);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i], want[i], 1e-6) << "epoch " << i;
    }
}

void expect_time(double got, double want) {
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << got;
    } else {
        EXPECT_NEAR(got, want, 1e-6);
    }
}

class EpochWindowTest : public testing::Test {
  protected:
    void SetUp() override { setenv("SOURCE_DATE_EPOCH", "1767225600", 1); }
    void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }
    ScopedWorkDir dir_;
};

struct WindowCase {
    std::string name;
    LogBuilder log;
    Names options;
    std::vector<double> epochs;
    double first;
    double last;
};

TEST_F(EpochWindowTest, WindowAndIntervalSelectTheEpochs) {
    const LogBuilder hz1 = e5_gps_log(5000, 1000, 100);    // 00:00:05 to 00:01:44
    const LogBuilder hz10 = e5_gps_log(25000, 100, 1000);  // 00:00:25.0 to 00:02:04.9
    const LogBuilder dd = dd_gps_log(10);                  // 00:00:00 to 00:00:09
    const std::string day = "2026-01-08T";
    const std::vector<WindowCase> cases = {
        {"no option: every epoch", hz1, {}, range(5, 104, 1), 5, 104},
        {"window edges included",
         hz1,
         {"-start", day + "00:00:10", "-end", day + "00:00:20"},
         range(10, 20, 1),
         10,
         20},
        {"an edge between two epochs",
         hz1,
         {"-start", day + "00:00:10.5", "-end", day + "00:00:12.999"},
         {11, 12},
         11,
         12},
        {"start alone", hz1, {"-start", day + "00:01:40"}, range(100, 104, 1), 100, 104},
        {"end alone", hz1, {"-end", day + "00:00:07"}, {5, 6, 7}, 5, 7},
        {"an interval of 30 on a 1 Hz log", hz1, {"-interval", "30"}, {30, 60, 90}, 30, 90},
        {"an interval inside a window",
         hz1,
         {"-interval", "30", "-start", day + "00:00:40", "-end", day + "00:01:40"},
         {60, 90},
         60,
         90},
        {"an interval of 30 on a 10 Hz log", hz10, {"-interval", "30"}, {30, 60, 90, 120}, 30, 120},
        {"an interval of 0.5 on a 10 Hz log",
         hz10,
         {"-interval", "0.5", "-end", day + "00:00:27"},
         range(25, 27, 0.5),
         25,
         27},
        {"millisecond edges on a 10 Hz log",
         hz10,
         {"-start", day + "00:00:30.1", "-end", day + "00:00:30.3"},
         {30.1, 30.2, 30.3},
         30.1,
         30.3},
        {"raw measurements in a window",
         dd,
         {"-start", day + "00:00:03", "-end", day + "00:00:05"},
         {3, 4, 5},
         3,
         5},
        {"raw measurements on an interval", dd, {"-interval", "2"}, {0, 2, 4, 6, 8}, 0, 8},
        // A window that holds no epoch: the header carries the window's edges.
        {"a window between two epochs",
         hz1,
         {"-start", day + "00:00:20.2", "-end", day + "00:00:20.8"},
         {},
         20.2,
         20.8},
        {"a window after the log",
         hz1,
         {"-start", "2026-01-09T00:00:00", "-end", "2026-01-09T01:00:00"},
         {},
         86400,
         90000},
        {"a start after the log", hz1, {"-start", "2026-01-09T00:00:00"}, {}, 86400, 86400},
        {"an end before the log", hz1, {"-end", "2026-01-07T23:00:00"}, {}, -3600, -3600},
        {"no epoch on the interval: the log's first and last time",
         hz1,
         {"-interval", "7200"},
         {},
         5,
         104},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted r = convert(c.log, c.options);
        ASSERT_EQ(r.run.exit_status, 0) << r.run.out;
        expect_times(r.epochs, c.epochs);
        expect_time(r.first, c.first);
        expect_time(r.last, c.last);
        // The measurement period is still 1 s (0.1 s): skipped epochs are no gap.
        EXPECT_EQ(r.run.out.find("Measurement lost"), std::string::npos);
    }
}

// On the bundled example: the navigation file keeps every record whatever the window, and the
// window and interval cut the observation records only.
TEST_F(EpochWindowTest, NavigationRecordsAreAllKept) {
    fs::copy_file(std::string(VTX_SOURCE_DIR) + "/examples/example.dat", "example.dat");
    const auto converted = [](const Names& options) {
        Names args{"example.dat"};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_EQ(run_in_process(args).exit_status, 0);
        return std::pair{read_file("example.obs"), read_file("example.nav")};
    };
    const auto [plain_obs, plain_nav] = converted({});
    const auto count_epochs = [](const std::string& obs) {
        std::size_t n = 0;
        for (std::size_t at = obs.find("\n> "); at != std::string::npos;
             at = obs.find("\n> ", at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count_epochs(plain_obs), 320U);
    struct Case {
        Names options;
        std::size_t epochs;
    };
    for (const Case& c : std::vector<Case>{
             {{"-start", "2020-06-17T08:05:00", "-end", "2020-06-17T08:05:10"}, 11},
             {{"-interval", "30"}, 11},  // 08:04:00 to 08:09:00
             {{"-start", "2021-01-01T00:00:00"}, 0},
         }) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const auto [obs, nav] = converted(c.options);
        EXPECT_EQ(nav, plain_nav);
        EXPECT_EQ(count_epochs(obs), c.epochs);
    }
}

struct MendCase {
    std::string name;
    LogBuilder log;
    Names options;
    std::vector<double> epochs;
    std::vector<int> counts;
    double first;
    double last;
};

// An epoch with no satellite line of a selected constellation is not written, and a satellite
// none of whose printed signals was measured gets no line; the gap report still sees every epoch.
TEST_F(EpochWindowTest, EpochsAndSatellitesWithNothingToPrintAreLeftOut) {
    const std::vector<MendCase> cases = {
        {"an extended log: unselected constellations, signals without a slot or not printed",
         e5_log({
             {0, {e5(QZSS, 0, 195)}},                              // QZSS only: not selected
             {1000, {e5(GPS, GPS_L1CA, 7)}},                       //
             {2000, {e5(GPS, GPS_L2C, 7)}},                        // L2C is not printed
             {3000, {e5(GLO, GLO_L3, 3)}},                         // L3 has no slot
             {4000, {e5(GPS, GPS_L1CA, 7), e5(GPS, GPS_L2C, 9)}},  // G 9 gets no line
             {5000, {e5(BDS, BDS_B2I, 6)}},                        // B2I is not printed
             {6000, {e5(QZSS, 0, 195)}},
         }),
         {"G", "R", "C"},
         {1, 4},
         {1, 1},
         1,
         4},
        {"dual-frequency mode prints B2I",
         e5_log({
             {0, {e5(BDS, BDS_B2I, 6)}},
             {1000, {e5(GPS, GPS_L2C, 7), e5(BDS, BDS_B2I, 6)}},
         }),
         {"G", "C", "-dual_freq"},
         {0, 1},
         {1, 1},
         0,
         1},
        {"an extended log of a constellation not selected: the log's first and last time",
         e5_gps_log(5000, 1000, 10),
         {"J"},
         {},
         {},
         5,
         14},
        {"raw measurements: epochs of an unselected constellation complete no epoch",
         LogBuilder()
             .frame(msg_dc(0, WEEK, TOW0_MS, 1000))
             .frame(msg_dd(0, {{70, 45, 19000000.0, 1.0, 1.0F, 0}}))  // GLONASS slot 6
             .frame(msg_dc(1, WEEK, TOW0_MS + 1000, 1000))
             .frame(msg_dd(1, {{7, 45, 21000000.0, 1.0, 1.0F, 0}}))
             .frame(msg_dc(2, WEEK, TOW0_MS + 2000, 1000))
             .frame(msg_dd(2, {{70, 45, 19000000.0, 1.0, 1.0F, 0}})),
         {"G"},
         {1},
         {1},
         1,
         1},
        {"raw measurements of a constellation not selected: the log's first and last time",
         dd_gps_log(4),
         {"R"},
         {},
         {},
         0,
         3},
        {"a log without a measurement time keeps the zeros",
         LogBuilder().frame(msg_df(3, 1.0, 2.0, 3.0)),
         {},
         {},
         {},
         NAN,
         NAN},
        {"a window without epoch in a log without a measurement time keeps the zeros",
         LogBuilder().frame(msg_dd(1, {{7, 45, 1.0, 1.0, 1.0F, 0}})),
         {"-start", "2026-01-08T00:00:00", "-end", "2026-01-08T01:00:00"},
         {},
         {},
         NAN,
         NAN},
    };
    for (const MendCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted r = convert(c.log, c.options);
        ASSERT_EQ(r.run.exit_status, 0) << r.run.out;
        expect_times(r.epochs, c.epochs);
        EXPECT_EQ(r.counts, c.counts);
        expect_time(r.first, c.first);
        expect_time(r.last, c.last);
        EXPECT_EQ(r.run.out.find("Measurement lost"), std::string::npos) << r.run.out;
        EXPECT_EQ(r.obs.find("      0.000           0.000           0.000           0.000"),
                  std::string::npos)
            << r.obs;
    }
}

// The bundled example has no QZSS satellite: converted with "J" it gets no epoch record (each of
// its 320 epochs would be one of no satellite) and the header carries the log's first and last
// measurement time.
TEST_F(EpochWindowTest, BundledExampleWithAConstellationItDoesNotHold) {
    fs::copy_file(std::string(VTX_SOURCE_DIR) + "/examples/example.dat", "example.dat");
    ASSERT_EQ(run_in_process({"example.dat", "J"}).exit_status, 0);
    const std::string obs = read_file("example.obs");
    EXPECT_EQ(obs.find("\n> "), std::string::npos);
    EXPECT_NE(
        obs.find("  2020     6    17     8     3   47.0000000     GPS         TIME OF FIRST OBS"),
        std::string::npos)
        << obs;
    EXPECT_NE(
        obs.find("  2020     6    17     8     9    6.0000000     GPS         TIME OF LAST OBS"),
        std::string::npos)
        << obs;
}

// The gap report compares each epoch with the one before it, written or not.
TEST_F(EpochWindowTest, GapReportSeesTheEpochsNotWritten) {
    const LogBuilder log = e5_log({
        {0, {e5(GPS, GPS_L1CA, 7)}},
        {1000, {e5(QZSS, 0, 195)}},
        {3000, {e5(GPS, GPS_L1CA, 7)}},
    });
    for (const Names& options : {Names{"G"}, Names{"G", "-interval", "3"}}) {
        SCOPED_TRACE(testing::PrintToString(options));
        const Converted r = convert(log, options);
        EXPECT_NE(r.run.out.find(">>Measurement lost. Last tow = 345601.000000, tow = "
                                 "345603.000000, UTC: 00:00:3.00\n\n"),
                  std::string::npos)
            << r.run.out;
    }
}

// ---- The interval and the loss of lock -------------------------------------------------------

constexpr U16 LOSS_OF_LOCK = 0x0008;  // channel indicator bit of an extended measurement

E5Record e5_lost(U08 gnss, U08 signal, U08 svid) {
    E5Record r = e5(gnss, signal, svid);
    r.ch_indicator = LOSS_OF_LOCK;
    return r;
}

// Seconds after 00:00:00 of the epochs whose carrier phase of satellite sat ("G 7") carries the
// loss of lock flag in the file (the column after the phase value of the first signal).
std::vector<double> flagged_epochs(const std::string& obs, const std::string& sat) {
    std::vector<double> flagged;
    double epoch = NAN;
    bool header = true;
    for (const std::string& line : split_lines(obs)) {
        if (header) {
            header = line.find("END OF HEADER") == std::string::npos;
            continue;
        }
        if (line[0] == '>') {
            std::istringstream f(line.substr(1));
            int year = 0, month = 0, day = 0, hour = 0, minute = 0;
            double sec = 0.0;
            f >> year >> month >> day >> hour >> minute >> sec;
            epoch = seconds_of(year, month, day, hour, minute, sec);
        } else if (line.compare(0, 3, sat) == 0 && line.size() > 33 && line[33] == '1') {
            flagged.push_back(epoch);
        }
    }
    return flagged;
}

// The "lli" column of a satellite's line of the summary.
std::string summary_lli(const std::string& out, const std::string& sat) {
    for (const std::string& line : split_lines(out)) {
        std::istringstream f(line);
        std::vector<std::string> w;
        for (std::string t; f >> t;) {
            w.push_back(t);
        }
        if (w.size() >= 8 && w[0] == "sat" && w[1] == sat) {
            return w[7];
        }
    }
    return "no line of " + sat;
}

// A 1 Hz log from 00:00:05 to 00:01:44 of GPS 7 and 9 (9 missing from 00:00:55 to 00:01:05),
// with a loss of lock of 7 at 00:00:27 and 00:00:28, of 9 at 00:00:50 and of 7 at 00:00:30.
LogBuilder slip_log() {
    std::vector<std::pair<U32, std::vector<E5Record>>> epochs;
    for (U32 s = 5; s <= 104; ++s) {
        std::vector<E5Record> recs;
        recs.push_back(s == 27 || s == 28 || s == 75 ? e5_lost(GPS, GPS_L1CA, 7)
                                                     : e5(GPS, GPS_L1CA, 7));
        if (s < 55 || s > 65) {
            recs.push_back(s == 50 ? e5_lost(GPS, GPS_L1CA, 9) : e5(GPS, GPS_L1CA, 9));
        }
        epochs.push_back({s * 1000, recs});
    }
    return e5_log(epochs);
}

struct SlipCase {
    std::string name;
    Names options;
    std::vector<double> flagged_7;
    std::vector<double> flagged_9;
};

// A cycle slip in an epoch the interval leaves out reaches the next epoch written of the same
// satellite and signal (9 is not measured at 00:01:00, so its slip of 00:00:50 waits until
// 00:01:30); the summary counts what the file holds.
TEST_F(EpochWindowTest, LossOfLockIsCarriedIntoTheNextWrittenEpoch) {
    const std::string day = "2026-01-08T";
    const std::vector<SlipCase> cases = {
        {"every epoch", {}, {27, 28, 75}, {50}},
        {"interval of 30", {"-interval", "30"}, {30, 90}, {90}},
        {"interval of 10", {"-interval", "10"}, {30, 80}, {50}},
        // The window's edges carry nothing: the slips before the start stay outside.
        {"window from 00:00:29", {"-interval", "30", "-start", day + "00:00:29"}, {90}, {90}},
        {"window to 00:01:00", {"-interval", "30", "-end", day + "00:01:00"}, {30}, {}},
    };
    for (const SlipCase& c : cases) {
        SCOPED_TRACE(c.name);
        Names options = c.options;
        options.emplace_back("-summary");
        const Converted r = convert(slip_log(), options);
        ASSERT_EQ(r.run.exit_status, 0) << r.run.out;
        expect_times(flagged_epochs(r.obs, "G 7"), c.flagged_7);
        expect_times(flagged_epochs(r.obs, "G 9"), c.flagged_9);
        EXPECT_EQ(summary_lli(r.run.out, "G07"), std::to_string(c.flagged_7.size()));
        EXPECT_EQ(summary_lli(r.run.out, "G09"), std::to_string(c.flagged_9.size()));
    }
}

// Counted from the start of GPS time, the steps stay regular across the start of a week that
// the interval does not divide (604800 = 11 * 54981 + 9).
TEST_F(EpochWindowTest, StepsStayRegularAcrossAWeekStart) {
    constexpr U32 WEEK_MS = 604800000;
    LogBuilder log;
    U08 iod = 0;
    std::vector<long long> written_expected;
    for (int s = -60; s < 60; ++s) {
        const U16 wn = s < 0 ? WEEK : static_cast<U16>(WEEK + 1);
        const U32 tow = s < 0 ? WEEK_MS - static_cast<U32>(-s) * 1000 : static_cast<U32>(s) * 1000;
        log.frame(msg_e5(1, iod++, wn, tow, 1000, 0, {e5(GPS, GPS_L1CA, 7)}));
        const long long since_origin = (WEEK + 1) * 604800LL + s;
        if (since_origin % 11 == 0) {
            written_expected.push_back(s);
        }
    }
    const Converted r = convert(log, {"-interval", "11"});
    ASSERT_EQ(r.run.exit_status, 0) << r.run.out;
    // Seconds after 2026-01-08 00:00:00: the week starts on 2026-01-11 00:00:00 GPS time.
    const double week_start = 3 * 86400.0;
    ASSERT_GE(r.epochs.size(), 10U);
    ASSERT_EQ(r.epochs.size(), written_expected.size());
    for (std::size_t i = 0; i < r.epochs.size(); ++i) {
        EXPECT_NEAR(r.epochs[i], week_start + static_cast<double>(written_expected[i]), 1e-6);
        if (i > 0) {
            EXPECT_NEAR(r.epochs[i] - r.epochs[i - 1], 11.0, 1e-6);
        }
    }
}

// INTERVAL tells the spacing of the file's epochs: below the log's measurement period the
// epochs come at the log's rate.
TEST_F(EpochWindowTest, IntervalLineIsTheLargerOfTheOptionAndThePeriod) {
    const LogBuilder hz1 = e5_gps_log(5000, 1000, 10);
    const std::vector<std::pair<Names, std::string>> cases = {
        {{"-interval", "0.5"}, "     1.000"},
        {{"-interval", "1"}, "     1.000"},
        {{"-interval", "2.5"}, "     2.500"},
    };
    for (const auto& [options, field] : cases) {
        SCOPED_TRACE(testing::PrintToString(options));
        const Converted r = convert(hz1, options);
        ASSERT_EQ(r.run.exit_status, 0) << r.run.out;
        EXPECT_NE(r.obs.find(hline(field, "INTERVAL")), std::string::npos) << r.obs;
    }
    EXPECT_EQ(convert(hz1, {"-interval", "0.5"}).epochs.size(), 10U);
}

}  // namespace
}  // namespace vtx_test
