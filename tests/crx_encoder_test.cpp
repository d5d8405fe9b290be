// The Compact RINEX encoder (3.0 for RINEX 3 and 4, 1.0 for RINEX 2): the compact file of a
// reviewed observation file is the one the format's reference compressor wrote for it
// (tests/data/crx/, see its README), every file the converter writes comes back byte for byte
// through the test restorer, whatever pieces the text arrives in, and what the format cannot hold
// is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "crx_encoder.h"
#include "crx_reader.h"
#include "run_support.h"
#include "string_sink.h"

namespace vtx_test {
namespace {

constexpr const char* PROGRAM = "convert_veltrox_raw 0.1";
constexpr const char* DATE = "01-Jan-26 00:00";

struct Encoded {
    bool ok = false;
    std::string crx;
    std::string error;
};

// Encodes the text in pieces of the given size (0: all at once).
Encoded encode(const std::string& rinex, std::size_t piece = 0) {
    static CrxEncoder encoder;  // large: one state per satellite the format can name
    StringSink sink;
    encoder.begin(&sink, PROGRAM, DATE);
    bool ok = true;
    const std::size_t step = piece == 0 ? rinex.size() : piece;
    for (std::size_t at = 0; at < rinex.size() && ok; at += step) {
        ok = encoder.write(rinex.data() + at, std::min(step, rinex.size() - at));
    }
    ok = ok && encoder.finish();
    return {ok, sink.text, encoder.error()};
}

std::string data_path(const std::string& name) {
    return std::string(VTX_SOURCE_DIR) + "/tests/data/crx/" + name;
}

std::string without_trailing_blanks(const std::string& text) {
    std::string out;
    for (const std::string& line : split_lines(text)) {
        const std::size_t end = line.find_last_not_of(' ');
        out.append(end == std::string::npos ? "" : line.substr(0, end + 1));
        out.push_back('\n');
    }
    return out;
}

std::string from_line(const std::string& text, std::size_t first) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < first; ++i) {
        pos = text.find('\n', pos) + 1;
    }
    return text.substr(pos);
}

// The reviewed files, RINEX 3.02 (Compact RINEX 3.0) and RINEX 2.11 (1.0).
struct Reference {
    const char* obs;
    const char* crx;
    const char* first_line;
};
const std::vector<Reference> REFERENCES = {
    {"epochs.obs", "epochs.crx",
     "3.0                 COMPACT RINEX FORMAT                    CRINEX VERS   / TYPE"},
    {"epochs211.obs", "epochs211.crx",
     "1.0                 COMPACT RINEX FORMAT                    CRINEX VERS   / TYPE"},
};

// The reviewed files hold every rule of the format: satellites new in an epoch, differences of
// the first three orders, a value missing and back, a satellite missing for an epoch, the flags'
// differences, a phase written as 0.000 (a jump starting a new arc), a clock offset coming and
// going, an event with its comment, and an epoch line losing satellites at its end; the RINEX 2
// file also its satellite list's continuation line coming and going, an event without a time
// and flags on a value that goes missing.
TEST(CrxEncoderTest, WritesWhatTheReferenceCompressorWrites) {
    for (const Reference& r : REFERENCES) {
        SCOPED_TRACE(r.obs);
        const std::string obs = read_file(data_path(r.obs));
        const Encoded e = encode(obs);
        ASSERT_TRUE(e.ok) << e.error;
        EXPECT_EQ(split_lines(e.crx)[0], r.first_line);
        EXPECT_EQ(
            split_lines(e.crx)[1],
            "convert_veltrox_raw 0.1                 01-Jan-26 00:00     CRINEX PROG / DATE  ");
        EXPECT_EQ(e.crx.substr(0, CRX_PREFIX_LENGTH),
                  Crx_prefix_lines(PROGRAM, DATE, Crx_format_of(obs)));
        // The reference compressor drops the header lines' trailing blanks; the encoder keeps
        // the header as it is, so that a final header can be written over the first one in
        // place.
        const std::string reference = read_file(data_path(r.crx));
        EXPECT_EQ(without_trailing_blanks(from_line(e.crx, 2)),
                  without_trailing_blanks(from_line(reference, 2)));
        EXPECT_EQ(from_line(e.crx, 2).substr(0, obs.find("END OF HEADER")),
                  obs.substr(0, obs.find("END OF HEADER")));
    }
    EXPECT_EQ(Crx_prefix_lines(PROGRAM, DATE).size(), CRX_PREFIX_LENGTH);
    EXPECT_EQ(Crx_prefix_lines(PROGRAM, DATE, CrxFormat::V1_0).size(), CRX_PREFIX_LENGTH);
}

// The test restorer reads the reference compressor's files too: both sides of the round trips
// below follow the format, not each other.
TEST(CrxEncoderTest, RestorerReadsTheReferenceCompressorsFile) {
    for (const Reference& r : REFERENCES) {
        SCOPED_TRACE(r.crx);
        std::string restored;
        std::string error;
        ASSERT_TRUE(crx_restore(read_file(data_path(r.crx)), &restored, &error)) << error;
        EXPECT_EQ(without_trailing_blanks(restored),
                  without_trailing_blanks(read_file(data_path(r.obs))));
    }
}

// Every observation file the converter writes comes back exactly, in every mode.
TEST(CrxEncoderTest, ConvertedFilesComeBackByteForByte) {
    struct Case {
        const char* log;
        std::vector<std::string> options;
        const char* obs = "log.obs";
    };
    const std::vector<Case> cases = {
        {"example.dat", {}},
        {"example.dat", {"-dual_freq"}},
        {"example.dat", {"G", "R"}},
        {"example.dat", {"C", "-dual_freq", "-interval", "5"}},
        {"example_2023.dat", {}},
        {"example_2023.dat", {"-all_signals"}},
        {"example_2023.dat", {"-all_signals", "E", "J"}},
        {"example.dat", {"-rinex", "2.11"}, "log.20o"},
        {"example.dat", {"-rinex", "2.11", "-dual_freq"}, "log.20o"},
        {"example.dat", {"-rinex", "2.11", "-all_signals", "R"}, "log.20o"},
        {"example_2023.dat", {"-rinex", "2.11", "-all_signals"}, "log.23o"},
    };
    ScopedWorkDir dir;
    setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
    for (const Case& c : cases) {
        std::string what = c.log;
        for (const std::string& o : c.options) {
            what += " " + o;
        }
        SCOPED_TRACE(what);
        const std::string log = std::string(VTX_SOURCE_DIR) + "/examples/" + c.log;
        ASSERT_EQ(std::system(("cp " + log + " log.dat").c_str()), 0);
        std::vector<std::string> args = {"log.dat"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult run = run_in_process(args);
        ASSERT_EQ(run.exit_status, 0) << run.out;
        const std::string obs = read_file(c.obs);
        const Encoded e = encode(obs);
        ASSERT_TRUE(e.ok) << e.error;
        // The differences make the file a fraction of its size.
        EXPECT_LT(e.crx.size(), obs.size() / 3);
        std::string restored;
        std::string error;
        ASSERT_TRUE(crx_restore(e.crx, &restored, &error)) << error;
        EXPECT_TRUE(restored == obs) << "the restored file differs";
    }
    unsetenv("SOURCE_DATE_EPOCH");
}

// The text may arrive in any pieces, lines split anywhere; the last line may lack its newline.
TEST(CrxEncoderTest, PiecesOfAnySizeGiveTheSameFile) {
    for (const Reference& r : REFERENCES) {
        SCOPED_TRACE(r.obs);
        const std::string obs = read_file(data_path(r.obs));
        const Encoded whole = encode(obs);
        ASSERT_TRUE(whole.ok) << whole.error;
        for (const std::size_t piece : {1, 7, 80, 4096}) {
            SCOPED_TRACE(piece);
            const Encoded e = encode(obs, piece);
            ASSERT_TRUE(e.ok) << e.error;
            EXPECT_EQ(e.crx, whole.crx);
        }
        const Encoded no_last_newline = encode(obs.substr(0, obs.size() - 1));
        ASSERT_TRUE(no_last_newline.ok) << no_last_newline.error;
        EXPECT_EQ(no_last_newline.crx, whole.crx);
    }
}

// Values the file may hold, as they come back: the compact file holds numbers, so a negative
// zero comes back as zero; values too wide for three decimals keep the decimals they had.
TEST(CrxEncoderTest, ValuesComeBackAsNumbers) {
    const std::string obs = read_file(data_path("epochs.obs"));
    const std::size_t first_sat = obs.find("\nG 8", obs.find("END OF HEADER")) + 1;
    struct Value {
        const char* written;
        const char* restored;
    };
    const std::vector<Value> values = {
        {"0.000", "0.000"},
        {"-0.000", "0.000"},
        {"-0.001", "-0.001"},
        {"9999999999.999", "9999999999.999"},
        {"-999999999.999", "-999999999.999"},
        {"-1000000000.00", "-1000000000.00"},
        {"99999999999.99", "99999999999.99"},
        {"999999999999.9", "999999999999.9"},
    };
    auto field = [](const std::string& v) { return std::string(14 - v.size(), ' ') + v; };
    // The Doppler of the first satellite of the first epoch.
    const std::size_t at = first_sat + 3 + 2 * 16;
    for (const Value& v : values) {
        SCOPED_TRACE(v.written);
        std::string text = obs;
        text.replace(at, 14, field(v.written));
        const Encoded e = encode(text);
        ASSERT_TRUE(e.ok) << e.error;
        std::string restored;
        std::string error;
        ASSERT_TRUE(crx_restore(e.crx, &restored, &error)) << error;
        std::string expected = text;
        expected.replace(at, 14, field(v.restored));
        EXPECT_TRUE(restored == expected) << restored.substr(at - 35, 80);
    }
}

// What the format cannot hold is refused; nothing is written after the refusal.
TEST(CrxEncoderTest, RefusesWhatTheFormatCannotHold) {
    const std::string obs = read_file(data_path("epochs.obs"));
    const std::size_t body = obs.find('\n', obs.find("END OF HEADER")) + 1;
    const std::size_t first_sat = obs.find('\n', body) + 1;
    auto replaced = [&obs](std::size_t at, std::size_t n, const std::string& with) {
        std::string t = obs;
        t.replace(at, n, with);
        return t;
    };
    struct Case {
        const char* what;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"RINEX 3 records under a RINEX 2 header",
         replaced(
             0, 80,
             hline("     2.11           OBSERVATION DATA    M (MIXED)", "RINEX VERSION / TYPE"))},
        {"a RINEX 1 file", replaced(0, 80,
                                    hline("     1.00           OBSERVATION DATA    M (MIXED)",
                                          "RINEX VERSION / TYPE"))},
        {"a navigation file", replaced(0, 80,
                                       hline("     3.02           N: GNSS NAV DATA    M: Mixed",
                                             "RINEX VERSION / TYPE"))},
        {"no header", obs.substr(body)},
        {"a system without types", replaced(first_sat, 1, "E")},
        {"four decimals", replaced(first_sat + 3, 14, " 23611314.5391")},
        {"text in a value", replaced(first_sat + 3, 14, "  23611314.5x9")},
        {"more values than types", replaced(first_sat + 3 + 4 * 16, 1, "       1.000  \n")},
        {"an epoch line without '>'", replaced(body, 1, "<")},
        {"the file ends inside an epoch", obs.substr(0, first_sat + 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Encoded e = encode(c.text);
        EXPECT_FALSE(e.ok);
        EXPECT_FALSE(e.error.empty());
    }

    // RINEX 2: the epoch line's satellite list and the satellites' lines of five values.
    const std::string obs2 = read_file(data_path("epochs211.obs"));
    const std::size_t body2 = obs2.find('\n', obs2.find("END OF HEADER")) + 1;
    const std::size_t list2 = obs2.find('\n', body2) + 1;  // the list's continuation line
    const std::size_t sat2 = obs2.find('\n', list2) + 1;   // the first satellite's first line
    auto replaced2 = [&obs2](std::size_t at, std::size_t n, const std::string& with) {
        std::string t = obs2;
        t.replace(at, n, with);
        return t;
    };
    const std::vector<Case> cases2 = {
        {"an epoch line not starting with a blank", replaced2(body2, 1, "2")},
        {"fewer satellites on the epoch line than it counts", replaced2(body2 + 29, 3, " 25")},
        {"more satellites on the epoch line than it counts", replaced2(body2 + 29, 3, " 11")},
        {"text after the clock offset", replaced2(body2 + 68, 0, std::string(12, ' ') + "x")},
        {"a continuation line that is no list", replaced2(list2, 1, "x")},
        {"six values on a line", replaced2(sat2 + 80, 0, "         1.000  ")},
        {"four decimals", replaced2(sat2, 14, " 23611314.5391")},
        {"flags without their value", replaced2(sat2, 16, std::string(14, ' ') + "1 ")},
        {"no types", replaced2(obs2.find("     8    C1"), 6, "      ")},
        {"the file ends inside the satellite list", obs2.substr(0, list2 + 10)},
        {"the file ends inside a satellite", obs2.substr(0, sat2 + 100)},
    };
    for (const Case& c : cases2) {
        SCOPED_TRACE(c.what);
        const Encoded e = encode(c.text);
        EXPECT_FALSE(e.ok);
        EXPECT_FALSE(e.error.empty());
    }

    // A next link that fails fails the encoder.
    static CrxEncoder encoder;
    StringSink sink;
    sink.refuse = true;
    encoder.begin(&sink, PROGRAM, DATE);
    bool ok = true;
    for (std::size_t at = 0; at < obs.size() && ok; at += 1000) {
        ok = encoder.write(obs.data() + at, std::min<std::size_t>(1000, obs.size() - at));
    }
    ok = ok && encoder.finish();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(encoder.failed());
}

}  // namespace
}  // namespace vtx_test
