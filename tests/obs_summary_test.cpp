// The observation summary of -summary: its counts are those of the observation file the same run
// wrote (the bundled examples, every selection and frequency mode, and small hand-made logs with
// a gap, a loss of lock and a satellite rising mid-log), its gaps are the ones the gap report
// announced, and without the option nothing of it appears.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "log_builder.h"
#include "run_support.h"
#include "summary_support.h"

namespace vtx_test {
namespace {

namespace fs = std::filesystem;

constexpr U16 WEEK = 2400;
constexpr U32 TOW0_MS = 345600000;  // Thursday 2026-01-08 00:00:00 GPS time
constexpr const char* T0 = "2026-01-08T00:00:00.000";

constexpr U08 GPS = 0, GLO = 2, BDS = 5;
constexpr U08 L1 = 0, L2 = 2;  // extended-record signal codes of GPS and GLONASS
constexpr U08 B2I = 4;
constexpr U16 LOSS_OF_LOCK = 0x0008;

E5Record e5(U08 gnss, U08 signal, U08 svid, U08 cn0, U16 ch_indicator = 0) {
    return {gnss, signal, svid, 0, 3, cn0, 20000000.0 + svid, 1.0e8, 100.0F, 1, 2, 3, ch_indicator};
}

std::string at_second(int s) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "2026-01-08T00:00:%06.3f", static_cast<double>(s));
    return buf;
}

struct Converted {
    RunResult run;
    std::string obs;
};

Converted convert_log(const LogBuilder& log, const std::vector<std::string>& options) {
    const std::string dir = make_temp_dir();
    log.write(dir + "/log.dat");
    std::vector<std::string> args{dir + "/log.dat"};
    args.insert(args.end(), options.begin(), options.end());
    Converted c;
    c.run = run_in_process(args);
    c.obs = read_file(dir + "/log.obs");
    fs::remove_all(dir);
    return c;
}

// Every count the summary prints for the first signal (and BeiDou's second, when the file has
// it) equals the count taken from the observation file.
void expect_summary_matches_file(const SummaryCounts& s, const ObsFileCounts& f,
                                 bool file_has_second_beidou_signal) {
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.epochs, f.epochs);
    EXPECT_EQ(s.first, f.epochs > 0 ? f.first : "-");
    EXPECT_EQ(s.last, f.epochs > 0 ? f.last : "-");
    EXPECT_EQ(s.sats.size(), f.sats.size());
    for (const auto& [id, fc] : f.sats) {
        SCOPED_TRACE(id);
        ASSERT_EQ(s.sats.count(id), 1U);
        const SatCounts& sc = s.sats.at(id);
        EXPECT_EQ(sc.epochs, fc.epochs);
        EXPECT_EQ(sc.first, fc.first);
        EXPECT_EQ(sc.last, fc.last);
        EXPECT_EQ(sc.cn0_mean, fc.cn0_mean);
        EXPECT_EQ(sc.cn0_min, fc.cn0_min);
        EXPECT_EQ(sc.lli, fc.lli);
        const std::string first = first_signal_name(id[0]);
        EXPECT_EQ(sc.signals.at(first), fc.signals.at(first));
        if (id[0] == 'C' && file_has_second_beidou_signal) {
            EXPECT_EQ(sc.signals.at("B2I"), fc.signals.at("B2I"));
        }
    }
    for (const auto& [letter, fc] : f.systems) {
        SCOPED_TRACE(letter);
        ASSERT_EQ(s.systems.count(letter), 1U);
        const SysCounts& sc = s.systems.at(letter);
        EXPECT_EQ(sc.sats, fc.sats);
        EXPECT_EQ(sc.epochs, fc.epochs);
        EXPECT_EQ(sc.lli, fc.lli);
        const std::string first = first_signal_name(letter);
        EXPECT_EQ(sc.signals.at(first), fc.signals.at(first));
    }
}

// ---- The bundled examples ----

struct ExampleCase {
    const char* log;
    std::vector<std::string> options;
    std::vector<std::string> systems;  // the sys lines, in order
};

class ExampleSummaryTest : public testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleSummaryTest, CountsAreThoseOfTheObservationFile) {
    const ExampleCase& p = GetParam();
    const std::string dir = make_temp_dir();
    const std::string log = dir + "/" + p.log;
    fs::copy_file(std::string(VTX_SOURCE_DIR) + "/examples/" + p.log, log);
    std::vector<std::string> args{log, "-summary"};
    args.insert(args.end(), p.options.begin(), p.options.end());
    const RunResult plain = run_program(args);
    ASSERT_EQ(plain.exit_status, 0) << plain.out;
    const std::string obs_plain = read_file(log.substr(0, log.size() - 3) + "obs");
    args.push_back("-dual_freq");
    const RunResult dual = run_program(args);
    ASSERT_EQ(dual.exit_status, 0) << dual.out;
    const std::string obs_dual = read_file(log.substr(0, log.size() - 3) + "obs");
    fs::remove_all(dir);

    // The summary describes what the log delivered; the frequency mode only changes what the
    // file writes of it.
    EXPECT_EQ(summary_section(plain.out), summary_section(dual.out));
    // It follows the "Msg cnt:" line after a blank line.
    const std::size_t counts = plain.out.find("\nMsg cnt: ");
    ASSERT_NE(counts, std::string::npos);
    const std::size_t counts_end = plain.out.find('\n', counts + 1);
    EXPECT_EQ(plain.out.substr(counts_end, 22), "\n\nObservation summary\n");

    const SummaryCounts s = parse_summary(plain.out);
    EXPECT_EQ(s.sys_order, p.systems);
    EXPECT_EQ(s.gaps, 0);
    EXPECT_TRUE(s.gap_lines.empty());
    {
        SCOPED_TRACE("first frequency file");
        expect_summary_matches_file(s, count_obs_file(obs_plain), false);
    }
    {
        SCOPED_TRACE("dual frequency file");
        expect_summary_matches_file(s, count_obs_file(obs_dual), true);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ExampleSummaryTest,
    testing::Values(ExampleCase{"example.dat", {}, {"G", "R", "C", "J", "S"}},
                    ExampleCase{"example.dat", {"R", "C"}, {"R", "C"}},
                    ExampleCase{"example_2023.dat", {}, {"G", "R", "C", "J", "S"}},
                    ExampleCase{"example_2023.dat", {"J", "g"}, {"G", "J"}},
                    // Epochs of a window and interval: those of the file, too.
                    ExampleCase{"example.dat",
                                {"-start", "2020-06-17T08:05:00", "-interval", "10"},
                                {"G", "R", "C", "J", "S"}}),
    [](const testing::TestParamInfo<ExampleCase>& info) {
        std::string name = info.param.log;
        name = name.substr(0, name.find('.'));
        for (const std::string& o : info.param.options) {
            name += "_" + o;
        }
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
        }
        return name;
    });

// The summary excerpts of the documents are the program's summary of the bundled example: every
// line of a block that starts with "Observation summary" (but the "..." of left-out lines) is a
// line of it, in order.
TEST(SummaryDocsTest, ExcerptsAreTheExamplesSummary) {
    const std::string dir = make_temp_dir();
    fs::copy_file(std::string(VTX_SOURCE_DIR) + "/examples/example.dat", dir + "/example.dat");
    const RunResult r = run_program({dir + "/example.dat", "-summary"});
    fs::remove_all(dir);
    std::vector<std::string> printed;
    {
        std::istringstream in(summary_section(r.out));
        for (std::string line; std::getline(in, line);) {
            printed.push_back(line);
        }
    }
    ASSERT_FALSE(printed.empty());
    for (const char* doc : {"README.md", "docs/USAGE.md"}) {
        SCOPED_TRACE(doc);
        std::istringstream in(read_file(std::string(VTX_SOURCE_DIR) + "/" + doc));
        int blocks = 0;
        bool inside = false;
        bool checked = false;
        std::size_t at = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("```", 0) == 0) {
                inside = !inside;
                checked = false;
                continue;
            }
            if (!inside) {
                continue;
            }
            if (line == "Observation summary") {
                checked = true;
                ++blocks;
                at = 0;
            }
            if (!checked || line == "...") {
                continue;
            }
            while (at < printed.size() && printed[at] != line) {
                ++at;
            }
            ASSERT_LT(at, printed.size()) << "not in the summary: " << line;
            ++at;
        }
        EXPECT_EQ(blocks, 1);
    }
}

// ---- Small hand-made logs ----

// Extended measurements at 1 Hz:
// second 0  G03 on L1 C/A (40) and L2C (30), R01 on L1 (44);
// second 1  G03 (42), R01 with loss of lock;
// second 2  G03 (38), G07 rises (35), R01;
// seconds 3 and 4 missing: a gap of 3 s;
// second 5  G03 (41), G07 with loss of lock (36), R01;
// second 6  G03 (39); G07 on L2C alone (no line in the file: not counted), BeiDou C06 on B2I
//           alone (not selected: left out).
LogBuilder gap_lock_rise_log() {
    LogBuilder log;
    auto epoch = [&](U08 iod, int second, std::vector<E5Record> recs) {
        log.frame(msg_e5(1, iod, WEEK, TOW0_MS + 1000 * second, 1000, 0, recs));
    };
    epoch(1, 0, {e5(GPS, L1, 3, 40), e5(GPS, L2, 3, 30), e5(GLO, L1, 1, 44)});
    epoch(2, 1, {e5(GPS, L1, 3, 42), e5(GLO, L1, 1, 44, LOSS_OF_LOCK)});
    epoch(3, 2, {e5(GPS, L1, 3, 38), e5(GPS, L1, 7, 35), e5(GLO, L1, 1, 45)});
    epoch(4, 5, {e5(GPS, L1, 3, 41), e5(GPS, L1, 7, 36, LOSS_OF_LOCK), e5(GLO, L1, 1, 43)});
    epoch(5, 6, {e5(GPS, L1, 3, 39), e5(GPS, L2, 7, 31), e5(BDS, B2I, 6, 33)});
    return log;
}

TEST(HandMadeSummaryTest, GapLossOfLockAndRisingSatellite) {
    const Converted c = convert_log(gap_lock_rise_log(), {"G", "R", "-summary"});
    ASSERT_EQ(c.run.exit_status, 0) << c.run.out;
    const SummaryCounts s = parse_summary(c.run.out);
    expect_summary_matches_file(s, count_obs_file(c.obs), false);

    EXPECT_EQ(s.epochs, 5);
    EXPECT_EQ(s.first, T0);
    EXPECT_EQ(s.last, at_second(6));
    EXPECT_EQ(s.sys_order, (std::vector<std::string>{"G", "R"}));
    EXPECT_EQ(s.sat_order, (std::vector<std::string>{"G03", "G07", "R01"}));

    const SatCounts& g03 = s.sats.at("G03");
    EXPECT_EQ(g03.epochs, 5);
    EXPECT_EQ(g03.last, at_second(6));
    EXPECT_EQ(g03.signals, (std::map<std::string, long>{{"L1CA", 5}, {"L2C", 1}}));
    EXPECT_EQ(g03.cn0_mean, "40.0");  // (40 + 42 + 38 + 41 + 39) / 5
    EXPECT_EQ(g03.cn0_min, "38");
    EXPECT_EQ(g03.lli, 0);

    // The rising satellite starts at its first epoch; at second 6 it has no line.
    const SatCounts& g07 = s.sats.at("G07");
    EXPECT_EQ(g07.first, at_second(2));
    EXPECT_EQ(g07.last, at_second(5));
    EXPECT_EQ(g07.epochs, 2);
    EXPECT_EQ(g07.signals, (std::map<std::string, long>{{"L1CA", 2}, {"L2C", 0}}));
    EXPECT_EQ(g07.cn0_mean, "35.5");
    EXPECT_EQ(g07.lli, 1);

    EXPECT_EQ(s.sats.at("R01").lli, 1);
    EXPECT_EQ(s.systems.at('G').signals, (std::map<std::string, long>{{"L1CA", 7}, {"L2C", 1}}));
    EXPECT_EQ(s.systems.at('G').epochs, 5);
    EXPECT_EQ(s.systems.at('R').epochs, 4);
    EXPECT_EQ(s.systems.at('R').lli, 1);

    // The gap the console reported, with its length.
    EXPECT_NE(c.run.out.find(">>Measurement lost. Last tow = 345602.000000, tow = 345605.000000"),
              std::string::npos);
    EXPECT_EQ(s.gaps, 1);
    EXPECT_DOUBLE_EQ(s.gap_seconds, 3.0);
    ASSERT_EQ(s.gap_lines.size(), 1U);
    EXPECT_EQ(s.gap_lines[0].from, at_second(2));
    EXPECT_EQ(s.gap_lines[0].to, at_second(5));
    EXPECT_DOUBLE_EQ(s.gap_lines[0].seconds, 3.0);
}

// A satellite measured on its second signal alone has no line in the file and is not counted,
// except BeiDou with -dual_freq, whose line then has no first-signal C/N0. A constellation
// selected but never received has its line with zeros.
TEST(HandMadeSummaryTest, SecondSignalAloneAndSilentConstellation) {
    LogBuilder log;
    log.frame(msg_e5(1, 1, WEEK, TOW0_MS, 1000, 0,
                     {e5(GPS, L1, 3, 40), e5(GPS, L2, 9, 30), e5(BDS, B2I, 6, 33)}));
    for (const bool dual : {false, true}) {
        SCOPED_TRACE(dual ? "dual frequency" : "first frequency");
        std::vector<std::string> options{"G", "J", "C", "-summary"};
        if (dual) {
            options.push_back("-dual_freq");
        }
        const Converted c = convert_log(log, options);
        const SummaryCounts s = parse_summary(c.run.out);
        expect_summary_matches_file(s, count_obs_file(c.obs), dual);
        EXPECT_EQ(s.sats.count("G09"), 0U);
        ASSERT_EQ(s.sats.count("C06"), dual ? 1U : 0U);
        if (dual) {
            EXPECT_EQ(s.sats.at("C06").cn0_mean, "-");
            EXPECT_EQ(s.sats.at("C06").cn0_min, "-");
            EXPECT_EQ(s.sats.at("C06").signals,
                      (std::map<std::string, long>{{"B1I", 0}, {"B2I", 1}}));
        }
        EXPECT_EQ(s.systems.at('J').sats, 0);
        EXPECT_EQ(s.systems.at('J').epochs, 0);
        EXPECT_EQ(s.systems.at('J').signals,
                  (std::map<std::string, long>{{"L1CA", 0}, {"L2C", 0}}));
    }
}

// Every signal (-all_signals): the signals beyond the two frequencies and Galileo are counted;
// a signal the store keeps in that mode only is listed once it was seen.
TEST(HandMadeSummaryTest, EverySignal) {
    constexpr U08 GAL = 3, L5 = 4, E5A = 4;
    LogBuilder log;
    log.frame(msg_e5(1, 1, WEEK, TOW0_MS, 1000, 0,
                     {e5(GPS, L1, 3, 40), e5(GPS, L5, 3, 44), e5(GAL, L1, 11, 41),
                      e5(GAL, E5A, 11, 39), e5(GAL, E5A, 12, 37)}));
    log.frame(msg_e5(1, 2, WEEK, TOW0_MS + 1000, 1000, 0, {e5(GPS, L1, 3, 42)}));
    const Converted c = convert_log(log, {"-all_signals", "-summary"});
    ASSERT_EQ(c.run.exit_status, 0) << c.run.out;
    const SummaryCounts s = parse_summary(c.run.out);
    const ObsFileCounts f = count_obs_file(c.obs);
    EXPECT_EQ(s.epochs, f.epochs);
    EXPECT_EQ(s.sat_order, (std::vector<std::string>{"G03", "E11", "E12"}));
    for (const std::string& id : s.sat_order) {
        EXPECT_EQ(s.sats.at(id).epochs, f.sats.at(id).epochs) << id;
    }
    EXPECT_EQ(s.sats.at("G03").signals,
              (std::map<std::string, long>{{"L1CA", 2}, {"L2C", 0}, {"L5", 1}}));
    EXPECT_EQ(s.sats.at("G03").cn0_mean, "41.0");
    EXPECT_EQ(s.sats.at("E11").signals, (std::map<std::string, long>{{"E1", 1}, {"E5A", 1}}));
    EXPECT_EQ(s.sats.at("E12").cn0_mean, "-");
    EXPECT_EQ(s.systems.at('E').sats, 2);
    EXPECT_EQ(s.systems.at('E').signals, (std::map<std::string, long>{{"E1", 1}, {"E5A", 2}}));
}

// Raw measurements (0xDC + 0xDD): gaps are those of the epoch times. A time whose measurements
// never came closes no gap (the next epoch is one period after it); a missing time does.
TEST(HandMadeSummaryTest, RawMeasurementGapsAreTheReportedOnes) {
    auto dd = [](U08 svid, U08 cn0, U08 indicator = 0) {
        return DdRecord{svid, cn0, 21000000.0 + svid, 1.0e8, 10.0F, indicator};
    };
    LogBuilder log;
    log.frame(msg_dc(1, WEEK, TOW0_MS, 1000)).frame(msg_dd(1, {dd(5, 40), dd(70, 41), dd(40, 37)}));
    log.frame(msg_dc(2, WEEK, TOW0_MS + 1000, 1000));  // time only
    log.frame(msg_dc(3, WEEK, TOW0_MS + 2000, 1000)).frame(msg_dd(3, {dd(5, 42, 0x08)}));
    log.frame(msg_dc(4, WEEK, TOW0_MS + 4000, 1000)).frame(msg_dd(4, {dd(5, 43), dd(193, 39)}));
    const Converted c = convert_log(log, {"-summary"});
    const SummaryCounts s = parse_summary(c.run.out);
    expect_summary_matches_file(s, count_obs_file(c.obs), false);
    EXPECT_EQ(s.epochs, 3);
    // SBAS PRN 127 (combined number 40) as the file numbers it.
    EXPECT_EQ(s.sat_order, (std::vector<std::string>{"G05", "R06", "J01", "S27"}));
    EXPECT_EQ(s.sats.at("G05").lli, 1);
    ASSERT_EQ(s.gap_lines.size(), 1U);
    EXPECT_EQ(s.gap_lines[0].from, at_second(2));
    EXPECT_EQ(s.gap_lines[0].to, at_second(4));
}

// Gaps beyond the listed ones are counted, not listed: memory does not grow with them.
TEST(HandMadeSummaryTest, ManyGapsAreCountedAndTheFirstListed) {
    LogBuilder log;
    constexpr int EPOCHS = 300;
    for (int k = 0; k < EPOCHS; ++k) {
        log.frame(msg_e5(1, static_cast<U08>(k), WEEK, TOW0_MS + 2000 * k, 1000, 0,
                         {e5(GPS, L1, 3, 40)}));
    }
    const Converted c = convert_log(log, {"-summary"});
    const SummaryCounts s = parse_summary(c.run.out);
    EXPECT_EQ(s.gaps, EPOCHS - 1);
    EXPECT_DOUBLE_EQ(s.gap_seconds, 2.0 * (EPOCHS - 1));
    EXPECT_EQ(s.gap_lines.size(), 256U);
    ASSERT_EQ(s.comments.size(), 1U);
    EXPECT_EQ(s.comments[0], "# 43 more gaps not listed");
}

TEST(HandMadeSummaryTest, LogWithoutEpochs) {
    LogBuilder log;
    log.frame(msg_dc(1, WEEK, TOW0_MS, 1000));
    const Converted c = convert_log(log, {"-summary"});
    const SummaryCounts s = parse_summary(c.run.out);
    ASSERT_TRUE(s.found) << c.run.out;
    EXPECT_EQ(s.epochs, 0);
    EXPECT_EQ(s.first, "-");
    EXPECT_TRUE(s.sats.empty());
    EXPECT_EQ(s.sys_order.size(), 5U);
}

// Without the option the console is what it always was; with it, the same text comes first and
// the files are the same.
TEST(HandMadeSummaryTest, OptionAddsTheSummaryOnly) {
    setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
    const Converted without = convert_log(gap_lock_rise_log(), {});
    const Converted with = convert_log(gap_lock_rise_log(), {"-summary"});
    unsetenv("SOURCE_DATE_EPOCH");
    EXPECT_TRUE(summary_section(without.run.out).empty());
    EXPECT_EQ(with.obs, without.obs);
    ASSERT_GT(with.run.out.size(), without.run.out.size());
    EXPECT_EQ(with.run.out.substr(0, without.run.out.size()), without.run.out);
    EXPECT_EQ(with.run.out.substr(without.run.out.size(), 21), "\nObservation summary\n");
}

}  // namespace
}  // namespace vtx_test
