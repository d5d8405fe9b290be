// The option -all_signals as a whole run: the selection with Galileo, the modes it leaves alone
// (a 0xDD log, -dual_freq beside it), a log that cannot be read twice, the epochs that take several
// messages, the first pass agreeing with the conversion on damaged logs, and the file read back by
// its columns.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console_text.h"
#include "log_builder.h"
#include "main.h"
#include "obs.h"
#include "rinex.h"
#include "run_support.h"

namespace vtx_test {
namespace {

using Names = std::vector<std::string>;

constexpr U16 WEEK = 2400;
constexpr U32 TOW0_MS = 345600000;

// 0xE5 constellation codes.
constexpr U08 E5_GPS = 0;
constexpr U08 E5_SBAS = 1;
constexpr U08 E5_GLO = 2;
constexpr U08 E5_GAL = 3;
constexpr U08 E5_QZSS = 4;
constexpr U08 E5_BDS = 5;

// A record whose values tell where they came from: pseudorange from the satellite, signal and
// epoch, the others from the pseudorange.
E5Record rec(U08 gnss, U08 sig, U08 svid, int epoch = 0) {
    E5Record r{};
    r.gnss_code = gnss;
    r.signal_code = sig;
    r.svid = svid;
    r.k_num = gnss == E5_GLO ? static_cast<S16>(svid % 14 - 7) : S16{0};
    r.pr = 2.0e7 + gnss * 1.0e6 + svid * 1000.0 + sig * 10.0 + epoch + 0.125;
    r.carrier_cycle = -r.pr / 0.19;
    r.doppler_in_hz = static_cast<F32>(sig * 100 - svid - 0.5);
    r.cn0 = static_cast<U08>(20 + sig * 5 + svid % 7);
    r.ch_indicator = (svid + sig) % 3 == 0 ? 0x0008 : 0x0000;
    return r;
}

Bytes e5(int epoch, const std::vector<E5Record>& records) {
    return msg_e5(1, static_cast<U08>(epoch), WEEK, TOW0_MS + 1000U * static_cast<U32>(epoch), 1000,
                  0, records);
}

std::string body_of(const std::string& obs) {
    const std::size_t end = obs.find("END OF HEADER");
    return end == std::string::npos ? std::string() : obs.substr(obs.find('\n', end) + 1);
}

class AllSignalsTest : public testing::Test {
  protected:
    void SetUp() override { setenv("SOURCE_DATE_EPOCH", "1700000000", 1); }
    void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }

    struct Files {
        RunResult run;
        std::string obs;
        std::string nav;
    };
    Files convert(const LogBuilder& log, const Names& options, const std::string& name = "log") {
        log.write(name + ".dat");
        Names args = {name + ".dat"};
        args.insert(args.end(), options.begin(), options.end());
        Files f;
        f.run = run_in_process(args);
        f.obs = read_file(name + ".obs");
        f.nav = read_file(name + ".nav");
        return f;
    }
    ScopedWorkDir dir_;
};

LogBuilder e5_log() {
    LogBuilder log;
    log.frame(e5(0, {rec(E5_GPS, 0, 3), rec(E5_GPS, 4, 3), rec(E5_GAL, 0, 11), rec(E5_GLO, 2, 4),
                     rec(E5_BDS, 4, 12)}));
    log.frame(e5(1, {rec(E5_GPS, 0, 3, 1), rec(E5_GAL, 5, 11, 1), rec(E5_QZSS, 1, 195, 1)}));
    return log;
}

LogBuilder dd_log() {
    LogBuilder log;
    for (int ep = 0; ep < 3; ++ep) {
        log.frame(msg_dc(static_cast<U08>(ep), WEEK, static_cast<S32>(TOW0_MS + 1000U * ep), 1000));
        log.frame(msg_dd(static_cast<U08>(ep), {{3, 40, 2.1e7 + ep, 1.1e8, 10.0F, 0},
                                                {70, 41, 2.2e7, 1.2e8, -5.0F, 8},
                                                {205, 38, 3.7e7, 1.9e8, 1.0F, 0},
                                                {40, 35, 3.8e7, 2.0e8, 0.5F, 0}}));
        // Extended records after the 0xDD ones: refused for the whole run.
        log.frame(e5(ep, {rec(E5_GAL, 0, 11, ep), rec(E5_GPS, 4, 3, ep)}));
    }
    return log;
}

struct ModeCase {
    const char* what;
    bool extended_log;
    Names options;
    Names reported;
    S16 freq_mode;
};

TEST_F(AllSignalsTest, SelectionAndModeOfEachCommandLine) {
    const Names five = {"GPS", "QZSS", "SBAS", "GLONASS", "BeiDou"};
    const Names six = {"GPS", "QZSS", "SBAS", "GLONASS", "BeiDou", "Galileo"};
    const std::vector<ModeCase> cases = {
        {"the option alone: every constellation, Galileo last",
         true,
         {"-all_signals"},
         six,
         FREQ_MODE_ALL_SIGNALS},
        {"A with it", true, {"A", "-all_signals"}, six, FREQ_MODE_ALL_SIGNALS},
        {"E alone", true, {"-all_signals", "E"}, {"Galileo"}, FREQ_MODE_ALL_SIGNALS},
        {"e and g", true, {"e", "-all_signals", "g"}, {"GPS", "Galileo"}, FREQ_MODE_ALL_SIGNALS},
        {"-dual_freq adds nothing",
         true,
         {"-dual_freq", "-all_signals"},
         six,
         FREQ_MODE_ALL_SIGNALS},
        {"E without the option is no letter", true, {"E"}, five, FREQ_MODE_L1_ONLY},
        {"the value of an option is no word",
         true,
         {"-comment", "-all_signals"},
         five,
         FREQ_MODE_L1_ONLY},
        {"the word is matched whole",
         true,
         {"ALL_SIGNALS", "all_signals"},
         five,
         FREQ_MODE_L1_ONLY},
        {"a 0xDD log converts as without the option",
         false,
         {"-all_signals", "E"},
         five,
         FREQ_MODE_L1_ONLY},
        {"a 0xDD log with -dual_freq too",
         false,
         {"-all_signals", "-dual_freq", "C"},
         {"BeiDou"},
         FREQ_MODE_DUAL},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Files f = convert(c.extended_log ? e5_log() : dd_log(), c.options);
        EXPECT_EQ(f.run.exit_status, EXIT_STATUS_OK);
        EXPECT_EQ(f.run.out.rfind(selection_report(c.reported), 0), 0U) << f.run.out;
        EXPECT_EQ(Obs_get_freq_mode(), c.freq_mode);
        const bool galileo =
            std::find(c.reported.begin(), c.reported.end(), "Galileo") != c.reported.end();
        EXPECT_EQ(RINEX_is_able_to_output_measurement(GNSS_TYPE_GAL), galileo ? 1 : 0);
    }
}

TEST_F(AllSignalsTest, FilesTheOptionLeavesAlone) {
    struct Same {
        const char* what;
        LogBuilder log;
        Names with;
        Names without;
    };
    const std::vector<Same> cases = {
        {"a 0xDD log", dd_log(), {"-all_signals"}, {}},
        {"a 0xDD log, some letters", dd_log(), {"G", "-all_signals", "S"}, {"G", "S"}},
        {"a 0xDD log, -dual_freq", dd_log(), {"-dual_freq", "-all_signals"}, {"-dual_freq"}},
        {"an extended log: -dual_freq beside the option",
         e5_log(),
         {"-all_signals", "-dual_freq"},
         {"-all_signals"}},
    };
    for (const Same& c : cases) {
        SCOPED_TRACE(c.what);
        const Files with = convert(c.log, c.with, "with");
        const Files without = convert(c.log, c.without, "without");
        EXPECT_EQ(with.obs, without.obs);
        EXPECT_EQ(with.nav, without.nav);
        EXPECT_FALSE(with.obs.empty());
    }
}

TEST_F(AllSignalsTest, ALogThatCannotBeReadTwiceIsRefused) {
    ASSERT_EQ(mkfifo("pipe.dat", 0600), 0);
    // The converter may close the pipe before the writer is done with it.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const Bytes bytes = e5_log().data();
    std::thread writer([&bytes] {
        std::ofstream out("pipe.dat", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    });
    const RunResult r = run_program({"pipe.dat", "-all_signals"});
    writer.join();
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(r.exit_status, EXIT_STATUS_FAILURE);
    EXPECT_EQ(r.out, "Raw file cannot be read twice for -all_signals\n");
}

// Epoch lines and satellite ids (letter and number) of an observation file's records.
std::vector<std::string> record_heads(const std::string& obs) {
    std::vector<std::string> heads;
    for (const std::string& l : split_lines(body_of(obs))) {
        heads.push_back(l.substr(0, l[0] == '>' ? 35 : 3));
    }
    return heads;
}

TEST_F(AllSignalsTest, AnEpochInSeveralMessagesIsWrittenOnce) {
    LogBuilder log;
    // Epoch 0 in two messages (GPS 3 split between them), epoch 1 in one, then a gap of a second
    // and epoch 3 in two messages, the second of which ends the log.
    log.frame(e5(0, {rec(E5_GPS, 0, 3), rec(E5_GAL, 0, 11)}));
    log.frame(e5(0, {rec(E5_GPS, 4, 3), rec(E5_GPS, 0, 1)}));
    log.frame(e5(1, {rec(E5_GPS, 0, 3, 1)}));
    log.frame(msg_df(3, 1.0, 2.0, 3.0));  // other messages between the parts change nothing
    log.frame(e5(3, {rec(E5_GLO, 0, 4, 3)}));
    log.frame(msg_df(3, 1.0, 2.0, 3.0));
    log.frame(e5(3, {rec(E5_GLO, 2, 4, 3), rec(E5_GPS, 2, 2, 3)}));
    const Files f = convert(log, {"-all_signals", "G", "R", "E"});
    EXPECT_EQ(record_heads(f.obs),
              (std::vector<std::string>{"> 2026  1  8  0  0  0.0000000  0  3", "G 1", "G 3", "E11",
                                        "> 2026  1  8  0  0  1.0000000  0  1", "G 3",
                                        "> 2026  1  8  0  0  3.0000000  0  2", "G 2", "R 4"}));
    // One gap report, for the missing second; none for the parts of an epoch.
    std::size_t reports = 0;
    for (std::size_t at = f.run.out.find(">>Measurement lost"); at != std::string::npos;
         at = f.run.out.find(">>Measurement lost", at + 1)) {
        ++reports;
    }
    EXPECT_EQ(reports, 1U) << f.run.out;
    // The header's last epoch is the one the log ended in.
    EXPECT_NE(f.obs.find("  2026     1     8     0     0    3.0000000     GPS         TIME OF "
                         "LAST OBS"),
              std::string::npos);
}

TEST_F(AllSignalsTest, AMeasurementTimeMessageEndsTheEpochHeld) {
    // 0xDC in an extended log is decoded too: it starts another epoch, whose time the held
    // measurements do not share, so they are written before it.
    LogBuilder log;
    log.frame(e5(0, {rec(E5_GPS, 0, 3)}));
    log.frame(msg_dc(7, WEEK, static_cast<S32>(TOW0_MS + 500), 1000));
    log.frame(e5(1, {rec(E5_GPS, 0, 5, 1)}));
    const Files f = convert(log, {"-all_signals", "G"});
    EXPECT_EQ(record_heads(f.obs),
              (std::vector<std::string>{"> 2026  1  8  0  0  0.0000000  0  1", "G 3",
                                        "> 2026  1  8  0  0  1.0000000  0  1", "G 5"}));
}

// The signal groups (four fields each) that carry values on each satellite line, by letter.
std::map<char, std::set<std::size_t>> groups_with_values(const std::string& obs) {
    std::map<char, std::set<std::size_t>> found;
    for (const std::string& l : split_lines(body_of(obs))) {
        if (l.empty() || l[0] == '>') {
            continue;
        }
        for (std::size_t g = 0; 3 + 64 * g < l.size(); ++g) {
            if (l.substr(3 + 64 * g, 64).find_first_not_of(' ') != std::string::npos) {
                found[l[0]].insert(g);
            }
        }
    }
    return found;
}

// The header's types of each letter.
std::map<char, std::vector<std::string>> header_types(const std::string& obs) {
    std::map<char, std::vector<std::string>> types;
    char letter = ' ';
    for (const std::string& l : split_lines(obs)) {
        if (l.size() == 80 && l.substr(60) == "SYS / # / OBS TYPES ") {
            letter = l[0] != ' ' ? l[0] : letter;
            for (std::size_t k = 0; k < 13; ++k) {
                const std::string t = l.substr(7 + 4 * k, 3);
                if (t != "   ") {
                    types[letter].push_back(t);
                }
            }
        }
        if (l.find("END OF HEADER") != std::string::npos) {
            break;
        }
    }
    return types;
}

TEST_F(AllSignalsTest, FirstPassFindsTheFramesTheConversionDecodes) {
    // Each frame carries a signal of its own: a frame the conversion drops must not put its
    // signal into the header, a frame it decodes must.
    const Bytes l1 = e5(0, {rec(E5_GPS, 0, 3)});
    const Bytes l1c = e5(1, {rec(E5_GPS, 1, 3, 1)});
    const Bytes l2c = e5(2, {rec(E5_GPS, 2, 3, 2)});
    const Bytes l5 = e5(3, {rec(E5_GPS, 4, 3, 3)});
    struct DamageCase {
        const char* what;
        LogBuilder log;
        std::set<std::size_t> listed;  // GPS signal groups: L1 C/A 0, L1C 1, L2C 2, L5 3
    };
    FrameFaults bad_checksum;
    bad_checksum.bad_checksum = true;
    FrameFaults bad_tail;
    bad_tail.bad_tail = true;
    FrameFaults oversized;
    oversized.length_override = 2000;
    // Sentences of another protocol, with an A0 inside, across read blocks.
    Bytes text;
    const std::string sentence =
        "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,,*6A\r\n";
    while (text.size() < (std::size_t{3} << 17)) {
        text.insert(text.end(), sentence.begin(), sentence.end());
    }
    text[text.size() / 3] = 0xA0;
    const std::vector<DamageCase> cases = {
        {"a checksum error drops the frame",
         LogBuilder().frame(l1).frame(l1c, bad_checksum).frame(l5),
         {0, 3}},
        {"a wrong tail drops it too",
         LogBuilder().frame(l1).frame(l1c, bad_tail).frame(l5),
         {0, 3}},
        {"a stray 0xA0 before a frame start hides nothing",
         LogBuilder().frame(l1).noise({0xA0}).frame(l2c).noise({0xA0, 0x55}).frame(l5),
         {0, 2, 3}},
        {"text longer than a read block between frames hides nothing",
         LogBuilder().frame(l1).noise(text).frame(l2c).noise(text).frame(l5),
         {0, 2, 3}},
        {"an oversized length is a false start",
         LogBuilder().frame(l1).frame(l2c, oversized).frame(l5),
         {0, 3}},
        {"a log cut in its last frame",
         LogBuilder().frame(l1).frame(l2c).frame(l5).truncate(-3),
         {0, 2}},
        {"a log cut in the last frame's tail",
         LogBuilder().frame(l1).frame(l5).truncate(-1),
         {0, 3}},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Files f = convert(c.log, {"-all_signals", "G"});
        const std::map<char, std::set<std::size_t>> found = groups_with_values(f.obs);
        ASSERT_EQ(found.count('G'), 1U);
        // The header lists the signals the records carry, in signal order, and nothing else.
        std::vector<std::string> expected;
        for (const std::size_t g : c.listed) {
            const char* code = std::array<const char*, 4>{"1C", "1L", "2L", "5Q"}[g];
            for (const char* k : {"C", "L", "D", "S"}) {
                expected.push_back(k + std::string(code));
            }
        }
        EXPECT_EQ(header_types(f.obs)['G'], expected);
        std::set<std::size_t> all_groups;
        for (std::size_t g = 0; g < c.listed.size(); ++g) {
            all_groups.insert(g);
        }
        EXPECT_EQ(found.at('G'), all_groups);
    }
}

// ---- The file read back by its columns ----

// "%14.3f" of a value, as the file writes it.
double round3(double v) {
    return std::nearbyint(v * 1000.0) / 1000.0;
}

TEST_F(AllSignalsTest, FileReadBackByColumns) {
    // Every signal of every constellation, some satellites with some signals only.
    struct Sat {
        U08 gnss;
        U08 svid;
        std::vector<U08> codes;
    };
    const std::vector<Sat> sats = {
        {E5_GPS, 1, {0, 1, 2, 4}}, {E5_GPS, 32, {2}},
        {E5_GLO, 7, {0, 2, 4}},    {E5_GAL, 36, {0, 4, 5, 6}},
        {E5_GAL, 1, {6}},          {E5_BDS, 1, {0, 4, 6}},
        {E5_BDS, 9, {6}},          {E5_QZSS, 193, {0, 1, 2, 4, 6}},
        {E5_QZSS, 197, {1}},       {E5_SBAS, 120, {0}},
    };
    struct Signal {
        char letter;
        const char* code;
        U08 gnss;
        U08 sig;
    };
    const std::vector<Signal> table = {
        {'G', "1C", E5_GPS, 0},  {'G', "1L", E5_GPS, 1},  {'G', "2L", E5_GPS, 2},
        {'G', "5Q", E5_GPS, 4},  {'R', "1C", E5_GLO, 0},  {'R', "2C", E5_GLO, 2},
        {'R', "3Q", E5_GLO, 4},  {'E', "1C", E5_GAL, 0},  {'E', "5Q", E5_GAL, 4},
        {'E', "7Q", E5_GAL, 5},  {'E', "6C", E5_GAL, 6},  {'C', "1I", E5_BDS, 0},
        {'C', "7I", E5_BDS, 4},  {'C', "6I", E5_BDS, 6},  {'J', "1C", E5_QZSS, 0},
        {'J', "1L", E5_QZSS, 1}, {'J', "2L", E5_QZSS, 2}, {'J', "5Q", E5_QZSS, 4},
        {'J', "6L", E5_QZSS, 6}, {'S', "1C", E5_SBAS, 0},
    };
    const std::map<U08, char> letter = {{E5_GPS, 'G'}, {E5_GLO, 'R'},  {E5_GAL, 'E'},
                                        {E5_BDS, 'C'}, {E5_QZSS, 'J'}, {E5_SBAS, 'S'}};
    const auto rinex_number = [](U08 gnss, U08 svid) {
        return gnss == E5_QZSS ? svid - 192 : gnss == E5_SBAS ? svid - 100 : svid;
    };
    LogBuilder log;
    std::map<std::string, E5Record> sent;  // "G 1 5Q" -> record
    for (int ep = 0; ep < 2; ++ep) {
        std::vector<E5Record> records;
        for (const Sat& s : sats) {
            for (const U08 code : s.codes) {
                records.push_back(rec(s.gnss, code, s.svid, ep));
            }
        }
        log.frame(e5(ep, records));
    }
    const Files f = convert(log, {"-all_signals"});
    ASSERT_EQ(f.run.exit_status, 0);
    const std::vector<std::string> lines = split_lines(f.obs);

    // Header: columns 1 letter, 4-6 count, 8-10, 12-14, ... the types; continuation lines blank
    // in 1-6; 59-60 blank; the label in 61-80.
    std::map<char, std::vector<std::string>> types;
    std::map<char, int> counts;
    char current = ' ';
    std::size_t at = 0;
    for (; at < lines.size() && lines[at].find("END OF HEADER") == std::string::npos; ++at) {
        const std::string& l = lines[at];
        ASSERT_EQ(l.size(), 80U) << l;
        if (l.substr(60) != "SYS / # / OBS TYPES ") {
            continue;
        }
        EXPECT_EQ(l.substr(1, 2), "  ") << l;
        EXPECT_EQ(l.substr(58, 2), "  ") << l;
        if (l[0] != ' ') {
            current = l[0];
            counts[current] = std::atoi(l.substr(3, 3).c_str());
        } else {
            EXPECT_EQ(l.substr(0, 6), "      ") << l;
            EXPECT_EQ(types[current].size() % 13, 0U) << "a continuation follows a full line";
        }
        for (std::size_t k = 0; k < 13; ++k) {
            EXPECT_EQ(l[6 + 4 * k], ' ') << l;
            const std::string t = l.substr(7 + 4 * k, 3);
            if (t != "   ") {
                types[current].push_back(t);
            }
        }
    }
    std::map<char, std::vector<std::string>> expected_types;
    for (const Signal& s : table) {
        for (const char* k : {"C", "L", "D", "S"}) {
            expected_types[s.letter].push_back(k + std::string(s.code));
        }
    }
    EXPECT_EQ(types, expected_types);
    for (const auto& [l, t] : types) {
        EXPECT_EQ(counts[l], static_cast<int>(t.size())) << l;
    }

    // Records: every field where its type's position puts it, columns 4 + 16 k to 17 + 16 k with
    // the point in column 14 + 16 k, the loss-of-lock column after carrier phases only, the
    // signal-strength column blank; a signal not delivered is 16 blank columns per type.
    int epoch = -1;
    std::size_t satellite_lines = 0;
    for (++at; at < lines.size(); ++at) {
        const std::string& l = lines[at];
        if (l[0] == '>') {
            ++epoch;
            EXPECT_EQ(std::atoi(l.substr(32, 3).c_str()), static_cast<int>(sats.size()));
            continue;
        }
        ++satellite_lines;
        const char sys = l[0];
        const int number = std::atoi(l.substr(1, 2).c_str());
        const std::vector<std::string>& t = types.at(sys);
        ASSERT_EQ(l.size(), 3 + 16 * t.size()) << l;
        for (std::size_t k = 0; k < t.size(); ++k) {
            const std::string fieldtext = l.substr(3 + 16 * k, 16);
            SCOPED_TRACE(l.substr(0, 3) + " " + t[k]);
            // The record that belongs here, if the satellite delivered this signal.
            const E5Record* r = nullptr;
            E5Record found{};
            for (const Sat& s : sats) {
                if (letter.at(s.gnss) != sys || rinex_number(s.gnss, s.svid) != number) {
                    continue;
                }
                for (const U08 code : s.codes) {
                    for (const Signal& sig : table) {
                        if (sig.letter == sys && sig.sig == code && t[k].substr(1) == sig.code) {
                            found = rec(s.gnss, code, s.svid, epoch);
                            r = &found;
                        }
                    }
                }
            }
            if (r == nullptr) {
                EXPECT_EQ(fieldtext, std::string(16, ' '));
                continue;
            }
            EXPECT_EQ(fieldtext[10], '.');
            EXPECT_EQ(fieldtext[15], ' ');
            const double v = std::strtod(fieldtext.substr(0, 14).c_str(), nullptr);
            switch (t[k][0]) {
                case 'C':
                    EXPECT_EQ(v, round3(r->pr));
                    EXPECT_EQ(fieldtext[14], ' ');
                    break;
                case 'L':
                    EXPECT_EQ(v, round3(r->carrier_cycle));
                    EXPECT_EQ(fieldtext[14], r->ch_indicator != 0 ? '1' : ' ');
                    break;
                case 'D':
                    EXPECT_EQ(v, round3(static_cast<double>(r->doppler_in_hz)));
                    EXPECT_EQ(fieldtext[14], ' ');
                    break;
                default:
                    EXPECT_EQ(v, static_cast<double>(r->cn0));
                    EXPECT_EQ(fieldtext[14], ' ');
                    break;
            }
        }
    }
    EXPECT_EQ(epoch, 1);
    EXPECT_EQ(satellite_lines, 2 * sats.size());
}

// Values no receiver measures (a damaged message can carry any double) keep the line's columns:
// too wide for three decimals they lose decimals, too wide for one they are blank.
TEST_F(AllSignalsTest, ValuesOfEveryMagnitudeKeepTheColumns) {
    const std::vector<D64> values = {
        0.0,    -0.0,           1e300,        -1e300,   9999999999.9995, -1.5e9,
        5e-324, 123456789012.5, std::nan(""), HUGE_VAL, -HUGE_VAL,       0.0005};
    LogBuilder log;
    for (std::size_t ep = 0; ep < values.size(); ++ep) {
        std::vector<E5Record> records;
        for (const U08 code : {0, 1, 2, 4}) {
            E5Record r = rec(E5_GPS, code, static_cast<U08>(1 + code), static_cast<int>(ep));
            r.pr = values[ep];
            r.carrier_cycle = values[(ep + code) % values.size()];
            r.doppler_in_hz = static_cast<F32>(values[(ep + 2 * code + 1) % values.size()]);
            records.push_back(r);
        }
        log.frame(e5(static_cast<int>(ep), records));
    }
    const Files f = convert(log, {"-all_signals", "G"});
    ASSERT_EQ(f.run.exit_status, 0);
    const std::size_t ntypes = header_types(f.obs)['G'].size();
    ASSERT_EQ(ntypes, 16U);
    std::size_t lines = 0;
    for (const std::string& l : split_lines(body_of(f.obs))) {
        if (l[0] == '>') {
            EXPECT_EQ(l.size(), 56U) << l;
            continue;
        }
        ++lines;
        ASSERT_EQ(l.size(), 3 + 16 * ntypes) << l;
        for (std::size_t k = 0; k < ntypes; ++k) {
            const std::string field = l.substr(3 + 16 * k, 16);
            if (field == std::string(16, ' ')) {
                continue;
            }
            // Right-aligned in its 14 columns (infinities and NaN as the default lines write
            // them, "inf" and "nan"), then the loss-of-lock column and a blank.
            EXPECT_NE(field[13], ' ') << field;
            const std::string columns = field.substr(0, 14);
            const std::string text = columns.substr(columns.find_first_not_of(' '));
            EXPECT_TRUE(text.find('.') != std::string::npos ||
                        text.find("inf") != std::string::npos ||
                        text.find("nan") != std::string::npos)
                << field;
            EXPECT_TRUE(field[14] == ' ' || (field[14] == '1' && k % 4 == 1)) << field;
            EXPECT_EQ(field[15], ' ') << field;
        }
    }
    EXPECT_EQ(lines, 4 * values.size());
}

// Records of many write blocks: every line whole and where it belongs, across the blocks the
// record sink hands to the file.
TEST_F(AllSignalsTest, RecordsAcrossManyWriteBlocks) {
    constexpr int EPOCHS = 400;
    constexpr int SATELLITES = 32;
    LogBuilder log;
    for (int ep = 0; ep < EPOCHS; ++ep) {
        std::vector<E5Record> records;
        for (int sv = 1; sv <= SATELLITES; ++sv) {
            // A different set of signals for each satellite and epoch.
            for (const U08 code : {0, 1, 2, 4}) {
                if ((sv + ep + code) % 3 != 0 || code == 0) {
                    records.push_back(rec(E5_GPS, code, static_cast<U08>(sv), ep));
                }
            }
        }
        for (std::size_t first = 0; first < records.size(); first += 64) {
            const std::size_t n = std::min<std::size_t>(64, records.size() - first);
            log.frame(
                e5(ep, std::vector<E5Record>(records.begin() + static_cast<long>(first),
                                             records.begin() + static_cast<long>(first + n))));
        }
    }
    const Files f = convert(log, {"-all_signals", "G"});
    ASSERT_EQ(f.run.exit_status, 0);
    ASSERT_GT(f.obs.size(), std::size_t{8} << 17);
    int epochs = 0;
    int expected_prn = 0;
    for (const std::string& l : split_lines(body_of(f.obs))) {
        if (l[0] == '>') {
            ++epochs;
            EXPECT_EQ(l.substr(32, 3), " 32") << l;
            expected_prn = 1;
            continue;
        }
        ASSERT_EQ(l.size(), 3U + 16U * 16U) << l;
        EXPECT_EQ(std::atoi(l.substr(1, 2).c_str()), expected_prn++);
        // The pseudorange of L1 C/A tells the satellite and the epoch.
        const double pr = std::strtod(l.substr(3, 14).c_str(), nullptr);
        EXPECT_EQ(pr, round3(rec(E5_GPS, 0, static_cast<U08>(expected_prn - 1), epochs - 1).pr));
    }
    EXPECT_EQ(epochs, EPOCHS);
}

}  // namespace
}  // namespace vtx_test
