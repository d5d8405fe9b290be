// Compact RINEX encoding on worker threads: whatever the threads, the chunk size and the pieces the
// text comes in, the records' compact bytes are those of one encoder of the whole file; a chunk
// whose encoder could not rebuild the state of the one before is encoded again; what one encoder
// refuses fails here too.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "crx_encoder.h"
#include "crx_parallel_encoder.h"
#include "run_support.h"
#include "string_sink.h"

namespace vtx_test {
namespace {

constexpr const char* PROGRAM = "convert_veltrox_raw 0.1";
constexpr const char* DATE = "01-Jan-26 00:00";
constexpr std::string_view END_OF_HEADER = "END OF HEADER";

// The observation file's header (END OF HEADER line included) and its records.
struct Split {
    std::string header;
    std::string records;
};

Split split(const std::string& obs) {
    const std::size_t end = obs.find('\n', obs.find(END_OF_HEADER)) + 1;
    return {obs.substr(0, end), obs.substr(end)};
}

// What one encoder writes for the records (the compact file after its header); empty on failure.
std::string one_encoder(const std::string& obs, bool* ok) {
    static CrxEncoder encoder;  // large: one state per satellite the format can name
    StringSink sink;
    encoder.begin(&sink, PROGRAM, DATE);
    *ok = encoder.write(obs.data(), obs.size()) && encoder.finish();
    const std::size_t header = split(obs).header.size();
    return *ok ? sink.text.substr(CRX_PREFIX_LENGTH + header) : std::string();
}

struct Parallel {
    bool ok = false;
    std::string crx;
    std::uint64_t encoded_again = 0;
};

Parallel parallel(const std::string& obs, unsigned threads, std::size_t chunk, std::size_t piece,
                  StringSink* sink_given = nullptr) {
    static CrxParallelEncoder encoder;
    StringSink own;
    StringSink& sink = sink_given != nullptr ? *sink_given : own;
    const Split s = split(obs);
    Parallel p;
    if (!encoder.begin(&sink, s.header, PROGRAM, DATE, threads, chunk)) {
        return p;
    }
    bool ok = true;
    const std::size_t step = piece == 0 ? s.records.size() : piece;
    for (std::size_t at = 0; at < s.records.size() && ok; at += step) {
        ok = encoder.write(s.records.data() + at, std::min(step, s.records.size() - at));
    }
    p.ok = encoder.finish() && ok;
    p.crx = sink.text;
    p.encoded_again = encoder.chunks_encoded_again();
    return p;
}

std::string converted(const std::string& log, const std::vector<std::string>& options) {
    ScopedWorkDir dir;
    setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
    const std::string path = std::string(VTX_SOURCE_DIR) + "/examples/" + log;
    EXPECT_EQ(std::system(("cp " + path + " log.dat").c_str()), 0);
    std::vector<std::string> args = {"log.dat"};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult run = run_in_process(args);
    EXPECT_EQ(run.exit_status, 0) << run.out;
    unsetenv("SOURCE_DATE_EPOCH");
    return read_file("log.obs");
}

// A small observation file: GPS with four types, satellites coming and going, blank values, an
// event with a comment line, and one value growing faster and faster (rising by more than the
// format's largest difference per epoch in the end, while its third difference stays small).
std::string synthetic_obs(int epochs) {
    std::string t;
    const auto line = [&t](const std::string& body, const char* label) {
        std::string l = body;
        l.resize(60, ' ');
        l += label;
        l.resize(80, ' ');
        t += l + "\n";
    };
    line("     3.02           OBSERVATION DATA    G: GPS", "RINEX VERSION / TYPE");
    line("G    4 C1C L1C D1C S1C", "SYS / # / OBS TYPES");
    line("", "END OF HEADER");
    for (int e = 0; e < epochs; ++e) {
        char buf[128];
        if (e == epochs / 2) {
            std::snprintf(buf, sizeof buf, "> 2020  6 17  8 %2d %2d.0000000  4  1", e / 60 % 60,
                          e % 60);
            t += std::string(buf) + "\n";
            line("an event in the middle", "COMMENT");
            continue;
        }
        std::vector<int> sats;
        for (int s = 1; s <= 6; ++s) {
            if ((s == 3 && e % 17 < 4) || (s == 5 && e % 29 == 7)) {
                continue;  // gone for a while
            }
            sats.push_back(s);
        }
        std::snprintf(buf, sizeof buf, "> 2020  6 17  8 %2d %2d.0000000  0%3zu", e / 60 % 60,
                      e % 60, sats.size());
        std::string epoch = buf;
        if (e % 5 != 0) {
            std::snprintf(buf, sizeof buf, "%15.12f", 0.000123 + 1e-9 * e);
            epoch.resize(41, ' ');
            epoch += buf;
        }
        t += epoch + "\n";
        for (const int s : sats) {
            std::snprintf(buf, sizeof buf, "G%02d", s);
            std::string l = buf;
            const double range = 2.0e7 + 1000.0 * s + 512.25 * e;
            // Satellite 6's phase rises by 1.1e6 x e per epoch: past 1e8 (1e11 thousandths) at
            // e 91.
            const double phase = s == 6 ? 550000.0 * e * e : 1.1e8 + 2.5 * e * e + s;
            const double doppler = -1500.5 + s + 0.125 * e;
            const double snr = 40.0 + s;
            const double values[4] = {range, phase, doppler, snr};
            for (int k = 0; k < 4; ++k) {
                if (s == 4 && k == 2 && e % 11 == 3) {
                    l += std::string(16, ' ');  // a blank value
                    continue;
                }
                std::snprintf(buf, sizeof buf, "%14.3f%c%c", values[k],
                              (k == 1 && e % 13 == 5) ? '1' : ' ', k == 1 ? '7' : ' ');
                l += buf;
            }
            while (!l.empty() && l.back() == ' ') {
                l.pop_back();
            }
            t += l + "\n";
        }
    }
    return t;
}

TEST(CrxParallelEncoderTest, WritesWhatOneEncoderWrites) {
    struct Source {
        const char* what;
        std::string obs;
    };
    const std::vector<Source> sources = {
        {"synthetic", synthetic_obs(130)},
        {"example.dat", converted("example.dat", {})},
        {"example_2023.dat -all_signals", converted("example_2023.dat", {"-all_signals"})},
    };
    struct Way {
        unsigned threads;
        std::size_t chunk;
        std::size_t piece;
    };
    const std::vector<Way> ways = {
        {1, 1, 0},     {2, 1, 7},         {4, 700, 4096},   {3, 5000, 1},
        {4, 20000, 0}, {2, 1 << 20, 300}, {8, 3000, 65536},
    };
    for (const Source& src : sources) {
        SCOPED_TRACE(src.what);
        bool ok = false;
        const std::string expected = one_encoder(src.obs, &ok);
        ASSERT_TRUE(ok);
        ASSERT_FALSE(expected.empty());
        for (const Way& w : ways) {
            SCOPED_TRACE("threads " + std::to_string(w.threads) + " chunk " +
                         std::to_string(w.chunk) + " piece " + std::to_string(w.piece));
            const Parallel p = parallel(src.obs, w.threads, w.chunk, w.piece);
            ASSERT_TRUE(p.ok);
            EXPECT_TRUE(p.crx == expected) << "the compact records differ";
        }
    }
}

// Eight records before a chunk rebuild the state of the converter's files: no chunk is encoded
// twice. The phase that rises by more than the largest difference the format allows makes a
// fresh encoder start new arcs where the one encoder goes on: those chunks are encoded again.
TEST(CrxParallelEncoderTest, EncodesAgainOnlyWhatTheWarmUpCannotRebuild) {
    const std::string obs = converted("example_2023.dat", {"-all_signals"});
    const Parallel steady = parallel(obs, 4, 4000, 0);
    ASSERT_TRUE(steady.ok);
    EXPECT_EQ(steady.encoded_again, 0U);

    const std::string fast = synthetic_obs(130);
    bool ok = false;
    const std::string expected = one_encoder(fast, &ok);
    ASSERT_TRUE(ok);
    const Parallel p = parallel(fast, 4, 2000, 0);
    ASSERT_TRUE(p.ok);
    EXPECT_GT(p.encoded_again, 0U);
    EXPECT_TRUE(p.crx == expected);
}

TEST(CrxParallelEncoderTest, FailsWhereOneEncoderFails) {
    const std::string obs = synthetic_obs(130);
    const std::size_t records = split(obs).header.size();
    const std::size_t late = obs.find("\nG02", obs.size() * 3 / 4) + 1;
    struct Case {
        const char* what;
        std::string text;
    };
    std::string bad_value = obs;
    bad_value.replace(late + 3, 14, "  12x45678.123");
    std::string bad_epoch = obs;
    bad_epoch.insert(obs.rfind("\n> ", late) + 1, "no epoch line\n");
    const std::vector<Case> cases = {
        {"a value that is no number", bad_value},
        {"a line where an epoch line belongs", bad_epoch},
        {"the file ends inside an epoch", obs.substr(0, late)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = true;
        one_encoder(c.text, &ok);
        ASSERT_FALSE(ok);
        for (const std::size_t chunk : {std::size_t{500}, std::size_t{1} << 20}) {
            EXPECT_FALSE(parallel(c.text, 3, chunk, 4096).ok);
        }
    }

    // A header of RINEX 2 (whose records it cannot cut) is not for it; a header the format
    // cannot hold fails at the start.
    static CrxParallelEncoder encoder;
    StringSink sink;
    std::string rinex2 = obs.substr(0, records);
    rinex2.replace(5, 4, "2.11");
    EXPECT_TRUE(CrxParallelEncoder::suits(obs));
    EXPECT_FALSE(CrxParallelEncoder::suits(rinex2));
    std::string rinex4 = obs;
    rinex4.replace(5, 4, "4.00");
    EXPECT_TRUE(CrxParallelEncoder::suits(rinex4));
    std::string navigation = obs.substr(0, records);
    navigation[20] = 'N';
    EXPECT_FALSE(encoder.begin(&sink, navigation, PROGRAM, DATE, 2));
    EXPECT_FALSE(encoder.write(obs.data() + records, 100));

    // The output refusing its bytes.
    StringSink refusing;
    refusing.refuse = true;
    EXPECT_FALSE(parallel(obs, 2, 1000, 0, &refusing).ok);
}

// A run can be dropped at any point and the encoder used again.
TEST(CrxParallelEncoderTest, AbortThenAgain) {
    const std::string obs = synthetic_obs(130);
    const Split s = split(obs);
    static CrxParallelEncoder encoder;
    StringSink sink;
    ASSERT_TRUE(encoder.begin(&sink, s.header, PROGRAM, DATE, 3, 500));
    ASSERT_TRUE(encoder.write(s.records.data(), s.records.size() / 2));
    encoder.abort();
    bool ok = false;
    const std::string expected = one_encoder(obs, &ok);
    ASSERT_TRUE(ok);
    const Parallel p = parallel(obs, 3, 500, 0);
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.crx == expected);
}

}  // namespace
}  // namespace vtx_test
