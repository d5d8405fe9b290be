// The output files of a run: names, opening and refusals, rewinding without truncation, closing
// with write-error tracking; the constellation switches and the system they imply; the creation
// stamp.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "const.h"
#include "log_builder.h"
#include "rinex.h"
#include "rinex_internal.h"
#include "run_support.h"

namespace vtx_test {
namespace {

using Names = std::vector<std::string>;

// Runs the output-file module from opening to closing in a working directory, then checks its
// constellation switches and the creation stamp. The fixture drives RINXE_init, writes through the
// observation sink and the navigation stream, and looks at the files after RINXE_close. The
// module's streams, switches and write-error flag are shared by the whole process, so RINEX_reset
// runs before and after each test, even one that an ASSERT ends early. The stamp tests share the
// process environment instead and have a fixture of their own to restore it.
class RinexFilesTest : public testing::Test {
  protected:
    // dir_ is built before SetUp and destroyed after TearDown, so files a test leaves open are
    // closed while the directory object still exists.
    void SetUp() override { RINEX_reset(); }
    void TearDown() override { RINEX_reset(); }

    // RINXE_init with its console output.
    static S16 init(const std::string& input, std::string* out) {
        testing::internal::CaptureStdout();
        const S16 ok = RINXE_init(input.c_str());
        // RINXE_init may print through stdio, whose buffer has to reach the captured descriptor
        // before the capture ends.
        std::fflush(stdout);
        *out = testing::internal::GetCapturedStdout();
        return ok;
    }

    // A write through the observation file's record sink.
    static bool obs_puts(const std::string& text) {
        // Hands back the sink's own result, so a test sees a failed write at the call itself and
        // not first at close.
        return rinex_obs_file().write(text.data(), text.size());
    }

    ScopedWorkDir dir_;
};

struct NameCase {
    std::string input;
    std::string obs;
    std::string nav;
};

// Each case opens, closes and removes its pair of files in the same directory, so the final
// listing also shows that no file under another name was left behind.
TEST_F(RinexFilesTest, OutputNamesReplaceTheExtension) {
    // A path far longer than 80 characters, each of its names within the file system's limit.
    const std::string long_dir = "sub/" + std::string(200, 'D');
    // Also creates "sub", which the "sub/log.dat" case needs for its outputs.
    std::filesystem::create_directories(long_dir);
    // The stem has 4 + 200 + 1 + 200 = 405 characters, and an output name with its extension 409.
    const std::string long_stem = long_dir + "/" + std::string(200, 'L');
    // An extension of any length gives way to the new one, a name without a dot gets it appended,
    // and both spellings of standard input become "stdin" in the current directory. One- and
    // two-letter names are there because they are shorter than an extension.
    const std::vector<NameCase> cases = {
        {"log.dat", "log.obs", "log.nav"},
        {"sub/log.dat", "sub/log.obs", "sub/log.nav"},
        {"log.d", "log.obs", "log.nav"},
        {"logfile", "logfile.obs", "logfile.nav"},
        {"abc", "abc.obs", "abc.nav"},
        {"-", "stdin.obs", "stdin.nav"},
        {"/dev/stdin", "stdin.obs", "stdin.nav"},
        {"ab", "ab.obs", "ab.nav"},
        {"G", "G.obs", "G.nav"},
        {long_stem + ".raw", long_stem + ".obs", long_stem + ".nav"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.input);
        std::string out;
        // No input file exists here: RINXE_init works from the name alone.
        ASSERT_EQ(init(c.input, &out), 1);
        EXPECT_EQ(out, "");
        EXPECT_TRUE(rinex_obs_file().is_open());
        EXPECT_NE(rinex_nav_stream(), nullptr);
        EXPECT_EQ(RINXE_close(), 1);
        EXPECT_FALSE(rinex_obs_file().is_open());
        EXPECT_EQ(rinex_nav_stream(), nullptr);
        EXPECT_TRUE(std::filesystem::is_regular_file(c.obs));
        EXPECT_TRUE(std::filesystem::is_regular_file(c.nav));
        std::filesystem::remove(c.obs);
        std::filesystem::remove(c.nav);
    }
    EXPECT_EQ(list_dir(dir_.path()), Names{"sub"});
}

TEST_F(RinexFilesTest, ExistingOutputIsReplaced) {
    {
        // The old text is longer than the new one. Without truncation at opening, writing "new"
        // over "old content" would leave "new content".
        std::FILE* f = std::fopen("log.obs", "w");
        std::fputs("old content", f);
        std::fclose(f);
    }
    std::string out;
    ASSERT_EQ(init("log.dat", &out), 1);
    EXPECT_TRUE(obs_puts("new"));
    EXPECT_EQ(RINXE_close(), 1);
    EXPECT_EQ(read_file("log.obs"), "new");
}

struct RefusalCase {
    std::string input;
    std::string message;
};

// For the input log.nav the observation name log.obs would be acceptable, yet the directory must
// still be empty afterwards: a refusal of either name leaves neither file behind.
TEST_F(RinexFilesTest, NameEqualToTheInputIsRefusedAndNothingIsCreated) {
    const std::vector<RefusalCase> cases = {
        {"log.obs", "Output file log.obs would overwrite the raw file\n"},
        {"log.nav", "Output file log.nav would overwrite the raw file\n"},
        {"sub/../log.obs", "Output file sub/../log.obs would overwrite the raw file\n"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.input);
        std::string out;
        EXPECT_EQ(init(c.input, &out), 0);
        EXPECT_EQ(out, c.message);
        EXPECT_FALSE(rinex_obs_file().is_open());
        EXPECT_EQ(rinex_nav_stream(), nullptr);
        EXPECT_TRUE(list_dir(dir_.path()).empty());
    }
}

TEST_F(RinexFilesTest, InitClearsTheSwitches) {
    // A switch set before RINXE_init is lost, so a caller has to select its constellations after
    // opening the files.
    RINEX_set_output_measurement(GNSS_TYPE_GPS);
    std::string out;
    ASSERT_EQ(init("log.dat", &out), 1);
    EXPECT_EQ(RINEX_is_able_to_output_measurement(GNSS_TYPE_GPS), 0);
}

TEST_F(RinexFilesTest, SwitchesFollowTheirConstellation) {
    const std::vector<S16> all = {GNSS_TYPE_GPS, GNSS_TYPE_GLO,  GNSS_TYPE_GAL,
                                  GNSS_TYPE_BD2, GNSS_TYPE_QZSS, GNSS_TYPE_SBAS};
    // Sets one switch at a time and asks for all six, so a switch that also answered for a
    // neighbour would show up.
    for (S16 set : all) {
        SCOPED_TRACE(set);
        RINEX_reset();
        RINEX_set_output_measurement(set);
        for (S16 asked : all) {
            EXPECT_EQ(RINEX_is_able_to_output_measurement(asked), asked == set ? 1 : 0);
        }
    }
    for (S16 other : {S16{GNSS_TYPE_NONE}, S16{GNSS_NTYPE}, S16{-1}, S16{99}}) {
        SCOPED_TRACE(other);
        RINEX_reset();
        RINEX_set_output_measurement(other);  // changes nothing
        // With all six switches on, a value outside the constellations must still answer 0; it may
        // not be mapped onto one of them.
        for (S16 asked : all) {
            RINEX_set_output_measurement(asked);
        }
        EXPECT_EQ(RINEX_is_able_to_output_measurement(other), 0);
    }
}

struct SysCase {
    std::vector<S16> selected;
    S16 sys;
    S16 mixed;
};

// No selection falls back to GPS, one constellation gives its own system, and two or more give
// RINEX_SYS_ALL with the mixed flag. Distinct switches count, not calls, as the repeated BeiDou
// case shows.
TEST_F(RinexFilesTest, SystemOfTheObservationFile) {
    const std::vector<SysCase> cases = {
        {{}, RINEX_SYS_GPS, 0},
        {{GNSS_TYPE_GPS}, RINEX_SYS_GPS, 0},
        {{GNSS_TYPE_QZSS}, RINEX_SYS_QZSS, 0},
        {{GNSS_TYPE_SBAS}, RINEX_SYS_SBAS, 0},
        {{GNSS_TYPE_GLO}, RINEX_SYS_GLONASS, 0},
        {{GNSS_TYPE_BD2}, RINEX_SYS_BEIDOU, 0},
        {{GNSS_TYPE_GAL}, RINEX_SYS_GALILEO, 0},
        {{GNSS_TYPE_GPS, GNSS_TYPE_QZSS}, RINEX_SYS_ALL, 1},
        {{GNSS_TYPE_GLO, GNSS_TYPE_BD2}, RINEX_SYS_ALL, 1},
        {{GNSS_TYPE_SBAS, GNSS_TYPE_GAL}, RINEX_SYS_ALL, 1},
        {{GNSS_TYPE_GPS, GNSS_TYPE_QZSS, GNSS_TYPE_SBAS, GNSS_TYPE_GLO, GNSS_TYPE_BD2},
         RINEX_SYS_ALL,
         1},
        {{GNSS_TYPE_BD2, GNSS_TYPE_BD2}, RINEX_SYS_BEIDOU, 0},  // one switch set twice
    };
    for (const SysCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.selected));
        RINEX_reset();
        for (S16 t : c.selected) {
            RINEX_set_output_measurement(t);
        }
        EXPECT_EQ(RINEX_get_sys_type(), c.sys);
        EXPECT_EQ(RINEX_is_gnss_mixed_mode(), c.mixed);
    }
}

// This is how a provisional header is replaced once the data is known. The 12 characters of "FINAL
// HEADER" cover just "provisional ", so "header" and the records stay. A replacement header must
// therefore be as long as the first one, or old text remains behind it.
TEST_F(RinexFilesTest, RewindingOverwritesInPlaceWithoutTruncating) {
    std::string out;
    ASSERT_EQ(init("log.dat", &out), 1);
    EXPECT_TRUE(obs_puts("provisional header\nrecord 1\nrecord 2\n"));
    std::fputs("navigation header\nnav record\n", rinex_nav_stream());
    EXPECT_EQ(RINXE_rewinding(), 1);
    EXPECT_TRUE(obs_puts("FINAL HEADER"));
    std::fputs("NAV", rinex_nav_stream());
    EXPECT_EQ(RINXE_close(), 1);
    EXPECT_EQ(RINEX_has_write_error(), 0);
    EXPECT_EQ(read_file("log.obs"), "FINAL HEADERheader\nrecord 1\nrecord 2\n");
    EXPECT_EQ(read_file("log.nav"), "NAVigation header\nnav record\n");
}

TEST_F(RinexFilesTest, ObservationStreamCanReadItsOwnFileBack) {
    std::string out;
    ASSERT_EQ(init("log.dat", &out), 1);
    RecordSink& file = rinex_obs_file();
    EXPECT_TRUE(obs_puts("0123456789"));
    ASSERT_EQ(RINXE_rewinding(), 1);
    // Ten bytes are read; the eleventh stays zero and ends the string for the comparison.
    char back[11] = {};
    EXPECT_TRUE(file.read(back, 10));
    EXPECT_STREQ(back, "0123456789");
    EXPECT_EQ(RINXE_close(), 1);
}

TEST_F(RinexFilesTest, WriteErrorOnAFullDeviceIsReportedByClose) {
    if (!file_exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    // Each output in turn on a device that accepts no byte.
    for (const char* full : {"log.obs", "log.nav"}) {
        SCOPED_TRACE(full);
        RINEX_reset();
        // Links from the previous round must go first, since create_symlink fails on an existing
        // name. Removing a link leaves the device itself alone.
        std::filesystem::remove("log.obs");
        std::filesystem::remove("log.nav");
        std::filesystem::create_symlink("/dev/full", full);
        std::string out;
        ASSERT_EQ(init("log.dat", &out), 1);
        // The observation file has no stream buffer: its write fails at once.
        EXPECT_EQ(obs_puts("header\n"), std::string(full) != "log.obs");
        // The navigation stream is buffered, so these seven bytes are accepted here and the device
        // refuses them when close flushes the buffer. That is why the flag below is already set
        // for log.obs but not yet for log.nav.
        std::fputs("header\n", rinex_nav_stream());
        EXPECT_EQ(RINEX_has_write_error(), std::string(full) == "log.obs" ? 1 : 0);
        EXPECT_EQ(RINXE_close(), 0);
        EXPECT_EQ(RINEX_has_write_error(), 1);
        EXPECT_FALSE(rinex_obs_file().is_open());
        EXPECT_EQ(rinex_nav_stream(), nullptr);
    }
}

TEST_F(RinexFilesTest, RewindingOnAFullDeviceFails) {
    if (!file_exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    std::filesystem::create_symlink("/dev/full", "log.nav");
    std::string out;
    ASSERT_EQ(init("log.dat", &out), 1);
    std::fputs("header\n", rinex_nav_stream());
    // Rewinding has to flush the buffered text before it moves back, so the device's refusal
    // surfaces here. The error is kept, and the later close fails as well.
    EXPECT_EQ(RINXE_rewinding(), 0);
    EXPECT_EQ(RINEX_has_write_error(), 1);
    EXPECT_EQ(RINXE_close(), 0);
}

// The error flag is independent of the streams: both files here are healthy, yet close reports
// failure because an error was noted. RINEX_reset clears it.
TEST_F(RinexFilesTest, NotedWriteErrorFailsCloseUntilReset) {
    std::string out;
    ASSERT_EQ(init("log.dat", &out), 1);
    rinex_note_write_error();
    EXPECT_EQ(RINEX_has_write_error(), 1);
    EXPECT_EQ(RINXE_close(), 0);
    RINEX_reset();
    EXPECT_EQ(RINEX_has_write_error(), 0);
    EXPECT_EQ(RINXE_close(), 1);  // nothing open, nothing failed
}

TEST_F(RinexFilesTest, ResetClosesOpenStreams) {
    std::string out;
    ASSERT_EQ(init("log.dat", &out), 1);
    RINEX_set_output_measurement(GNSS_TYPE_GLO);
    RINEX_reset();
    EXPECT_FALSE(rinex_obs_file().is_open());
    EXPECT_EQ(rinex_nav_stream(), nullptr);
    EXPECT_EQ(RINEX_is_able_to_output_measurement(GNSS_TYPE_GLO), 0);
}

// Creation stamp.

std::string stamp() {
    // Twenty characters, the terminator and one guard byte.
    char s[22];
    std::memset(s, '#', sizeof s);
    get_create_utc_time(s);
    EXPECT_EQ(s[20], '\0');
    EXPECT_EQ(s[21], '#');  // nothing written beyond the terminator
    return s;
}

std::string stamp_of(std::time_t t) {
    // Calendar fields need shifting: tm_year counts from 1900 and tm_mon from 0.
    const std::tm* tm = std::gmtime(&t);
    char s[64];
    std::snprintf(s, sizeof s, "%04d%02d%02d %02d%02d%02d UTC ", tm->tm_year + 1900, tm->tm_mon + 1,
                  tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec);
    return s;
}

// "YYYYMMDD HHMMSS UTC ": eight digits, a blank, six digits, " UTC ".
bool has_stamp_layout(const std::string& s) {
    // The length is tested first, so the indexing and substr(15) stay within the string.
    if (s.size() != 20 || s[8] != ' ' || s.substr(15) != " UTC ") {
        return false;
    }
    for (std::size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14}) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
    }
    return true;
}

class StampTest : public testing::Test {
  protected:
    void TearDown() override {
        unsetenv("SOURCE_DATE_EPOCH");
        unsetenv("TZ");
        // The C library keeps the zone it last read; tzset makes it take up the restored TZ.
        tzset();
    }
};

struct EpochCase {
    std::string value;
    std::string stamp;
};

TEST_F(StampTest, SourceDateEpochGivesAReproducibleStamp) {
    const std::vector<EpochCase> cases = {
        {"0", "19700101 000000 UTC "},
        {"1704423845", "20240105 030405 UTC "},  // single-digit day and hour
        {"951782400", "20000229 000000 UTC "},
        {"1700000000", "20231114 221320 UTC "},
        {"253402300799", "99991231 235959 UTC "},  // the last second with a four-digit year
    };
    for (const EpochCase& c : cases) {
        SCOPED_TRACE(c.value);
        setenv("SOURCE_DATE_EPOCH", c.value.c_str(), 1);
        EXPECT_EQ(stamp(), c.stamp);
        // The machine's time zone plays no part.
        setenv("TZ", "Asia/Tokyo", 1);
        tzset();
        EXPECT_EQ(stamp(), c.stamp);
        unsetenv("TZ");
        tzset();
    }
}

// Anything but plain digits is passed over: empty text, signs, blanks, fractions, trailing
// letters. So is a number too large: 253402300800 is one second past the end of year 9999 and
// would need a five-digit year.
TEST_F(StampTest, WithoutAUsableSourceDateEpochTheClockIsUsed) {
    const std::vector<const char*> values = {
        "", "12abc", "-5", " 7", "+7", "1.5", "253402300800", "99999999999999999999999", nullptr};
    for (const char* value : values) {
        SCOPED_TRACE(value == nullptr ? "(unset)" : value);
        if (value == nullptr) {
            unsetenv("SOURCE_DATE_EPOCH");
        } else {
            setenv("SOURCE_DATE_EPOCH", value, 1);
        }
        setenv("TZ", "America/New_York", 1);
        tzset();
        const std::time_t before = std::time(nullptr);
        const std::string s = stamp();
        const std::time_t after = std::time(nullptr);
        EXPECT_EQ(s.size(), 20U);
        EXPECT_TRUE(has_stamp_layout(s)) << s;
        // The second may change while the stamp is made, so it may match the clock reading before
        // or after it. Both are formatted in UTC, so a stamp in New York time would fail.
        EXPECT_TRUE(s == stamp_of(before) || s == stamp_of(after)) << s;
    }
}

struct ClockTextCase {
    std::string text;
    UTC_TIME_T expected;
};

// The texts have the fixed layout of ctime: month name at offset 4, day at 8, hour at 11, minute
// at 14, second at 17, year at 20. Days below ten are padded with a blank, as in "Jan  5", while
// times have leading zeros. Each month name appears once.
TEST(ConvertCreationTimeTest, ReadsTheCalendarTextByPosition) {
    const std::vector<ClockTextCase> cases = {
        {"Fri Jan  5 03:04:05 2024\n", {2024, 1, 5, 0, 3, 4, 5.0}},
        {"Tue Feb 29 00:00:00 2000\n", {2000, 2, 29, 0, 0, 0, 0.0}},
        {"Sun Mar  1 23:59:59 2026\n", {2026, 3, 1, 0, 23, 59, 59.0}},
        {"Thu Apr 10 10:10:10 2025\n", {2025, 4, 10, 0, 10, 10, 10.0}},
        {"Sat May 31 12:00:01 2025\n", {2025, 5, 31, 0, 12, 0, 1.0}},
        {"Mon Jun  9 01:02:03 2025\n", {2025, 6, 9, 0, 1, 2, 3.0}},
        {"Tue Jul 15 14:15:16 2025\n", {2025, 7, 15, 0, 14, 15, 16.0}},
        {"Fri Aug  1 00:00:00 2025\n", {2025, 8, 1, 0, 0, 0, 0.0}},
        {"Tue Sep 30 09:08:07 2025\n", {2025, 9, 30, 0, 9, 8, 7.0}},
        {"Fri Oct 31 18:30:00 2025\n", {2025, 10, 31, 0, 18, 30, 0.0}},
        {"Tue Nov 11 11:11:11 2025\n", {2025, 11, 11, 0, 11, 11, 11.0}},
        {"Wed Dec 31 23:59:59 1969\n", {1969, 12, 31, 0, 23, 59, 59.0}},
    };
    for (const ClockTextCase& c : cases) {
        SCOPED_TRACE(c.text);
        UTC_TIME_T t{};
        convert_creation_time(c.text.c_str(), &t);
        // The fourth member of the expected value is a filler and is not compared.
        EXPECT_EQ(t.year, c.expected.year);
        EXPECT_EQ(t.month, c.expected.month);
        EXPECT_EQ(t.day, c.expected.day);
        EXPECT_EQ(t.hour, c.expected.hour);
        EXPECT_EQ(t.minute, c.expected.minute);
        EXPECT_EQ(t.sec, c.expected.sec);
    }
}

}  // namespace
}  // namespace vtx_test
