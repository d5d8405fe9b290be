// Every good frame decoded, no false frame decoded, one record per epoch in every mode: logs built
// from the faults found in the field, each converted whole, with its statistics, its "Msg cnt:"
// line and the epochs of its observation file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "console_text.h"
#include "invariants.h"
#include "log_builder.h"
#include "main_block_reader.h"
#include "main_internal.h"
#include "run_support.h"
#include "signal_scan.h"

namespace vtx_test {
namespace {

constexpr U16 WEEK = 2400;
constexpr U32 FIRST_TOW_MS = 345600000;  // Thursday 2026-01-08 00:00:00, GPS time

E5Record gps_l1(U08 svid, D64 pr = 2.1e7) {
    return E5Record{0, 0, svid, 0, 9, 40, pr, 1.1e8 + svid, 321.25F, 1, 2, 3, 0};
}

// Epoch k of a log: one 0xE5 message of one GPS satellite, a second apart.
Bytes epoch_msg(int k) {
    return msg_e5(1, static_cast<U08>(k + 1), WEEK, FIRST_TOW_MS + static_cast<U32>(k) * 1000U,
                  1000, 0, {gps_l1(static_cast<U08>(3 + k % 20), 2.1e7 + k)});
}

LogBuilder epochs(int from, int to, LogBuilder log = {}) {
    for (int k = from; k < to; ++k) {
        log.frame(epoch_msg(k));
    }
    return log;
}

MsgCounts e5(U32 n) {
    return counts_with({{0xE5, n}});
}

std::size_t epoch_records(const std::string& obs) {
    std::size_t n = 0;
    for (const std::string& l : split_lines(obs)) {
        n += l.rfind("> ", 0) == 0 ? 1 : 0;
    }
    return n;
}

// A false frame start A0 A1 00 A5 inserted before frame 3 of a twelve-epoch log: its 165 bytes
// of payload take frames 3 to 5 whole and the head of frame 6, whose issue of data is chosen so
// that the false checksum matches (one false start in 256 does so by chance; the whole frames
// inside add nothing to the XOR). Its tail is not 0D 0A.
LogBuilder false_start_with_a_matching_checksum() {
    for (int iod = 0; iod < 256; ++iod) {
        LogBuilder log = epochs(0, 2);
        log.noise({0xA0, 0xA1, 0x00, 0xA5});
        log = epochs(2, 5, log);
        log.frame(msg_e5(1, static_cast<U08>(iod), WEEK, FIRST_TOW_MS + 5000, 1000, 0,
                         {gps_l1(8, 2.1e7 + 5)}));
        log = epochs(6, 12, log);
        const Bytes& d = log.data();
        const std::size_t body = 2 * (epoch_msg(0).size() + 7) + 4;  // after A0 A1 00 A5
        U08 x = 0;
        for (std::size_t i = body; i < body + 0xA5; ++i) {
            x ^= d[i];
        }
        const bool tail = d[body + 0xA5 + 1] == 0x0D && d[body + 0xA5 + 2] == 0x0A;
        if (x == d[body + 0xA5] && !tail) {
            return log;
        }
    }
    ADD_FAILURE() << "no issue of data makes the false frame's checksum match";
    return {};
}

struct LogCase {
    std::string name;
    LogBuilder log;
    std::vector<std::string> args;  // after the log
    std::string diagnostics;        // printed during the parse, before the statistics
    FrameCounters counters;
    MsgCounts counts;
    std::size_t epochs;
};

std::vector<LogCase> log_cases() {
    const std::string short_payload_at = "parsing stopped while reading payload and checksum at ";
    std::vector<LogCase> cases;
    // The false start's length (1000) reaches past the end of the log: the seven frames inside
    // its span are found by searching again from the byte after its A0 A1, and the log was not
    // cut, since whole frames followed the false start.
    const LogBuilder past_the_end = epochs(3, 10, epochs(0, 3).noise({0xA0, 0xA1, 0x03, 0xE8}));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"-dual_freq"}, {"-all_signals"}}) {
        cases.push_back({"a false start reaching past the end",
                         past_the_end,
                         args,
                         "",
                         {11, 10, 0, 0},
                         e5(10),
                         10});
    }
    cases.push_back({"a false start with a matching checksum",
                     false_start_with_a_matching_checksum(),
                     {},
                     "",
                     {13, 12, 0, 1},
                     e5(12),
                     12});
    // The frame not decoded is an epoch lost.
    cases.push_back({"a good checksum and a bad tail between good frames",
                     epochs(3, 6, epochs(0, 2).frame(epoch_msg(2), {.bad_tail = true})),
                     {},
                     ">>Measurement lost. Last tow = 345601.000000, tow = 345603.000000, UTC: "
                     "00:00:3.00\n\n",
                     {6, 5, 0, 1},
                     e5(5),
                     5});
    // Cut inside its fifth frame: the message names that frame start, whose body ran past the
    // end with no whole frame after it.
    cases.push_back({"a log cut inside a frame",
                     epochs(0, 5).truncate(-5),
                     {},
                     short_payload_at + "5-th iteration\n\n",
                     {5, 4, 0, 0},
                     e5(4),
                     4});
    // The cut frame's payload holds a false A0 A1 whose length also runs past the end: the
    // message names that last start.
    cases.push_back({"a log cut inside a frame holding a false start",
                     epochs(0, 2)
                         .frame(Payload(0xE4).bytes({0x01, 0xA0, 0xA1, 0x01, 0x00, 0x02, 0x03}))
                         .truncate(-4),
                     {},
                     short_payload_at + "4-th iteration\n\n",
                     {4, 2, 0, 0},
                     e5(2),
                     2});
    // A checksum failure whose log ends inside its tail is searched again like any frame start
    // without its tail: here nothing follows.
    cases.push_back({"a checksum failure cut inside its tail",
                     epochs(0, 2).frame(epoch_msg(2), {.bad_checksum = true}).truncate(-1),
                     {},
                     "e5 checksum error. Paylode Length = 45\n\n",
                     {3, 2, 1, 0},
                     e5(2),
                     2});
    cases.push_back({"a good frame cut inside its tail is decoded",
                     epochs(0, 3).truncate(-1),
                     {},
                     "read to EOF 1\n",
                     {3, 2, 0, 0},
                     e5(3),
                     3});
    return cases;
}

class DecodedFramesTest : public testing::Test {
  protected:
    void SetUp() override { setenv("SOURCE_DATE_EPOCH", "1700000000", 1); }
    void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }
    ScopedWorkDir dir_;
};

TEST_F(DecodedFramesTest, EveryGoodFrameIsDecodedAndNoFalseOne) {
    for (const LogCase& c : log_cases()) {
        std::string args;
        for (const std::string& a : c.args) {
            args += " " + a;
        }
        SCOPED_TRACE(c.name + args);
        c.log.write("log.dat");
        std::vector<std::string> command{"log.dat"};
        command.insert(command.end(), c.args.begin(), c.args.end());
        const RunResult r = run_in_process(command);
        const std::string report =
            c.args == std::vector<std::string>{"-all_signals"}
                ? selection_report({"GPS", "QZSS", "SBAS", "GLONASS", "BeiDou", "Galileo"})
                : selection_report_all();
        EXPECT_EQ(r.out, report + c.diagnostics + parse_statistics(c.counters, c.counts));
        EXPECT_EQ(epoch_records(read_file("log.obs")), c.epochs);
    }
}

// The epoch limit (six days of 10 Hz 0xDC messages) belongs to logs of 0xDC + 0xDD
// measurements; a log whose first measurement message is a 0xE5 has none, whatever 0xDC frames
// it carries.
TEST_F(DecodedFramesTest, ExtendedLogsHaveNoEpochLimit) {
    constexpr U32 limit = 5184000;
    std::FILE* f = std::fopen("log.dat", "wb");
    ASSERT_NE(f, nullptr);
    const Bytes first = LogBuilder().frame(epoch_msg(0)).data();
    ASSERT_EQ(std::fwrite(first.data(), 1, first.size(), f), first.size());
    // Half a second after the first epoch: the epochs around them report no gap.
    const Bytes dc = LogBuilder().frame(msg_dc(9, WEEK, FIRST_TOW_MS + 500, 100)).data();
    Bytes chunk;
    constexpr U32 frames_per_chunk = 8000;
    constexpr U32 dcs = limit + frames_per_chunk;
    for (U32 k = 0; k < frames_per_chunk; ++k) {
        chunk.insert(chunk.end(), dc.begin(), dc.end());
    }
    for (U32 written = 0; written < dcs; written += frames_per_chunk) {
        ASSERT_EQ(std::fwrite(chunk.data(), 1, chunk.size(), f), chunk.size());
    }
    const Bytes last = epochs(1, 4).data();
    ASSERT_EQ(std::fwrite(last.data(), 1, last.size(), f), last.size());
    ASSERT_EQ(std::fclose(f), 0);

    const RunResult r = run_in_process({"log.dat"});
    EXPECT_EQ(r.out,
              selection_report_all() + parse_statistics({dcs + 4, dcs + 4, 0, 0},
                                                        counts_with({{0xDC, dcs}, {0xE5, 4}})));
    EXPECT_EQ(epoch_records(read_file("log.obs")), 4U);
}

// Values that are not numbers never reach a file: a NaN or infinite pseudorange, carrier phase or
// Doppler is a missing value, and a position with such a coordinate is not taken, nor one too far
// out for the header's 14 columns (a damaged message).
TEST_F(DecodedFramesTest, ValuesThatAreNotNumbersAreMissing) {
    const D64 nan = std::numeric_limits<D64>::quiet_NaN();
    const D64 inf = std::numeric_limits<D64>::infinity();
    E5Record a = gps_l1(3);
    a.pr = nan;
    a.carrier_cycle = -inf;
    a.ch_indicator = 0x0008;  // loss of lock: its column goes with the missing phase
    E5Record b = gps_l1(5);
    b.doppler_in_hz = std::numeric_limits<F32>::quiet_NaN();
    LogBuilder log;
    log.frame(msg_df(3, -2694685.473, -4293642.366, 3857878.924));
    log.frame(msg_e5(1, 1, WEEK, FIRST_TOW_MS, 1000, 0, {a, b}));
    log.frame(msg_df(3, nan, 1.0, 2.0));
    log.frame(msg_df(3, 1.0, inf, 2.0));
    log.frame(msg_df(3, 1.0, 2.0, -inf));
    log.frame(msg_df(3, 1e12, 1.0, 2.0));
    log.frame(msg_df(3, 1.0, -2e8, 2.0));  // "-200000000.0000": 15 characters
    log.frame(msg_df(3, 1.0, 2.0, 1e300));
    for (const std::vector<std::string>& mode : {std::vector<std::string>{},
                                                 {"-dual_freq"},
                                                 {"-all_signals"},
                                                 {"-rinex", "3.05"},
                                                 {"-rinex", "4.00", "-all_signals"}}) {
        SCOPED_TRACE(mode.empty() ? "default" : mode.back());
        log.write("log.dat");
        std::vector<std::string> command{"log.dat", "G"};
        command.insert(command.end(), mode.begin(), mode.end());
        run_in_process(command);
        const std::string obs = read_file("log.obs");
        EXPECT_EQ(obs.find("nan"), std::string::npos) << obs;
        EXPECT_EQ(obs.find("inf"), std::string::npos) << obs;
        EXPECT_TRUE(check_obs_file_any_mode(obs).ok()) << check_obs_file_any_mode(obs).error;
        // The header keeps the last position that is a number and fits.
        std::array<char, 64> xyz{};
        std::snprintf(xyz.data(), xyz.size(), "%14.4f%14.4f%14.4f", -2694685.473, -4293642.366,
                      3857878.924);
        std::map<std::string, std::string> line;
        for (const std::string& l : split_lines(obs)) {
            if (l.size() >= 60 && l.substr(60) == "APPROX POSITION XYZ ") {
                line["position"] = l;
            }
            // "G 3" in 3.02, "G03" in the later versions.
            if (l.size() > 3 && l[0] == 'G' &&
                (l.substr(1, 2) == " 3" || l.substr(1, 2) == "03" || l.substr(1, 2) == " 5" ||
                 l.substr(1, 2) == "05")) {
                line[std::string("G ") + l[2]] = l;
            }
        }
        EXPECT_EQ(line["position"], hline(xyz.data(), "APPROX POSITION XYZ"));
        ASSERT_EQ(line.size(), 3U);
        // Pseudorange and carrier phase missing, loss of lock with them; the Doppler kept.
        EXPECT_EQ(line["G 3"].substr(3, 32), std::string(32, ' '));
        EXPECT_EQ(line["G 3"].substr(35, 16), "       321.250  ");
        EXPECT_EQ(line["G 5"].substr(3, 16), "  21000000.000  ");
        EXPECT_EQ(line["G 5"].substr(35, 16), std::string(16, ' '));
    }
}

// RINEX 2.11 keeps the rule: its satellite lines (five values a line, the satellites named on the
// epoch line) get the same missing values, whatever compression follows.
TEST_F(DecodedFramesTest, ValuesThatAreNotNumbersAreMissingInRinex2) {
    const D64 nan = std::numeric_limits<D64>::quiet_NaN();
    const D64 inf = std::numeric_limits<D64>::infinity();
    E5Record a = gps_l1(3);
    a.pr = nan;
    a.carrier_cycle = -inf;
    a.ch_indicator = 0x0008;
    E5Record b = gps_l1(5);
    b.doppler_in_hz = std::numeric_limits<F32>::quiet_NaN();
    LogBuilder log;
    log.frame(msg_e5(1, 1, WEEK, FIRST_TOW_MS, 1000, 0, {a, b}));
    log.write("log.dat");
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{}, {"-all_signals"}, {"-crx"}}) {
        SCOPED_TRACE(mode.empty() ? "default" : mode.back());
        std::vector<std::string> command{"log.dat", "G", "-rinex", "2.11"};
        command.insert(command.end(), mode.begin(), mode.end());
        EXPECT_EQ(run_in_process(command).exit_status, 0);
        if (!mode.empty() && mode.back() == "-crx") {
            // Values that are not numbers would make the compressor refuse the record.
            EXPECT_NE(read_file("log.26d").find("CRINEX VERS"), std::string::npos);
            continue;
        }
        const std::vector<std::string> lines = split_lines(read_file("log.26o"));
        const auto end = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.size() >= 73 && l.substr(60, 13) == "END OF HEADER";
        });
        ASSERT_LT(end + 3, lines.end());
        const std::string& g03 = *(end + 2);
        const std::string& g05 = *(end + 3);
        for (const std::string& l : lines) {
            EXPECT_EQ(l.find("nan"), std::string::npos) << l;
            EXPECT_EQ(l.find("inf"), std::string::npos) << l;
        }
        // C1 and L1 missing, loss of lock with them; D1 kept. G05: C1 kept, D1 missing.
        EXPECT_EQ(g03.substr(0, 32), std::string(32, ' '));
        EXPECT_EQ(g03.substr(32, 16), "       321.250  ");
        EXPECT_EQ(g05.substr(0, 16), "  21000000.000  ");
        EXPECT_EQ(g05.substr(32, 16), std::string(16, ' '));
    }
}

// ---- One record per epoch in every mode ----

// A receiver tracking many satellites on two or three signals lists each satellite's signals
// together and sends an epoch in as many 0xE5 messages as its records need (at most 64 records a
// message), so a satellite's signals can fall into two messages.
struct Satellite {
    U08 gnss_code;  // of the record's types byte
    U08 svid;
    std::vector<U08> signal_codes;
    S16 k_num;
};

E5Record signal_record(const Satellite& sat, U08 code) {
    E5Record r{sat.gnss_code,
               code,
               sat.svid,
               sat.k_num,
               9,
               static_cast<U08>(30 + code),
               2.0e7 + sat.svid * 1000.0 + code * 10.0,
               1.0e8 + sat.svid * 100.0 + code,
               static_cast<F32>(sat.svid + code * 0.25),
               1,
               2,
               3,
               0};
    return r;
}

std::vector<Satellite> tracked(int gps, int beidou, int glonass, int galileo) {
    std::vector<Satellite> sats;
    for (int k = 1; k <= gps; ++k) {
        sats.push_back({0, static_cast<U08>(k), {0, 2, 4}, 0});
    }
    for (int k = 1; k <= glonass; ++k) {
        sats.push_back({2, static_cast<U08>(k), {0, 2}, static_cast<S16>(k % 8 - 4)});
    }
    for (int k = 1; k <= galileo; ++k) {
        sats.push_back({3, static_cast<U08>(k), {0, 4}, 0});
    }
    for (int k = 1; k <= beidou; ++k) {
        sats.push_back({5, static_cast<U08>(k), {0, 4, 6}, 0});
    }
    return sats;
}

// One epoch's records in messages of at most 64; the number of messages it took.
std::size_t add_epoch(LogBuilder& log, U08 iod, U32 tow_ms, const std::vector<Satellite>& sats) {
    std::vector<E5Record> all;
    for (const Satellite& sat : sats) {
        for (const U08 code : sat.signal_codes) {
            all.push_back(signal_record(sat, code));
        }
    }
    std::size_t messages = 0;
    for (std::size_t at = 0; at < all.size(); at += 64, ++messages) {
        const auto end = all.begin() + static_cast<long>(std::min(all.size(), at + 64));
        log.frame(msg_e5(1, iod, WEEK, tow_ms, 1000, 0,
                         std::vector<E5Record>(all.begin() + static_cast<long>(at), end)));
    }
    return messages;
}

// The satellite lines of the observation file, epoch by epoch.
std::vector<std::vector<std::string>> records_of(const std::string& obs) {
    std::vector<std::vector<std::string>> epochs;
    bool body = false;
    for (const std::string& l : split_lines(obs)) {
        if (!body) {
            body = l.find("END OF HEADER") != std::string::npos;
        } else if (l.rfind("> ", 0) == 0) {
            epochs.emplace_back();
        } else if (!epochs.empty()) {
            epochs.back().push_back(l);
        }
    }
    return epochs;
}

TEST_F(DecodedFramesTest, AnEpochInSeveralMessagesIsOneRecordInEveryMode) {
    // 32 GPS, 6 GLONASS, 4 Galileo and 10 BeiDou satellites: 146 records, three messages; then
    // 20 GPS and 5 BeiDou satellites: 75 records, two messages.
    const std::vector<Satellite> first = tracked(32, 10, 6, 4);
    const std::vector<Satellite> second = tracked(20, 5, 0, 0);
    LogBuilder log;
    ASSERT_EQ(add_epoch(log, 1, FIRST_TOW_MS, first), 3U);
    ASSERT_EQ(add_epoch(log, 2, FIRST_TOW_MS + 1000, second), 2U);
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{}, {"-dual_freq"}, {"-all_signals"}}) {
        SCOPED_TRACE(mode.empty() ? "default" : mode[0]);
        std::vector<std::string> command{"log.dat"};
        command.insert(command.end(), mode.begin(), mode.end());
        log.write("log.dat");
        const RunResult r = run_in_process(command);
        // No gap between the epochs, five messages counted.
        EXPECT_EQ(r.out.find(">>Measurement lost"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(msg_cnt_line(e5(5))), std::string::npos) << r.out;
        const std::string obs = read_file("log.obs");
        const ObsFileCheck check = check_obs_file_any_mode(obs);
        ASSERT_TRUE(check.ok()) << check.error;
        const std::vector<std::vector<std::string>> records = records_of(obs);
        ASSERT_EQ(records.size(), 2U);
        // Every satellite once, its line as a log of that satellite alone in one message of the
        // same epoch gives it.
        const std::vector<const std::vector<Satellite>*> sent = {&first, &second};
        for (std::size_t e = 0; e < records.size(); ++e) {
            std::map<std::string, std::string> lines;
            for (const std::string& l : records[e]) {
                EXPECT_TRUE(lines.emplace(l.substr(0, 3), l).second) << "twice: " << l;
            }
            std::size_t expected_lines = 0;
            for (const Satellite& sat : *sent[e]) {
                LogBuilder alone;
                add_epoch(alone, static_cast<U08>(e + 1),
                          FIRST_TOW_MS + static_cast<U32>(e) * 1000U, {sat});
                alone.write("alone.dat");
                std::vector<std::string> alone_command{"alone.dat"};
                alone_command.insert(alone_command.end(), mode.begin(), mode.end());
                run_in_process(alone_command);
                const std::vector<std::vector<std::string>> own =
                    records_of(read_file("alone.obs"));
                if (own.empty()) {
                    continue;  // Galileo outside all-signals mode
                }
                ASSERT_EQ(own.size(), 1U);
                ASSERT_EQ(own[0].size(), 1U);
                ++expected_lines;
                const std::string key = own[0][0].substr(0, 3);
                ASSERT_EQ(lines.count(key), 1U) << key;
                EXPECT_EQ(lines[key], own[0][0]);
            }
            EXPECT_EQ(lines.size(), expected_lines);
        }
    }
}

// Weeks are 32-bit in every time the program keeps: an epoch of week 40000 has one calendar date
// in the records, the summary and the gap report, and a gap between two such epochs is as long
// as its dates say.
TEST_F(DecodedFramesTest, WeeksFrom32768OnAreTheSameWeekEverywhere) {
    constexpr U16 week = 40000;
    LogBuilder log;
    for (const U32 tow_ms : {0U, 1000U, 5000U}) {
        log.frame(
            msg_e5(1, static_cast<U08>(tow_ms / 1000 + 1), week, tow_ms, 1000, 0, {gps_l1(3)}));
    }
    log.write("log.dat");
    const RunResult r = run_in_process({"log.dat", "-summary"});
    const std::string obs = read_file("log.obs");
    std::vector<std::string> epoch_lines;
    for (const std::string& l : split_lines(obs)) {
        if (l.rfind("> ", 0) == 0) {
            epoch_lines.push_back(l.substr(2, 27));
        }
    }
    ASSERT_EQ(epoch_lines.size(), 3U);
    // Week 40000 begins on 2746-08-12 in the calendar of every fourth year a leap year.
    EXPECT_EQ(epoch_lines[0], "2746  8 12  0  0  0.0000000");
    EXPECT_EQ(epoch_lines[2], "2746  8 12  0  0  5.0000000");
    EXPECT_NE(r.out.find("epochs       3 2746-08-12T00:00:00.000 2746-08-12T00:00:05.000      1"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("gap 2746-08-12T00:00:01.000 2746-08-12T00:00:05.000       4.000"),
              std::string::npos)
        << r.out;
}

// After the first pass of all-signals mode the conversion reads the bytes that pass read and no
// more: a log that grows between the passes (one still being recorded) hands it no frame the
// header's signal lists have not seen.
TEST_F(DecodedFramesTest, TheConversionReadsTheBytesOfTheFirstPass) {
    reset_all_units();
    const Bytes before = epochs(0, 3).data();
    std::FILE* f = std::fopen("log.dat", "w+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(before.data(), 1, before.size(), f), before.size());
    std::rewind(f);
    ASSERT_EQ(first_pass_over_raw_file(f), 1);
    ASSERT_EQ(Signal_scan_has_extent(), 1);
    EXPECT_EQ(Signal_scan_extent(), before.size());
    // The log grows after the first pass.
    const Bytes later = epochs(3, 5).data();
    ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
    ASSERT_EQ(std::fwrite(later.data(), 1, later.size(), f), later.size());
    std::rewind(f);
    BlockReader r = block_reader_open(f, Signal_scan_extent());
    std::size_t n = 0;
    while (take_bytes(r, 1) != nullptr) {
        ++n;
    }
    EXPECT_EQ(n, before.size());
    EXPECT_EQ(r.read_total, before.size());
    std::fclose(f);
    reset_all_units();
    // Without a limit the reader sees the whole log.
    f = std::fopen("log.dat", "rb");
    ASSERT_NE(f, nullptr);
    BlockReader whole = block_reader_open(f);
    n = 0;
    while (take_bytes(whole, 1) != nullptr) {
        ++n;
    }
    EXPECT_EQ(n, before.size() + later.size());
    std::fclose(f);
}

}  // namespace
}  // namespace vtx_test
