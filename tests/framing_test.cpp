// Framing of the raw log: the frame search, the length limit, checksum and tail checks, every
// way a log can end, and the statistics with the message counts that the parse prints.
//
// The frames carry message 0xE4 (counted, never decoded) or ids no decoder takes, so what is
// printed depends on the framing alone.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console_text.h"
#include "log_builder.h"
#include "main.h"
#include "main_internal.h"
#include "obs.h"
#include "run_support.h"
#include "subframe.h"

namespace vtx_test {
namespace {

constexpr U08 COUNT_ONLY_ID = 0xE4;

Bytes count_only_msg(std::size_t payload_len) {
    Payload p(COUNT_ONLY_ID);
    for (std::size_t k = 1; k < payload_len; ++k) {
        p.u8(static_cast<U08>(k & 0x7F));  // never 0xA0 or 0xA1
    }
    return p;
}

LogBuilder frames(int n, std::size_t payload_len = 5) {
    LogBuilder log;
    for (int k = 0; k < n; ++k) {
        log.frame(count_only_msg(payload_len));
    }
    return log;
}

MsgCounts e4(U32 n) {
    return counts_with({{COUNT_ONLY_ID, n}});
}

struct FramingCase {
    std::string name;
    LogBuilder log;
    std::string diagnostics;  // printed during the parse, before the statistics
    FrameCounters counters;
    MsgCounts counts;
};

std::vector<FramingCase> framing_cases() {
    const std::string short_payload_at = "parsing stopped while reading payload and checksum at ";
    std::vector<FramingCase> cases;
    cases.push_back({"empty log", LogBuilder(), "", {}, {}});
    cases.push_back({"noise only",
                     LogBuilder().noise({0x00, 0xA1, 0x0D, 0x0A, 0xA0, 0x00, 0xFF, 0xA1, 0xA0}),
                     "",
                     {},
                     {}});
    cases.push_back({"one good frame", frames(1), "", {1, 1, 0, 0}, e4(1)});
    cases.push_back({"noise between frames",
                     LogBuilder()
                         .noise({0x11, 0xA0, 0x22})
                         .frame(count_only_msg(4))
                         .noise({0xA1, 0x0D, 0x0A})
                         .frame(count_only_msg(9)),
                     "",
                     {2, 2, 0, 0},
                     e4(2)});
    // Text sentences of another protocol between frames, longer than a read block, with one
    // A0 far into them: the search passes over all of it and finds both frames.
    Bytes text;
    const std::string sentence = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,,*47\r\n";
    while (text.size() < (std::size_t{3} << 17)) {
        text.insert(text.end(), sentence.begin(), sentence.end());
    }
    text[text.size() / 2] = 0xA0;
    cases.push_back(
        {"text longer than a read block between frames",
         LogBuilder().noise(text).frame(count_only_msg(4)).noise(text).frame(count_only_msg(9)),
         "",
         {2, 2, 0, 0},
         e4(2)});
    // N = 0: the checksum byte alone; it is read as the message id.
    cases.push_back({"N = 0 with checksum 0", LogBuilder().frame({}), "", {1, 1, 0, 0}, {}});
    cases.push_back({"N = 0 with checksum 0xFF",
                     LogBuilder().frame({}, {.bad_checksum = true}),
                     "ff checksum error. Paylode Length = 0\n\n",
                     {1, 1, 1, 0},
                     {}});
    cases.push_back({"N = 1999 is the largest payload", frames(1, 1999), "", {1, 1, 0, 0}, e4(1)});
    // N = 2000 does not fit with its checksum: the frame start is a false one and its bytes are
    // scanned as noise; the next frame is found.
    cases.push_back({"N = 2000 is abandoned",
                     LogBuilder().frame(count_only_msg(2000)).frame(count_only_msg(5)),
                     "Buffer size is not enough!!! Paylod Lenght=2000, Buf Size=2000. May find "
                     "fake header.\n\n",
                     {2, 1, 0, 0},
                     e4(1)});
    cases.push_back({"length 0xFFFF is abandoned",
                     LogBuilder().frame(count_only_msg(3), {.length_override = 0xFFFF}),
                     "Buffer size is not enough!!! Paylod Lenght=65535, Buf Size=2000. May find "
                     "fake header.\n\n",
                     {1, 0, 0, 0},
                     {}});
    cases.push_back({"bad checksum with a good tail",
                     LogBuilder().frame(count_only_msg(3), {.bad_checksum = true}),
                     "e4 checksum error. Paylode Length = 3\n\n",
                     {1, 1, 1, 0},
                     {}});
    cases.push_back({"checksum error id printed in two columns",
                     LogBuilder().frame(Payload(0x05).u8(1), {.bad_checksum = true}),
                     " 5 checksum error. Paylode Length = 2\n\n",
                     {1, 1, 1, 0},
                     {}});
    // A frame is decoded only once its tail is seen: a good checksum with a wrong tail is counted
    // and not decoded, and the search goes on from the byte after its A0 A1.
    cases.push_back(
        {"wrong tail is counted, the frame is not decoded",
         LogBuilder().frame(count_only_msg(3), {.bad_tail = true}).frame(count_only_msg(3)),
         "",
         {2, 1, 0, 1},
         e4(1)});
    // The two bytes read as the missing tail are the next frame's sync: the frame without its
    // tail is not decoded, and the search from after its A0 A1 finds the next frame.
    cases.push_back({"missing tail",
                     LogBuilder()
                         .frame(count_only_msg(3), {.no_tail = true})
                         .frame(count_only_msg(3))
                         .frame(count_only_msg(3)),
                     "",
                     {3, 2, 0, 1},
                     e4(2)});
    cases.push_back({"cut inside the payload of the fifth frame",
                     frames(5).truncate(-5),
                     short_payload_at + "5-th iteration\n\n",
                     {5, 4, 0, 0},
                     e4(4)});
    cases.push_back({"cut before the checksum",
                     frames(1).truncate(-3),
                     short_payload_at + "1-th iteration\n\n",
                     {1, 0, 0, 0},
                     {}});
    cases.push_back({"cut inside the tail: the frame was dispatched",
                     frames(2).truncate(-1),
                     "read to EOF 1\n",
                     {2, 1, 0, 0},
                     e4(2)});
    cases.push_back(
        {"cut before the tail", frames(2).truncate(-2), "read to EOF 1\n", {2, 1, 0, 0}, e4(2)});
    cases.push_back({"cut inside the length bytes",
                     frames(1).noise({0xA0, 0xA1, 0x00}),
                     short_payload_at + "2-th iteration\n\n",
                     {2, 1, 0, 0},
                     e4(1)});
    // Whatever the partial length would read as, even an oversized one.
    cases.push_back({"cut inside the length bytes, high byte 0xFF",
                     frames(1).noise({0xA0, 0xA1, 0xFF}),
                     short_payload_at + "2-th iteration\n\n",
                     {2, 1, 0, 0},
                     e4(1)});
    cases.push_back({"cut right after the sync bytes",
                     frames(1).noise({0xA0, 0xA1}),
                     short_payload_at + "2-th iteration\n\n",
                     {2, 1, 0, 0},
                     e4(1)});
    cases.push_back(
        {"cut between the sync bytes", frames(1).noise({0xA0}), "", {1, 1, 0, 0}, e4(1)});
    // A byte after 0xA0 that is not 0xA1 is looked at again as a first sync byte.
    cases.push_back({"A0 A0 A1 starts a frame",
                     LogBuilder().noise({0xA0}).frame(count_only_msg(3)),
                     "",
                     {1, 1, 0, 0},
                     e4(1)});
    cases.push_back({"A0 A0 A0 A1 starts a frame",
                     LogBuilder().noise({0xA0, 0xA0}).frame(count_only_msg(3)),
                     "",
                     {1, 1, 0, 0},
                     e4(1)});
    cases.push_back(
        {"A1 alone starts nothing", LogBuilder().noise({0xA1, 0x00, 0x03, 0xE4}), "", {}, {}});
    cases.push_back({"unknown ids pass the checks and are not counted",
                     LogBuilder()
                         .frame(Payload(0xDB).u8(1))
                         .frame(Payload(0xE6).u8(1))
                         .frame(Payload(0x00).u8(1))
                         .frame(Payload(0xFF).u8(1)),
                     "",
                     {4, 4, 0, 0},
                     {}});
    // The first measurement message fixes the kind; the other kind is neither decoded nor
    // counted. The frames themselves pass every check.
    const Bytes dd = msg_dd(1, {});
    const Bytes e5 = msg_e5(1, 1, 2300, 345600000, 1000, 0, {});
    cases.push_back({"0xDD first: every 0xE5 is refused",
                     LogBuilder().frame(dd).frame(e5).frame(e5).frame(dd),
                     "",
                     {4, 4, 0, 0},
                     counts_with({{0xDD, 2}})});
    cases.push_back({"0xE5 first: every 0xDD is refused",
                     LogBuilder().frame(e5).frame(dd).frame(dd).frame(e5).frame(dd),
                     "",
                     {5, 5, 0, 0},
                     counts_with({{0xE5, 2}})});
    // A receiver navigation state message needs 81 bytes; one byte less is dropped uncounted.
    cases.push_back({"payload shorter than its fixed part",
                     LogBuilder().frame(Payload(0xDF).zeros(79)).frame(count_only_msg(2)),
                     "",
                     {2, 2, 0, 0},
                     e4(1)});
    return cases;
}

class FramingTest : public testing::Test {
  protected:
    void SetUp() override { setenv("SOURCE_DATE_EPOCH", "1700000000", 1); }
    void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }
    ScopedWorkDir dir_;
};

TEST_F(FramingTest, StatisticsAndCountsOfEveryWayALogCanBeFramed) {
    for (const FramingCase& c : framing_cases()) {
        SCOPED_TRACE(c.name);
        c.log.write("log.dat");
        const RunResult r = run_in_process({"log.dat"});
        // A log in which no frame starts is no log of the receiver: the statistics, then a
        // failure and no files.
        const bool no_frame = c.counters.iteration == 0;
        EXPECT_EQ(r.exit_status, no_frame ? EXIT_STATUS_FAILURE : EXIT_STATUS_OK);
        EXPECT_EQ(r.out,
                  selection_report_all() + c.diagnostics + parse_statistics(c.counters, c.counts));
        EXPECT_EQ(file_exists("log.obs"), !no_frame);
        std::filesystem::remove("log.obs");
        std::filesystem::remove("log.nav");
    }
}

TEST_F(FramingTest, TheProgramPrintsTheSameAsTheInProcessRun) {
    const LogBuilder log = frames(5).truncate(-5);
    log.write("log.dat");
    const RunResult p = run_program({"log.dat"});
    const RunResult in = run_in_process({"log.dat"});
    EXPECT_EQ(p.exit_status, EXIT_STATUS_OK);
    EXPECT_EQ(p.out, in.out);
}

// Whatever opens for reading is read; a read error ends the log like its end does, the files
// keep what was read, and the run reports the error and does not count as complete (a failing
// disk must not pass for a short log). A directory opens but cannot be read.
// A folder is no log: refused before any file is created. A log whose reading fails (the
// memory file of a process fails every read at its first byte, whoever reads it) ends the
// input; the run is a failed one and leaves no file.
TEST_F(FramingTest, ReadErrorEndsTheLogAndIsReported) {
    std::filesystem::create_directory("raw.dir");
    const RunResult dir = run_in_process({"raw.dir"});
    EXPECT_EQ(dir.exit_status, EXIT_STATUS_FAILURE);
    EXPECT_EQ(dir.out, "Raw file open error~\n");
    EXPECT_EQ(list_dir("."), std::vector<std::string>{"raw.dir"});

    if (!file_exists("/proc/self/mem")) {
        GTEST_SKIP() << "no /proc file system";
    }
    std::filesystem::create_symlink("/proc/self/mem", "raw.dat");
    const std::string expected =
        selection_report_all() + parse_statistics({}, {}) + "Raw file read error\n";
    const RunResult r = run_in_process({"raw.dat"});
    EXPECT_EQ(r.exit_status, EXIT_STATUS_FAILURE);
    EXPECT_EQ(r.out, expected);
    const RunResult p = run_program({"raw.dat"});
    EXPECT_EQ(p.exit_status, EXIT_STATUS_FAILURE);
    EXPECT_EQ(p.out, expected);
    EXPECT_EQ(list_dir("."), (std::vector<std::string>{"raw.dat", "raw.dir"}));
}

// Large logs cross the reader's block boundaries at every offset of a frame.
TEST_F(FramingTest, FramesAcrossReadBlocksAreAllFound) {
    LogBuilder log;
    constexpr U32 n = 20000;
    for (U32 k = 0; k < n; ++k) {
        log.frame(count_only_msg(static_cast<std::size_t>(50 + k % 97)));
        if (k % 7 == 0) {
            log.noise({0xA0});
        }
    }
    log.write("log.dat");
    const RunResult r = run_in_process({"log.dat"});
    EXPECT_EQ(r.out, selection_report_all() + parse_statistics({n, n, 0, 0}, e4(n)));
}

// A damaged frame start must not take the good frames behind it along: whatever the damage, the
// search finds every intact frame again. Twenty frames, the eleventh damaged.
struct DamageCase {
    std::string name;
    Bytes (*damage)(Bytes frame);  // the eleventh frame's bytes as the log carries them
    std::string diagnostics;
    FrameCounters counters;
    U32 decoded;  // frames counted in "Msg cnt:"
};

constexpr int DAMAGED_LOG_FRAMES = 20;
constexpr std::size_t LENGTH_LOW = 3;  // frame offset of the length's low byte
constexpr std::size_t PAYLOAD = 4;     // frame offset of the message id

LogBuilder damaged_log(Bytes (*damage)(Bytes)) {
    LogBuilder log;
    for (int k = 0; k < DAMAGED_LOG_FRAMES; ++k) {
        if (k == DAMAGED_LOG_FRAMES / 2) {
            log.noise(damage(LogBuilder().frame(count_only_msg(5)).data()));
        } else {
            log.frame(count_only_msg(5));
        }
    }
    return log;
}

std::vector<DamageCase> damage_cases() {
    const std::string e4_checksum = "e4 checksum error. Paylode Length = ";
    return {
        // The false length takes the checksum and tail from inside the next frames.
        {"length raised from 5 to 64",
         [](Bytes f) {
             f[LENGTH_LOW] = 64;
             return f;
         },
         e4_checksum + "64\n\n",
         {20, 19, 1, 1},
         19},
        {"length lowered from 5 to 2",
         [](Bytes f) {
             f[LENGTH_LOW] = 2;
             return f;
         },
         e4_checksum + "2\n\n",
         {20, 19, 1, 1},
         19},
        {"length raised beyond the buffer",
         [](Bytes f) {
             f[LENGTH_LOW - 1] = 0x40;
             return f;
         },
         "Buffer size is not enough!!! Paylod Lenght=16389, Buf Size=2000. May find fake "
         "header.\n\n",
         {20, 19, 0, 0},
         19},
        // The checksum and the tail are read one byte late: the next frame's first sync byte
        // is the second tail byte.
        {"a payload byte dropped",
         [](Bytes f) {
             f.erase(f.begin() + PAYLOAD + 2);
             return f;
         },
         "e4 checksum error. Paylode Length = 5\n\n",
         {20, 19, 1, 1},
         19},
        // A frame that passed its checksum is not decoded without its tail: the next frame's
        // sync bytes, read as the tail, are searched again.
        {"tail lost",
         [](Bytes f) {
             f.erase(f.end() - 2, f.end());
             return f;
         },
         "",
         {20, 19, 0, 1},
         19},
        // The damaged frame's own sync is lost, so the search meets the A0 A1 its payload
        // carries; the false frame behind it ends neither in a good checksum nor in a tail.
        {"a false A0 A1 inside a payload",
         [](Bytes) {
             Bytes f = LogBuilder()
                           .frame(Payload(COUNT_ONLY_ID).bytes({0xA0, 0xA1, 0x00, 0x30, 1, 2}))
                           .data();
             f[0] = 0x00;
             return f;
         },
         " 1 checksum error. Paylode Length = 48\n\n",
         {20, 19, 1, 1},
         19},
        // Noise that ends in A0 A1 right before an intact frame: the false start's length
        // bytes are that frame's sync.
        {"a false start whose length bytes are the next frame's sync",
         [](Bytes f) {
             f.insert(f.begin(), {0xA0, 0xA1});
             return f;
         },
         "Buffer size is not enough!!! Paylod Lenght=41121, Buf Size=2000. May find fake "
         "header.\n\n",
         {21, 20, 0, 0},
         20},
        // A damaged payload with its tail in place is skipped as a whole.
        {"a payload byte changed",
         [](Bytes f) {
             f[PAYLOAD + 1] ^= 0x10;
             return f;
         },
         e4_checksum + "5\n\n",
         {20, 20, 1, 0},
         19},
    };
}

TEST_F(FramingTest, EveryIntactFrameAroundADamagedOneIsDecoded) {
    for (const DamageCase& c : damage_cases()) {
        SCOPED_TRACE(c.name);
        damaged_log(c.damage).write("log.dat");
        const RunResult r = run_in_process({"log.dat"});
        EXPECT_EQ(r.out, selection_report_all() + c.diagnostics +
                             parse_statistics(c.counters, e4(c.decoded)));
    }
}

// A damaged frame is searched again from just after its sync, also when a read block of the log
// ends inside it. Across each block boundary lies a frame whose length was raised from 5 to 1900:
// it swallows the fifteen frames that follow, ends inside the payload of the last of them (no
// tail there) and must give them all back. The boundary falls at another offset of it each time
// (sync, length, payload, the swallowed frames, the false checksum and tail). Every thirteenth
// other frame has a length one too large: the first tail byte is taken as its checksum (which
// fails) and the next frame's first sync byte goes into the false tail.
TEST_F(FramingTest, DamagedFramesAcrossReadBlocksAreSearchedAgain) {
    constexpr std::size_t block = std::size_t{1} << 17;
    constexpr int raised = 1900;
    constexpr int swallowed = 15;
    constexpr std::size_t swallowed_len = 120;
    constexpr std::array<std::size_t, 13> boundary_offsets = {
        1, 2, 3, 4, 5, 6, 100, 1000, 1903, 1904, 1905, 1906, 1907};
    LogBuilder log;
    U32 frames = 0;
    U32 damaged = 0;
    std::size_t next_boundary = block;
    for (const std::size_t off : boundary_offsets) {
        while (log.size() + 4000 < next_boundary) {
            const std::size_t len = 50 + frames % 97;
            if (frames % 13 == 5) {
                log.frame(count_only_msg(len), {.length_override = static_cast<int>(len + 1)});
                ++damaged;
            } else {
                log.frame(count_only_msg(len));
            }
            ++frames;
        }
        log.noise(Bytes(next_boundary - off - log.size(), 0x00));
        log.frame(count_only_msg(5), {.length_override = raised});
        ++damaged;
        ++frames;
        for (int k = 0; k < swallowed; ++k) {
            log.frame(count_only_msg(swallowed_len));
            ++frames;
        }
        next_boundary += block;
    }
    log.write("log.dat");
    const RunResult r = run_in_process({"log.dat"});
    const std::string stats = r.out.substr(r.out.find("\nRaw file parsing results: "));
    EXPECT_EQ(stats,
              parse_statistics({frames, frames - damaged, damaged, damaged}, e4(frames - damaged)));
}

TEST(ChecksumTest, XorOfThePayloadBytes) {
    struct Case {
        Bytes bytes;
        U08 expected;
    };
    const std::vector<Case> cases = {
        {{}, 0x00},
        {{0xE4}, 0xE4},
        {{0xDC, 0x01, 0x02}, 0xDF},
        {{0xFF, 0xFF}, 0x00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(calculate_checksum(c.bytes.data(), static_cast<int>(c.bytes.size())), c.expected);
    }
}

// The checksum is taken several bytes at a time: every length up to a few lanes, and the longest
// payload, at every alignment, with one byte changed at each place, against the XOR byte by byte.
TEST(ChecksumTest, EveryLengthAndAlignmentAgreesWithTheByteWiseXor) {
    constexpr std::size_t LONGEST = 1999;
    constexpr std::size_t ALIGNMENTS = 16;
    Bytes bytes(LONGEST + ALIGNMENTS);
    unsigned state = 12345;
    for (U08& b : bytes) {
        state = state * 1103515245U + 12345U;
        b = static_cast<U08>(state >> 16);
    }
    const auto byte_wise = [](const U08* p, std::size_t n) {
        U08 x = 0;
        for (std::size_t i = 0; i < n; ++i) {
            x ^= p[i];
        }
        return x;
    };
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 160; ++n) {
        lengths.push_back(n);
    }
    lengths.push_back(LONGEST);
    // The form this processor runs, and the one of the base instruction set.
    for (U08 (*checksum)(const U08*, int) : {&calculate_checksum, &Main_checksum_base_set}) {
        for (const std::size_t n : lengths) {
            for (std::size_t at = 0; at < ALIGNMENTS; ++at) {
                const U08* p = bytes.data() + at;
                ASSERT_EQ(checksum(p, static_cast<int>(n)), byte_wise(p, n))
                    << "length " << n << " at offset " << at;
            }
            // A change of any one byte shows, and nothing past the payload counts.
            Bytes copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n + 1));
            const U08 before = checksum(copy.data(), static_cast<int>(n));
            copy[n] ^= 0xFF;
            ASSERT_EQ(checksum(copy.data(), static_cast<int>(n)), before) << "length " << n;
            for (std::size_t k = 0; k < n; ++k) {
                copy[k] ^= 0x5A;
                ASSERT_EQ(checksum(copy.data(), static_cast<int>(n)), before ^ 0x5A)
                    << "length " << n << ", byte " << k;
                copy[k] ^= 0x5A;
            }
        }
    }
}

}  // namespace
}  // namespace vtx_test

namespace vtx_test {
namespace {

// Six days of 10 Hz measurement time messages end the parse; the frame after the last one
// counted is not read.
TEST(EpochLimitTest, ParseStopsAtTheLimitOfMeasurementTimeMessages) {
    constexpr U32 limit = 5184000;
    reset_all_units();
    SF_init();
    Obs_init(FREQ_MODE_L1_ONLY);

    std::FILE* fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    const Bytes frame = LogBuilder().frame(msg_dc(1, 2300, 0, 100)).data();
    std::vector<U08> chunk;
    constexpr U32 frames_per_chunk = 10000;
    for (U32 k = 0; k < frames_per_chunk; ++k) {
        chunk.insert(chunk.end(), frame.begin(), frame.end());
    }
    for (U32 written = 0; written < limit; written += frames_per_chunk) {
        ASSERT_EQ(std::fwrite(chunk.data(), 1, chunk.size(), fp), chunk.size());
    }
    const Bytes after = LogBuilder().frame(count_only_msg(3)).data();
    ASSERT_EQ(std::fwrite(after.data(), 1, after.size(), fp), after.size());
    std::rewind(fp);

    testing::internal::CaptureStdout();
    parsing_raw_file_and_put_obs_nav_record(fp);
    const std::string out = testing::internal::GetCapturedStdout();
    std::fclose(fp);
    reset_all_units();

    EXPECT_EQ(out, parse_statistics({limit, limit, 0, 0}, counts_with({{0xDC, limit}})));
}

}  // namespace
}  // namespace vtx_test
