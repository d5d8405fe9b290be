// The command line: usage, help, the selection of constellations and frequency mode, the output
// names derived from the log name, the refusals and the exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console_text.h"
#include "const.h"
#include "log_builder.h"
#include "main.h"
#include "obs.h"
#include "rinex.h"
#include "run_support.h"

namespace vtx_test {
namespace {

using Names = std::vector<std::string>;

// A log the converter reads to its end without decoding anything.
void write_small_log(const std::string& path) {
    // The statistics expected by the complete run and the write error test count exactly this
    // frame, one of type 0xE4, so a change to the frame or a second one must be carried into both.
    LogBuilder().frame(Payload(0xE4).u8(1).u8(2)).write(path);
}

// GoogleTest builds a new fixture object for each test, so each starts in its own empty directory.
// The tests use relative names such as log.dat and then look for them in dir_.path(), so they
// depend on that directory being the working directory.
class CliTest : public testing::Test {
  protected:
    // The last argument 1 replaces a value already in the environment, so the tests start from the
    // same time wherever they are run.
    void SetUp() override { setenv("SOURCE_DATE_EPOCH", "1700000000", 1); }
    void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }
    ScopedWorkDir dir_;
};

// The same call is checked twice, once as a separate program and once inside the test process,
// because most later tests use only the in-process run and need it to behave like the real one.
TEST_F(CliTest, NoArgumentPrintsUsageAndExitsTwo) {
    const RunResult r = run_program({});
    EXPECT_EQ(r.exit_status, EXIT_STATUS_USAGE);
    EXPECT_EQ(r.out, usage_text());
    EXPECT_TRUE(list_dir(dir_.path()).empty());

    const RunResult in = run_in_process({});
    EXPECT_EQ(in.exit_status, EXIT_STATUS_USAGE);
    EXPECT_EQ(in.out, usage_text());
}

// Help wins over everything else on the command line. With missing.dat the exit status is
// therefore OK and not the failure that the same name gives without help, since the log is not
// needed to show the text.
TEST_F(CliTest, HelpAnywhereShowsHelpCreatesNothingExitsZero) {
    write_small_log("log.dat");
    const std::vector<Names> cases = {
        {"help"},
        {"log.dat", "help"},
        {"log.dat", "G", "-dual_freq", "help"},
        {"missing.dat", "help"},
        {"help", "log.dat"},
    };
    for (const Names& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const RunResult r = run_in_process(args);
        EXPECT_EQ(r.exit_status, EXIT_STATUS_OK);
        EXPECT_EQ(r.out, help_text());
        // The whole listing is compared, so an output file left behind by any of the cases fails
        // the check, not just log.obs or log.nav.
        EXPECT_EQ(list_dir(dir_.path()), Names{"log.dat"});
    }
    // The real process exit status, too.
    const RunResult p = run_program({"log.dat", "help"});
    EXPECT_EQ(p.exit_status, EXIT_STATUS_OK);
    EXPECT_EQ(p.out, help_text());
    EXPECT_EQ(list_dir(dir_.path()), Names{"log.dat"});
}

// The bare word counts only in lower case and in full. HELP, Help and h are passed over like any
// unknown option and the log is converted with all constellations, while -h and --help do show the
// help text.
TEST_F(CliTest, HelpMustMatchExactly) {
    write_small_log("log.dat");
    for (const char* word : {"HELP", "Help", "h"}) {
        SCOPED_TRACE(word);
        const RunResult r = run_in_process({"log.dat", word});
        EXPECT_EQ(r.exit_status, EXIT_STATUS_OK);
        // Searching backwards from position 0 can only match at the very start, so a result of 0
        // means that the output begins with the report. The statistics that follow are not
        // compared here.
        EXPECT_EQ(r.out.rfind(selection_report_all(), 0), 0U) << r.out;
    }
    // The three conversions above created these outputs. They have to go before the next loop, or
    // the final listing could not show that -h and --help create nothing.
    std::filesystem::remove("log.obs");
    std::filesystem::remove("log.nav");
    for (const char* word : {"-h", "--help"}) {
        SCOPED_TRACE(word);
        // Each word is tried alone, after a log that exists and after one that does not, so it
        // must take effect both as first argument and as a later one.
        for (const Names& args : std::vector<Names>{{word}, {"log.dat", word}, {"x.dat", word}}) {
            const RunResult r = run_in_process(args);
            EXPECT_EQ(r.exit_status, EXIT_STATUS_OK);
            EXPECT_EQ(r.out, help_text());
        }
    }
    EXPECT_EQ(list_dir(dir_.path()), Names{"log.dat"});
}

TEST_F(CliTest, MissingLogReportsAndCreatesNothing) {
    // An empty name is still an argument: it is treated as a log that cannot be opened and ends
    // with the failure status, not with the usage text of a call without arguments.
    for (const Names& args : std::vector<Names>{{"missing.dat"}, {"missing.dat", "G"}, {""}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const RunResult r = run_in_process(args);
        EXPECT_EQ(r.exit_status, EXIT_STATUS_FAILURE);
        EXPECT_EQ(r.out, "Raw file open error~\n");
        EXPECT_TRUE(list_dir(dir_.path()).empty());
    }
    const RunResult p = run_program({"missing.dat"});
    EXPECT_EQ(p.exit_status, EXIT_STATUS_FAILURE);
    EXPECT_EQ(p.out, "Raw file open error~\n");
    EXPECT_TRUE(list_dir(dir_.path()).empty());
}

TEST_F(CliTest, CompleteRunOfALogOfOneFramePrintsReportAndStatisticsExitsZero) {
    write_small_log("small.dat");
    // The full text is compared, so the selection report must come first, the statistics second,
    // and nothing may stand before, between or after them.
    const std::string expected =
        selection_report_all() + parse_statistics({1, 1, 0, 0}, counts_with({{0xE4, 1}}));
    const RunResult in = run_in_process({"small.dat"});
    EXPECT_EQ(in.exit_status, EXIT_STATUS_OK);
    EXPECT_EQ(in.out, expected);
    const RunResult p = run_program({"small.dat"});
    EXPECT_EQ(p.exit_status, EXIT_STATUS_OK);
    EXPECT_EQ(p.out, expected);
    // Vectors compare element by element, so the expected names have to be listed in the order
    // list_dir returns them; here and in the other tests that is alphabetical.
    EXPECT_EQ(list_dir(dir_.path()), (Names{"small.dat", "small.nav", "small.obs"}));
}

// The log name test reuses this type, but there extra_args is the whole argument list and its
// first element is the log name.
struct SelectionCase {
    Names extra_args;  // after the log name
    Names reported;
    bool dual;
};

// Letters select in either case, repeats and unknown words change nothing, and A overrides single
// choices. If no letter matches, all five are selected: S, x, R, r gives SBAS and GLONASS, whereas
// GR alone gives the full list.
TEST_F(CliTest, SelectionReportSwitchesAndFrequencyMode) {
    const Names all = {"GPS", "QZSS", "SBAS", "GLONASS", "BeiDou"};
    const std::vector<SelectionCase> cases = {
        {{}, all, false},
        {{"g", "R"}, {"GPS", "GLONASS"}, false},
        {{"A", "G"}, all, false},
        {{"a"}, all, false},
        {{"-dual_freq"}, all, true},
        {{"C", "-dual_freq"}, {"BeiDou"}, true},
        {{"-dual_freq", "c"}, {"BeiDou"}, true},
        {{"GR"}, all, false},  // two letters together select nothing
        {{"gps"}, all, false},
        {{"dual_freq"}, all, false},
        {{"j", "s"}, {"QZSS", "SBAS"}, false},
        {{"S", "x", "R", "r"}, {"SBAS", "GLONASS"}, false},
        {{"R", "J", "G", "C", "S"}, all, false},  // reported in the fixed order
        {{"E"}, all, false},                      // no option selects Galileo
    };
    // One log serves all cases, so each run after the first finds the outputs of the previous one
    // and must replace them without complaint.
    write_small_log("log.dat");
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.extra_args));
        Names args = {"log.dat"};
        args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
        const RunResult r = run_in_process(args);
        EXPECT_EQ(r.exit_status, EXIT_STATUS_OK);
        EXPECT_EQ(r.out.rfind(selection_report(c.reported), 0), 0U) << r.out;
        // The result is exactly 1 or 0, so the query below must return 1 for a selected
        // constellation and not just any nonzero value.
        auto selected = [&](const char* name) {
            return static_cast<S16>(std::find(c.reported.begin(), c.reported.end(), name) !=
                                    c.reported.end());
        };
        // These queries read state that the run leaves in the test process, which is why
        // run_in_process is needed here. Each run must also reset what the last one set: the GR
        // case expects L1 only straight after a dual frequency case.
        EXPECT_EQ(RINEX_is_able_to_output_measurement(GNSS_TYPE_GPS), selected("GPS"));
        EXPECT_EQ(RINEX_is_able_to_output_measurement(GNSS_TYPE_QZSS), selected("QZSS"));
        EXPECT_EQ(RINEX_is_able_to_output_measurement(GNSS_TYPE_SBAS), selected("SBAS"));
        EXPECT_EQ(RINEX_is_able_to_output_measurement(GNSS_TYPE_GLO), selected("GLONASS"));
        EXPECT_EQ(RINEX_is_able_to_output_measurement(GNSS_TYPE_BD2), selected("BeiDou"));
        EXPECT_EQ(RINEX_is_able_to_output_measurement(GNSS_TYPE_GAL), 0);
        EXPECT_EQ(Obs_get_freq_mode(), c.dual ? FREQ_MODE_DUAL : FREQ_MODE_L1_ONLY);
    }
}

// The scan for option letters covers the first argument as well. A log called J is opened as a
// file and at the same time selects QZSS alone, instead of the full list that log.dat would give.
TEST_F(CliTest, LogNameTakesPartInTheOptionScan) {
    const std::vector<SelectionCase> cases = {
        {{"J"}, {"QZSS"}, false},
        {{"g"}, {"GPS"}, false},
        {{"R", "c"}, {"GLONASS", "BeiDou"}, false},  // the log name and a later option combine
        {{"A"}, {"GPS", "QZSS", "SBAS", "GLONASS", "BeiDou"}, false},
    };
    for (const SelectionCase& c : cases) {
        const std::string log = c.extra_args.front();
        SCOPED_TRACE(log);
        write_small_log(log);
        const RunResult r = run_in_process(c.extra_args);
        EXPECT_EQ(r.exit_status, EXIT_STATUS_OK);
        EXPECT_EQ(r.out.rfind(selection_report(c.reported), 0), 0U) << r.out;
        EXPECT_EQ(Obs_get_freq_mode(), c.dual ? FREQ_MODE_DUAL : FREQ_MODE_L1_ONLY);
        if (log.size() == 1) {
            // A one-character name keeps its characters and gets a dotted suffix.
            EXPECT_TRUE(file_exists(log + ".obs"));
            EXPECT_TRUE(file_exists(log + ".nav"));
        }
    }
}

struct NamingCase {
    std::string log;
    std::string obs;
    std::string nav;
};

TEST_F(CliTest, OutputNamesDerivedFromTheLogName) {
    std::filesystem::create_directory("x");
    // Only the part after the last dot of the file name is replaced: day.ubx.raw becomes
    // day.ubx.obs. A final dot counts as an empty extension, so trailing. gives trailing.obs with
    // a single dot. The last name has 88 characters and must come through uncut.
    const std::vector<NamingCase> cases = {
        {"x/log.dat", "x/log.obs", "x/log.nav"},
        {"log.bin", "log.obs", "log.nav"},
        {"logfile", "logfile.obs", "logfile.nav"},  // no extension: the suffix is appended
        {"rover1", "rover1.obs", "rover1.nav"},
        {"x.d", "x.obs", "x.nav"},  // an extension of any length is replaced
        {"day.ubx.raw", "day.ubx.obs", "day.ubx.nav"},
        {"trailing.", "trailing.obs", "trailing.nav"},
        {"y.d/log", "y.d/log.obs", "y.d/log.nav"},  // a dot in the folder is no extension
        {"ab", "ab.obs", "ab.nav"},
        {"abc", "abc.obs", "abc.nav"},
        {"x/a_rather_long_directory_and_log_name_that_does_not_fit_in_eighty_characters_"
         "at_all.raw",
         "x/a_rather_long_directory_and_log_name_that_does_not_fit_in_eighty_characters_"
         "at_all.obs",
         "x/a_rather_long_directory_and_log_name_that_does_not_fit_in_eighty_characters_"
         "at_all.nav"},
    };
    // The folder must exist before the loop, because the case y.d/log writes its log into it.
    std::filesystem::create_directory("y.d");
    for (const NamingCase& c : cases) {
        SCOPED_TRACE(c.log);
        write_small_log(c.log);
        const RunResult r = run_in_process({c.log});
        EXPECT_EQ(r.exit_status, EXIT_STATUS_OK);
        EXPECT_TRUE(file_exists(c.obs));
        EXPECT_TRUE(file_exists(c.nav));
        // Removing the two expected outputs and the log leaves only files with unexpected names,
        // which the listings after the loop would then reveal.
        std::filesystem::remove(c.obs);
        std::filesystem::remove(c.nav);
        std::filesystem::remove(c.log);
    }
    EXPECT_EQ(list_dir(dir_.path()), (Names{"x", "y.d"}));
    EXPECT_TRUE(list_dir("x").empty());
}

struct RefusalCase {
    std::string log;
    std::string message;
    Names left_behind;  // the directory afterwards, the log included
};

TEST_F(CliTest, OutputNameEqualToTheLogIsRefusedBeforeAnyFileIsCreated) {
    const std::vector<RefusalCase> cases = {
        {"log.obs", "Output file log.obs would overwrite the raw file\n", {"log.obs", "x"}},
        // The observation name is fine, but nothing is created before both names are checked.
        {"log.nav", "Output file log.nav would overwrite the raw file\n", {"log.nav", "x"}},
        {"x/../log.obs",
         "Output file x/../log.obs would overwrite the raw file\n",
         {"log.obs", "x"}},
    };
    // The folder is needed for x/../log.obs to resolve, and it therefore appears in each expected
    // listing. The message repeats the path as it was typed, not the shortened form.
    std::filesystem::create_directory("x");
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.log);
        write_small_log(c.log);
        // Opening the log for writing would empty it even if the run then failed, so its content
        // is compared as well as its presence.
        const std::string before = read_file(c.log);
        const RunResult r = run_in_process({c.log});
        EXPECT_EQ(r.exit_status, EXIT_STATUS_FAILURE);
        EXPECT_EQ(r.out, c.message);
        EXPECT_EQ(list_dir(dir_.path()), c.left_behind);
        EXPECT_EQ(read_file(c.log), before);
        // Without this the next case would find the earlier log in the directory and its listing
        // would not match.
        std::filesystem::remove(c.log);
    }
    write_small_log("log.obs");
    const RunResult p = run_program({"log.obs", "G"});
    EXPECT_EQ(p.exit_status, EXIT_STATUS_FAILURE);
    EXPECT_EQ(p.out, "Output file log.obs would overwrite the raw file\n");
    EXPECT_EQ(list_dir(dir_.path()), (Names{"log.obs", "x"}));
}

// The names link.dat and link.obs differ, yet both lead to real.obs, so comparing the names as
// text would miss the clash. The check has to look at the file each name reaches.
TEST_F(CliTest, OutputNameReachingTheLogThroughALinkIsRefused) {
    write_small_log("real.obs");
    std::filesystem::create_symlink("real.obs", "link.dat");
    std::filesystem::create_symlink("real.obs", "link.obs");
    const std::string before = read_file("real.obs");
    const RunResult r = run_in_process({"link.dat"});
    EXPECT_EQ(r.exit_status, EXIT_STATUS_FAILURE);
    EXPECT_EQ(r.out, "Output file link.obs would overwrite the raw file\n");
    EXPECT_EQ(read_file("real.obs"), before);
    EXPECT_FALSE(file_exists("link.nav"));
}

// When both output names reach the log, the observation name is the one reported, and neither
// file is created.
TEST_F(CliTest, ObservationNameIsCheckedFirst) {
    write_small_log("real.dat");
    std::filesystem::create_symlink("real.dat", "link.dat");
    std::filesystem::create_symlink("real.dat", "link.obs");
    std::filesystem::create_symlink("real.dat", "link.nav");
    const std::string before = read_file("real.dat");
    const RunResult r = run_in_process({"link.dat"});
    EXPECT_EQ(r.exit_status, EXIT_STATUS_FAILURE);
    EXPECT_EQ(r.out, "Output file link.obs would overwrite the raw file\n");
    EXPECT_EQ(read_file("real.dat"), before);
    // The links themselves must still be there: a refusal neither removes nor replaces what
    // already stands under the output names.
    EXPECT_EQ(list_dir(dir_.path()), (Names{"link.dat", "link.nav", "link.obs", "real.dat"}));
}

TEST_F(CliTest, OutputThatCannotBeCreatedExitsOne) {
    write_small_log("log.dat");
    // A directory in the way of an output name cannot be opened for writing.
    std::filesystem::create_directory("log.obs");
    RunResult r = run_in_process({"log.dat"});
    EXPECT_EQ(r.exit_status, EXIT_STATUS_FAILURE);
    EXPECT_EQ(r.out, "RINEX obs file log.obs open error\n");
    // A failure on the observation file ends the run before a navigation file appears.
    EXPECT_FALSE(file_exists("log.nav"));
    std::filesystem::remove("log.obs");

    std::filesystem::create_directory("log.nav");
    r = run_in_process({"log.dat"});
    EXPECT_EQ(r.exit_status, EXIT_STATUS_FAILURE);
    // Unlike the observation message, this one does not contain the file name.
    EXPECT_EQ(r.out, "RINEX nav file open error\n");
    // The observation file's temporary went again: nothing but the log and the folder.
    EXPECT_EQ(list_dir(dir_.path()), (Names{"log.dat", "log.nav"}));
}

// An output in a place where no file can be created, whatever the user's privileges (root
// passes every permission bit, but no file is created in /proc). The output names keep the log's
// directory, so an output directory that does not exist cannot arise from the command line: the
// log opens only when its directory exists.
TEST_F(CliTest, OutputWhereNoFileCanBeCreatedExitsOne) {
    struct Case {
        std::string log;
        std::string message;
        Names must_not_exist;
    };
    // Neither log name has an extension, so the suffix is appended to the full path, as in
    // /proc/version.obs.
    const std::vector<Case> cases = {
        {"/proc/version",
         "RINEX obs file /proc/version.obs open error\n",
         {"/proc/version.obs", "/proc/version.nav"}},
        {"/proc/self/cmdline",
         "RINEX obs file /proc/self/cmdline.obs open error\n",
         {"/proc/self/cmdline.obs", "/proc/self/cmdline.nav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        if (!file_exists(c.log)) {
            // GTEST_SKIP returns from the test body, so one missing log ends the whole test and
            // not just this case.
            GTEST_SKIP() << c.log << " does not exist: no /proc file system";
        }
        const RunResult r = run_in_process({c.log});
        EXPECT_EQ(r.exit_status, EXIT_STATUS_FAILURE);
        EXPECT_EQ(r.out, c.message);  // nothing is parsed, no statistics
        for (const std::string& name : c.must_not_exist) {
            EXPECT_FALSE(file_exists(name)) << name;
        }
    }
}

TEST_F(CliTest, WriteErrorIsReportedAndExitsOne) {
    if (!file_exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    write_small_log("log.dat");
    // Both outputs end up on a device that accepts no byte.
    std::filesystem::create_symlink("/dev/full", "log.obs");
    // These links lead to the device and not to the log, so the refusal to overwrite does not
    // apply. They must also outlast the first run, because the second one below depends on them.
    std::filesystem::create_symlink("/dev/full", "log.nav");
    const RunResult r = run_in_process({"log.dat"});
    EXPECT_EQ(r.exit_status, EXIT_STATUS_FAILURE);
    const std::string tail = "RINEX file write error\n";
    // The assertion has to stop the test here: with output shorter than the tail, the unsigned
    // subtraction below would wrap round and substr would throw.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    // The log is still parsed to its end and the statistics are printed; the write error comes
    // last and turns the exit status into a failure.
    EXPECT_EQ(r.out, selection_report_all() +
                         parse_statistics({1, 1, 0, 0}, counts_with({{0xE4, 1}})) + tail);

    const RunResult p = run_program({"log.dat"});
    EXPECT_EQ(p.exit_status, EXIT_STATUS_FAILURE);
    EXPECT_EQ(p.out, r.out);
}

}  // namespace
}  // namespace vtx_test
