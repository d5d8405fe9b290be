// The option words that take a value: every refused value (one line on standard error naming the
// option, exit status 2, no file created), values that look like option words, the header lines
// the values fill, and the output folder with its refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "console_text.h"
#include "const.h"
#include "log_builder.h"
#include "main.h"
#include "obs.h"
#include "rinex.h"
#include "run_options.h"
#include "run_support.h"

namespace vtx_test {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// GPS week 2400 begins on Sunday 2026-01-04. Adding 345600000 ms, which is 4 * 86400 * 1000, gives
// Thursday 2026-01-08 00:00:00. The expected epoch and TIME OF ... OBS lines below depend on this
// pair, so change both together with them.
constexpr U16 WEEK = 2400;
constexpr U32 TOW0_MS = 345600000;  // Thursday 2026-01-08 00:00:00 GPS time

// What one in-process run leaves behind. The two streams are kept apart because the tests check
// which of them a message went to, not only its text.
struct Outcome {
    int exit_status;
    std::string out;
    std::string err;
};

// In-process, standard output and standard error captured.
Outcome run(const Names& args) {
    // The capture starts before the program runs and is ended by the GetCapturedStderr call in the
    // return statement. GoogleTest allows one capture of standard error at a time, so a path that
    // left this function without that call would break the next run.
    testing::internal::CaptureStderr();
    const RunResult r = run_in_process(args);
    return {r.exit_status, r.out, testing::internal::GetCapturedStderr()};
}

// Two GPS epochs a second apart, and a receiver position.
void write_log(const std::string& path) {
    LogBuilder log;
    // k = 0 gives the epoch 00:00:00 and k = 1 gives 00:00:01. With an interval of 30 s only the
    // first is a multiple, which is what lets the interval tests tell a thinned file from a full
    // one.
    for (U32 k = 0; k < 2; ++k) {
        // The measured values have fractions of a half or a quarter, which binary floating point
        // holds exactly. They therefore print without rounding, for example 21000000.5 as
        // 21000000.500 and -1200.5 as -1200.500.
        log.frame(msg_e5(1, static_cast<U08>(k), WEEK, TOW0_MS + 1000 * k, 1000, 0,
                         {{0, 0, 7, 0, 3, 45, 21000000.5, 110000000.25, -1200.5F, 1, 2, 3, 0}}));
    }
    // Four decimals, as many as APPROX POSITION XYZ shows, so the header must repeat these digits
    // unchanged unless -position replaces them.
    log.frame(msg_df(3, -2148744.4321, 4426641.1234, 4044655.5678));
    log.write(path);
}

// Returns the lines up to and including END OF HEADER, without their newlines. A text that lacks
// that label is returned whole and an empty text gives an empty vector, so callers check the size
// before they index.
std::vector<std::string> header_lines(const std::string& obs) {
    std::vector<std::string> lines;
    std::istringstream in(obs);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        if (line.find("END OF HEADER") != std::string::npos) {
            break;
        }
    }
    return lines;
}

// Each test gets its own work folder holding one small log. The folder is a member, so it exists
// before SetUp writes into it and goes only after TearDown. The relative file names in the tests
// refer to this folder.
class RunOptionsTest : public testing::Test {
  protected:
    void SetUp() override {
        // SOURCE_DATE_EPOCH counts seconds since 1970, and this value is 2026-01-01 00:00:00 UTC.
        // Pinning it keeps a header date from varying between runs whose output is compared whole.
        setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
        write_log("log.dat");
    }
    // The environment belongs to the process, so the variable has to be removed or it would still
    // be set for tests that run later in the same program.
    void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }
    ScopedWorkDir dir_;
};

// One refused command line and the single line it must produce, without the closing newline, which
// the loop adds.
struct RefusalCase {
    Names options;  // after the log name
    std::string message;
};

TEST_F(RunOptionsTest, RefusedValuesNameTheOptionCreateNothingAndExitTwo) {
    // The folder cases need one existing folder and one existing regular file. Both stay in place
    // for the whole table, so they are also part of the expected directory listing.
    fs::create_directory("folder");
    LogBuilder().write("plain_file");
    const std::string p = "convert_veltrox_raw: ";
    Names many_comments;
    // The bound is inclusive: c0 to c100 are 101 comments, one more than the limit of 100 named in
    // the message.
    for (int k = 0; k <= 100; ++k) {
        many_comments.insert(many_comments.end(), {"-comment", "c" + std::to_string(k)});
    }
    // Field widths count the printed form, decimals included. 1000000 becomes 1000000.000, 11
    // characters against the 10 of INTERVAL, and -100000000 becomes -100000000.0000, 15 against
    // 14. Numbers must be plain decimals, so 1e3, inf and nan are refused as malformed, while 401
    // nines are well formed but exceed the range of a double and are reported as not fitting. 2026
    // is no leap year, which makes its 29 February an invalid date.
    const std::vector<RefusalCase> cases = {
        // A missing value: the option word is the last argument.
        {{"-out_dir"}, p + "-out_dir needs a value"},
        {{"G", "-start"}, p + "-start needs a value"},
        {{"-end"}, p + "-end needs a value"},
        {{"-interval"}, p + "-interval needs a value"},
        {{"-marker"}, p + "-marker needs a value"},
        {{"-marker_number"}, p + "-marker_number needs a value"},
        {{"-marker_type"}, p + "-marker_type needs a value"},
        {{"-observer"}, p + "-observer needs a value"},
        {{"-agency"}, p + "-agency needs a value"},
        {{"-receiver"}, p + "-receiver needs a value"},
        {{"-antenna"}, p + "-antenna needs a value"},
        {{"-antenna_delta"}, p + "-antenna_delta needs a value"},
        {{"-position"}, p + "-position needs a value"},
        {{"-comment", "first", "-comment"}, p + "-comment needs a value"},
        // Too long for the field.
        {{"-marker", std::string(61, 'm')},
         p + "-marker: the value has 61 characters, more than the 60 of its field"},
        {{"-marker_number", std::string(21, 'n')},
         p + "-marker_number: the value has 21 characters, more than the 20 of its field"},
        {{"-marker_type", std::string(21, 't')},
         p + "-marker_type: the value has 21 characters, more than the 20 of its field"},
        {{"-observer", std::string(21, 'o')},
         p + "-observer: the value has 21 characters, more than the 20 of its field"},
        {{"-agency", std::string(41, 'a')},
         p + "-agency: the value has 41 characters, more than the 40 of its field"},
        {{"-comment", std::string(61, 'c')},
         p + "-comment: the value has 61 characters, more than the 60 of its field"},
        {{"-receiver", "1/" + std::string(21, 'T') + "/1.0"},
         p + "-receiver: TYPE has 21 characters, more than the 20 of its field"},
        {{"-antenna", std::string(21, '9') + "/TRM57971.00     NONE"},
         p + "-antenna: NUMBER has 21 characters, more than the 20 of its field"},
        {many_comments, p + "-comment: more than 100 comments"},
        // Characters that would break the header's columns.
        {{"-marker", "SITE\nNEXT"},
         p + "-marker: the value holds a character that is not printable ASCII"},
        {{"-comment", "tab\there"},
         p + "-comment: the value holds a character that is not printable ASCII"},
        {{"-antenna", "1/TRM\xC3\xA9"},
         p + "-antenna: TYPE holds a character that is not printable ASCII"},
        // Values of the wrong form.
        {{"-receiver", "1/VTX"}, p + "-receiver: \"1/VTX\" is not NUMBER/TYPE/VERSION"},
        {{"-antenna", "12345"}, p + "-antenna: \"12345\" is not NUMBER/TYPE"},
        {{"-antenna_delta", "1.5/0"},
         p + "-antenna_delta: \"1.5/0\" is not H/E/N (three numbers in metres)"},
        {{"-antenna_delta", "1e3/0/0"},
         p + "-antenna_delta: \"1e3/0/0\" is not H/E/N (three numbers in metres)"},
        {{"-antenna_delta", "100000000000/0/0"},
         p + "-antenna_delta: H does not fit its field of 14 characters"},
        {{"-position", "1/2/z"}, p + "-position: \"1/2/z\" is not X/Y/Z (three numbers in metres)"},
        {{"-position", "1/2/-100000000"},
         p + "-position: Z does not fit its field of 14 characters"},
        // Numbers of seconds.
        {{"-interval", "thirty"}, p + "-interval: \"thirty\" is not a number of seconds"},
        {{"-interval", "30s"}, p + "-interval: \"30s\" is not a number of seconds"},
        {{"-interval", "0"}, p + "-interval: \"0\" is not above 0"},
        {{"-interval", "-30"}, p + "-interval: \"-30\" is not above 0"},
        {{"-interval", "0.0004"},
         p + "-interval: \"0.0004\" is below 0.001, the resolution of its field"},
        {{"-interval", "1000000"},
         p + "-interval: \"1000000\" does not fit its field of 10 characters"},
        // Times.
        {{"-start", "2026-01-08 00:00:00"},
         p + "-start: \"2026-01-08 00:00:00\" is not a GPS time YYYY-MM-DDTHH:MM:SS[.fff]"},
        {{"-start", "2026-02-29T00:00:00"},
         p + "-start: \"2026-02-29T00:00:00\" is not a GPS time YYYY-MM-DDTHH:MM:SS[.fff]"},
        {{"-end", "2026-01-08T24:00:00"},
         p + "-end: \"2026-01-08T24:00:00\" is not a GPS time YYYY-MM-DDTHH:MM:SS[.fff]"},
        {{"-end", "2026-01-08T00:00:60"},
         p + "-end: \"2026-01-08T00:00:60\" is not a GPS time YYYY-MM-DDTHH:MM:SS[.fff]"},
        {{"-end", "2026-01-08T00:00:00.1234"},
         p + "-end: \"2026-01-08T00:00:00.1234\" is not a GPS time YYYY-MM-DDTHH:MM:SS[.fff]"},
        {{"-end", "2026-01-08T00:00:00."},
         p + "-end: \"2026-01-08T00:00:00.\" is not a GPS time YYYY-MM-DDTHH:MM:SS[.fff]"},
        {{"-start", "2026-01-08T00:00:01", "-end", "2026-01-08T00:00:00.999"},
         p + "-start 2026-01-08T00:00:01 is after -end 2026-01-08T00:00:00.999"},
        // The last value of an option given twice is the one checked against the other.
        {{"-start", "2026-01-08T00:00:00", "-end", "2026-01-09T00:00:00", "-start",
          "2026-01-10T00:00:00"},
         p + "-start 2026-01-10T00:00:00 is after -end 2026-01-09T00:00:00"},
        // Folders.
        {{"-out_dir", "no_such_folder/sub"},
         p + "-out_dir: \"no_such_folder/sub\" is not a folder, nor one that can be created in "
             "an existing folder"},
        {{"-out_dir", "plain_file/sub"},
         p + "-out_dir: \"plain_file/sub\" is not a folder, nor one that can be created in an "
             "existing folder"},
        {{"-out_dir", "plain_file"}, p + "-out_dir: \"plain_file\" is not a folder"},
        {{"-out_dir", ""},
         p + "-out_dir: \"\" is not a folder, nor one that can be created in an existing folder"},
        {{"-out_name", ""}, p + "-out_name: \"\" is no file name"},
        {{"-out_name", "folder/"}, p + "-out_name: \"folder/\" is no file name"},
        {{"-plot", "no_such_folder/track.svg"},
         p + "-plot: \"no_such_folder/track.svg\" is no file name in an existing folder"},
        {{"-plot", "folder"}, p + "-plot: \"folder\" is no file name in an existing folder"},
        // Numbers that are no finite value of their field: a number of 401 digits reads as
        // infinite.
        {{"-interval", "1.0005"},
         p + "-interval: \"1.0005\" is not a whole number of milliseconds"},
        {{"-interval", "inf"}, p + "-interval: \"inf\" is not a number of seconds"},
        {{"-interval", std::string(401, '9')},
         p + "-interval: the value does not fit its field of 10 characters"},
        {{"-interval", "1000000.000"},
         p + "-interval: \"1000000.000\" does not fit its field of 10 characters"},
        {{"-position", "1/2/" + std::string(401, '9')},
         p + "-position: Z does not fit its field of 14 characters"},
        {{"-antenna_delta", std::string(401, '9') + "/0/0"},
         p + "-antenna_delta: H does not fit its field of 14 characters"},
        {{"-position", "nan/0/0"},
         p + "-position: \"nan/0/0\" is not X/Y/Z (three numbers in metres)"},
        // Words that are no option.
        {{"-intervall", "30"}, p + "unknown option \"-intervall\" (see help)"},
        {{"-out-dir", "outx"}, p + "unknown option \"-out-dir\" (see help)"},
        {{"-star", "2020-06-17T08:05:00"}, p + "unknown option \"-star\" (see help)"},
        {{"G", "-"}, p + "unknown option \"-\" (see help)"},
        {{"-DUAL_FREQ"}, p + "unknown option \"-DUAL_FREQ\" (see help)"},
        {{"-help"}, p + "unknown option \"-help\" (see help)"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        // The log exists and is valid, so the option words are the only reason for the run to
        // fail.
        Names args{"log.dat"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome r = run(args);
        EXPECT_EQ(r.exit_status, EXIT_STATUS_USAGE);
        // Comparing the whole of standard error, not searching it, also proves that no second
        // message follows the first.
        EXPECT_EQ(r.err, c.message + "\n");
        EXPECT_EQ(r.out, "");
        // The cases share one folder, so a file created by one refused run would make this check
        // fail for that case and those after it. The inside of folder is checked separately
        // because this listing shows only its name.
        EXPECT_EQ(list_dir(dir_.path()), (Names{"folder", "log.dat", "plain_file"}));
        EXPECT_TRUE(list_dir("folder").empty());
    }
    // As a process: the exit status, and the message on standard error only.
    const RunResult proc = run_program({"log.dat", "-interval", "0"});
    EXPECT_EQ(proc.exit_status, EXIT_STATUS_USAGE);
    EXPECT_EQ(proc.out, "");
    EXPECT_EQ(list_dir(dir_.path()), (Names{"folder", "log.dat", "plain_file"}));
}

// A refused value is reported before the log is opened; "help" still wins over it.
TEST_F(RunOptionsTest, RefusalComesBeforeTheLogAndAfterHelp) {
    // missing.dat is never written. A run that opened the log before checking its options would
    // complain about the file instead of the interval.
    const Outcome missing = run({"missing.dat", "-interval", "x"});
    EXPECT_EQ(missing.exit_status, EXIT_STATUS_USAGE);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "convert_veltrox_raw: -interval: \"x\" is not a number of seconds\n");

    // help stands after the refused value here, so a refusal must not end the run before the
    // remaining words have been looked at. Standard error has to stay empty as well.
    const Outcome help = run({"log.dat", "-interval", "x", "help"});
    EXPECT_EQ(help.exit_status, EXIT_STATUS_OK);
    EXPECT_EQ(help.out, help_text());
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(list_dir(dir_.path()), Names{"log.dat"});
}

// The help text: the lines of the other options first, then these options.
TEST_F(RunOptionsTest, HelpListsTheNewOptionsAfterTheOthers) {
    const Outcome r = run({"help"});
    EXPECT_EQ(r.out, help_text());
    const std::size_t dual = r.out.find("\t-dual_freq - ");
    ASSERT_NE(dual, std::string::npos);
    // Each word is looked up with a newline and a tab before it and a blank after it. Without the
    // blank, -marker would also match the start of -marker_number, and -antenna that of
    // -antenna_delta.
    for (const char* word : {"-out_dir", "-start", "-end", "-interval", "-marker", "-marker_number",
                             "-marker_type", "-observer", "-agency", "-receiver", "-antenna",
                             "-antenna_delta", "-position", "-comment"}) {
        SCOPED_TRACE(word);
        EXPECT_GT(r.out.find(std::string("\n\t") + word + " "), dual);
    }
}

// The expected selection is held beside the header lines because a value mistaken for an option
// word would show in one or the other: G as a marker name must not select GPS.
struct ValueCase {
    Names options;
    std::vector<std::string> selection;  // the selection report's constellations
    std::vector<std::string> header_has;
};

// A value is never compared with the option words: it neither selects a constellation, nor asks
// for help or dual-frequency mode, nor is it taken as an option that takes a value.
TEST_F(RunOptionsTest, ValuesBesideOptionWordsAreTakenAsValues) {
    // The selection when no constellation letter is given, so it also shows that a letter used as
    // a value was not counted as one.
    const std::vector<std::string> all = {"GPS", "QZSS", "SBAS", "GLONASS", "BeiDou"};
    // In -marker G R the G is used up as the value and only R is left to select, hence GLONASS
    // alone. -observer -dual_freq must leave the BeiDou line with its four single-frequency types.
    // A repeated -marker keeps the last value, and an empty one is accepted and gives a blank
    // field.
    const std::vector<ValueCase> cases = {
        {{"-marker", "G"}, all, {hline("G", "MARKER NAME")}},
        {{"-comment", "help"}, all, {hline("help", "COMMENT")}},
        {{"-marker", "G", "R"}, {"GLONASS"}, {hline("G", "MARKER NAME")}},
        {{"-observer", "-dual_freq"},
         all,
         {hline("-dual_freq", "OBSERVER / AGENCY"), "C    4 C1I L1I D1I S1I"}},
        {{"-marker", "-interval", "-comment", "-marker"},
         all,
         {hline("-interval", "MARKER NAME"), hline("-marker", "COMMENT")}},
        {{"-marker", "FIRST", "-marker", "LAST"}, all, {hline("LAST", "MARKER NAME")}},
        {{"-marker", ""}, all, {hline("", "MARKER NAME")}},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        Names args{"log.dat"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome r = run(args);
        // A failed run ends the test here, since log.obs could then still be the file of the
        // previous case and the header checks would judge the wrong output.
        ASSERT_EQ(r.exit_status, EXIT_STATUS_OK) << r.err;
        // rfind with position 0 can match only at the start, so this asks whether the output
        // begins with the report. What follows the report is left open.
        EXPECT_EQ(r.out.rfind(selection_report(c.selection), 0), 0U) << r.out;
        const std::string obs = read_file("log.obs");
        for (const std::string& line : c.header_has) {
            EXPECT_NE(obs.find(line), std::string::npos) << line << "\n" << obs;
        }
    }
}

// The trailing members can be left out in the table: last_sec then stays 1.0, the second epoch of
// the log.
struct HeaderCase {
    Names options;
    std::vector<std::string> lines;  // the header lines from line 3 to ANTENNA: DELTA H/E/N
    std::string interval_line;       // empty: no INTERVAL line
    double last_sec = 1.0;           // TIME OF LAST OBS: 00:00:01, or 00:00:00 with interval 30
};

TEST_F(RunOptionsTest, HeaderLinesOfTheOptions) {
    // The lines of a run without options. A case reuses these names for the fields it leaves
    // alone, so the lines that differ from the first case are those its options change.
    const std::string comment = hline("Test version 0.1", "COMMENT");
    const std::string marker = hline("", "MARKER NAME");
    const std::string number = hline("", "MARKER NUMBER");
    const std::string type = hline("", "MARKER TYPE");
    const std::string agency = hline("Veltrox Corp.", "OBSERVER / AGENCY");
    const std::string rec = hline("", "REC # / TYPE / VERS");
    const std::string ant = hline("", "ANT # / TYPE");
    const std::string pos =
        hline(" -2148744.4321  4426641.1234  4044655.5678", "APPROX POSITION XYZ");
    const std::string delta =
        hline("        0.0000        0.0000        0.0000", "ANTENNA: DELTA H/E/N");
    // Giving only -agency or only -observer drops the default Veltrox Corp. and leaves the other
    // part blank. The observer takes columns 1 to 20, so a name of 20 letters runs straight into
    // the agency. Comments from the options follow the program's own comment in the order given.
    // The parts of -receiver and -antenna may be empty, so // and / give the same blank lines as
    // no option.
    const std::vector<HeaderCase> cases = {
        {{}, {comment, marker, number, type, agency, rec, ant, pos, delta}, ""},
        {{"-marker", std::string(60, 'M'), "-marker_number", "10202M001", "-marker_type",
          "GEODETIC"},
         {comment, hline(std::string(60, 'M'), "MARKER NAME"), hline("10202M001", "MARKER NUMBER"),
          hline("GEODETIC", "MARKER TYPE"), agency, rec, ant, pos, delta},
         ""},
        {{"-observer", "A. Observer"},
         {comment, marker, number, type, hline("A. Observer", "OBSERVER / AGENCY"), rec, ant, pos,
          delta},
         ""},
        {{"-agency", std::string(40, 'A')},
         {comment, marker, number, type,
          hline(std::string(20, ' ') + std::string(40, 'A'), "OBSERVER / AGENCY"), rec, ant, pos,
          delta},
         ""},
        {{"-agency", "Survey Office", "-observer", std::string(20, 'O')},
         {comment, marker, number, type,
          hline(std::string(20, 'O') + "Survey Office", "OBSERVER / AGENCY"), rec, ant, pos, delta},
         ""},
        {{"-receiver", "5012345/VELTROX VX-1/2.1.0", "-antenna", "12345/TRM57971.00     NONE"},
         {comment, marker, number, type, agency,
          hline("5012345             VELTROX VX-1        2.1.0", "REC # / TYPE / VERS"),
          hline("12345               TRM57971.00     NONE", "ANT # / TYPE"), pos, delta},
         ""},
        {{"-receiver", "//", "-antenna", "/"},
         {comment, marker, number, type, agency, rec, ant, pos, delta},
         ""},
        {{"-antenna_delta", "1.5/0/-0.25", "-position", "2000000.5/-5000000/-1700000.125"},
         {comment, marker, number, type, agency, rec, ant,
          hline("  2000000.5000 -5000000.0000 -1700000.1250", "APPROX POSITION XYZ"),
          hline("        1.5000        0.0000       -0.2500", "ANTENNA: DELTA H/E/N")},
         ""},
        {{"-comment", "first", "-comment", std::string(60, 'c'), "-comment", "third"},
         {comment, hline("first", "COMMENT"), hline(std::string(60, 'c'), "COMMENT"),
          hline("third", "COMMENT"), marker, number, type, agency, rec, ant, pos, delta},
         ""},
        {{"-interval", "30"},
         {comment, marker, number, type, agency, rec, ant, pos, delta},
         hline("    30.000", "INTERVAL"),
         0.0},
        // Below the log's measurement period of 1 s: the file's epochs come at the log's rate.
        {{"-interval", "0.1"},
         {comment, marker, number, type, agency, rec, ant, pos, delta},
         hline("     1.000", "INTERVAL")},
        // No epoch lies on this interval: the times are those of the log.
        {{"-interval", "999999.999"},
         {comment, marker, number, type, agency, rec, ant, pos, delta},
         hline("999999.999", "INTERVAL")},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        // G limits the run to GPS, whose types fit on one line. The fixed count and the running
        // index below rely on a single SYS / # / OBS TYPES line.
        Names args{"log.dat", "G"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome r = run(args);
        ASSERT_EQ(r.exit_status, EXIT_STATUS_OK) << r.err;
        const std::vector<std::string> lines = header_lines(read_file("log.obs"));
        // The 6 are the lines each case has besides c.lines: two before them, then the observation
        // types, the first and last times and END OF HEADER.
        ASSERT_GE(lines.size(), c.lines.size() + 6);
        // Only the program and agency fields, 20 columns each, are compared. The rest of this line
        // is left unchecked here.
        EXPECT_EQ(lines[1].substr(0, 40), "convert_veltrox_raw Veltrox Corp.       ");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 2 + c.lines.size()),
                  c.lines);
        // Then the observation types, INTERVAL when asked for, and the times.
        std::size_t at = 2 + c.lines.size();
        EXPECT_EQ(lines[at++].substr(60), "SYS / # / OBS TYPES ");
        if (!c.interval_line.empty()) {
            EXPECT_EQ(lines[at++], c.interval_line);
        }
        EXPECT_EQ(lines[at++], hline("  2026     1     8     0     0    0.0000000     GPS",
                                     "TIME OF FIRST OBS"));
        // The text is 30 characters of date, 13 of seconds and 8 for the time system, 51 in all,
        // and fits with its terminator. For 1.0 the seconds print as 1.0000000 with four blanks
        // before it.
        char last[64];
        std::snprintf(last, sizeof last, "  2026     1     8     0     0%13.7f     GPS",
                      c.last_sec);
        EXPECT_EQ(lines[at++], hline(last, "TIME OF LAST OBS"));
        EXPECT_EQ(lines[at++], hline("", "END OF HEADER"));
        // END OF HEADER must also be the last line reached, so an extra line anywhere in the
        // header shows up even if the lines compared so far were right.
        EXPECT_EQ(lines.size(), at);
        for (const std::string& l : lines) {
            // RINEX header lines are 80 columns wide: 60 of content and 20 of label. A value that
            // overran its field would push the label out of place.
            EXPECT_EQ(l.size(), 80U) << l;
        }
    }
}

// Both header writes of a run have the same lines: the comment and INTERVAL lines and every
// given field are known before the log is read, so the final header replaces the provisional
// one byte for byte in length.
TEST_F(RunOptionsTest, ProvisionalAndFinalHeadersHaveTheSameLines) {
    // This test calls the units directly instead of going through run(), so it has to put them
    // into their starting state itself before it gives them options.
    reset_all_units();
    ASSERT_EQ(Opt_take_comment("one"), 1);
    ASSERT_EQ(Opt_take_comment("two"), 1);
    ASSERT_EQ(Opt_take_interval("30"), 1);
    ASSERT_EQ(Opt_take_marker("SITE"), 1);
    ASSERT_EQ(Opt_take_antenna_delta("1.5/0/0"), 1);
    ASSERT_EQ(Opt_take_start("2026-01-08T00:00:00"), 1);
    // The options are taken before the file is opened, and the constellation and frequency mode
    // are set before the header is written, because the header is made from them. No log record is
    // read, so the file holds nothing but the provisional header.
    ASSERT_EQ(RINXE_init("log.dat"), 1);
    RINEX_set_output_measurement(GNSS_TYPE_GPS);
    Obs_init(FREQ_MODE_L1_ONLY);
    RINEX_put_obs_header();
    // The file is closed before it is read back, so that buffered output has reached it.
    ASSERT_EQ(RINXE_close(), 1);
    // Read now, because the full run below writes to the same log.obs.
    const std::vector<std::string> provisional = header_lines(read_file("log.obs"));

    // The same run with a log: the final header after the records.
    const Outcome r =
        run({"log.dat", "G", "-comment", "one", "-comment", "two", "-interval", "30", "-marker",
             "SITE", "-antenna_delta", "1.5/0/0", "-start", "2026-01-08T00:00:00"});
    ASSERT_EQ(r.exit_status, EXIT_STATUS_OK) << r.err;
    const std::string obs = read_file("log.obs");
    const std::vector<std::string> final_lines = header_lines(obs);
    // The loop indexes both vectors with one counter, so a difference in length has to stop the
    // test first.
    ASSERT_EQ(final_lines.size(), provisional.size());
    for (std::size_t i = 0; i < provisional.size(); ++i) {
        // Only the labels, from column 61 on, are compared. The contents may differ, since the
        // times of observation are known only once the log has been read.
        EXPECT_EQ(final_lines[i].substr(60), provisional[i].substr(60)) << i;
    }
    // 1 Hz epochs at 00:00:00 and 00:00:01: only the first lies on the interval of 30 s.
    EXPECT_EQ(obs.substr(81 * final_lines.size()),
              "> 2026  1  8  0  0  0.0000000  0  1      "
              "               \n"
              "G 7  21000000.500   110000000.250"
              "       -1200.500          45.000  \n");
}

TEST_F(RunOptionsTest, OutputFolderGetsBothFilesNamedFromTheLogsFileName) {
    fs::create_directories("logs/day1");
    fs::create_directory("out");
    write_log("logs/day1/site.dat");
    // The reference is the same log converted without -out_dir. Its two files are removed at once,
    // since they would otherwise appear in the listings of logs/day1 below.
    const std::string plain = [] {
        run({"logs/day1/site.dat", "G"});
        const std::string obs = read_file("logs/day1/site.obs");
        fs::remove("logs/day1/site.obs");
        fs::remove("logs/day1/site.nav");
        return obs;
    }();
    struct FolderCase {
        std::string out_dir;
        std::string obs;
        std::string nav;
    };
    // The folder is given plain, with a trailing slash, as an absolute path and as the folder of
    // the log itself. The log's own path, logs/day1, must not be repeated under the output folder:
    // only site is kept of it.
    for (const FolderCase& c : std::vector<FolderCase>{
             {"out", "out/site.obs", "out/site.nav"},
             {"out/", "out/site.obs", "out/site.nav"},
             {dir_.path() + "/out", "out/site.obs", "out/site.nav"},
             {"logs/day1", "logs/day1/site.obs", "logs/day1/site.nav"},
         }) {
        SCOPED_TRACE(c.out_dir);
        const Outcome r = run({"logs/day1/site.dat", "G", "-out_dir", c.out_dir});
        ASSERT_EQ(r.exit_status, EXIT_STATUS_OK) << r.out;
        // The content must not depend on where the file is put, so it is compared whole with the
        // reference.
        EXPECT_EQ(read_file(c.obs), plain);
        EXPECT_TRUE(file_exists(c.nav));
        fs::remove(c.obs);
        fs::remove(c.nav);
        // With the two expected files removed, both folders must be back to their earlier state.
        // This catches a copy written beside the log as well as a stray file in the output folder.
        EXPECT_TRUE(list_dir("out").empty());
        EXPECT_EQ(list_dir("logs/day1"), Names{"site.dat"});
    }
    // A log name of fewer than three characters, by the same rule.
    write_log("logs/ab");
    // ab has no extension to replace, so .obs and .nav are appended to the whole name, where
    // site.dat became site.obs.
    ASSERT_EQ(run({"logs/ab", "-out_dir", "out"}).exit_status, EXIT_STATUS_OK);
    EXPECT_EQ(list_dir("out"), (Names{"ab.nav", "ab.obs"}));
}

// The output names are still checked against the log: in the folder the log lies in, or in a
// link to it, a log named *.obs would be its own output.
TEST_F(RunOptionsTest, OutputFolderNeverOverwritesTheLog) {
    fs::create_directory("logs");
    fs::create_directory("out");
    write_log("logs/run.obs");
    const std::string log = read_file("logs/run.obs");
    // Through the link the output is called link_to_logs/run.obs, which differs as text from
    // logs/run.obs but is the same file. Comparing the names alone would miss it.
    fs::create_directory_symlink("logs", "link_to_logs");
    for (const std::string& out_dir : {std::string("logs"), std::string("link_to_logs")}) {
        SCOPED_TRACE(out_dir);
        const Outcome r = run({"logs/run.obs", "-out_dir", out_dir});
        // Unlike a refused option value, this conflict ends with the failure status and is
        // reported on standard output.
        EXPECT_EQ(r.exit_status, EXIT_STATUS_FAILURE);
        EXPECT_EQ(r.out, "Output file " + out_dir + "/run.obs would overwrite the raw file\n");
        // The listing also shows that no run.nav is left beside the log, although that name would
        // not have been in conflict.
        EXPECT_EQ(list_dir("logs"), Names{"run.obs"});
        EXPECT_EQ(read_file("logs/run.obs"), log);
    }
    // Elsewhere the same log name is no conflict.
    ASSERT_EQ(run({"logs/run.obs", "-out_dir", "out"}).exit_status, EXIT_STATUS_OK);
    EXPECT_EQ(list_dir("out"), (Names{"run.nav", "run.obs"}));
    EXPECT_EQ(read_file("logs/run.obs"), log);
}

// Removes blanks only; tabs and carriage returns stay. The test for an empty string comes first
// because back() must not be called on one, as happens with a line made of blanks.
std::string rstrip(std::string s) {
    while (!s.empty() && s.back() == ' ') {
        s.pop_back();
    }
    return s;
}

// The fenced code blocks of a Markdown text, each line without its trailing blanks.
std::vector<std::vector<std::string>> code_blocks(const std::string& markdown) {
    std::vector<std::vector<std::string>> blocks;
    bool inside = false;
    std::istringstream in(markdown);
    for (std::string line; std::getline(in, line);) {
        // A line that starts with three backquotes opens or closes a block, whatever follows them,
        // so a language name is ignored. The fence itself is not stored, and an indented fence is
        // not recognised.
        if (line.rfind("```", 0) == 0) {
            inside = !inside;
            if (inside) {
                // The block is added when its fence opens, so one with no lines is returned as an
                // empty vector. Callers have to check for that before they look at the first line.
                blocks.emplace_back();
            }
        } else if (inside) {
            blocks.back().push_back(rstrip(line));
        }
    }
    return blocks;
}

// The example of README.md and docs/USAGE.md: its command line, and its header excerpt as the
// program writes it for the bundled example log.
TEST_F(RunOptionsTest, DocumentedExampleIsTheProgramsOutput) {
    // The documented command names site.dat, while the test runs the bundled log with the same
    // options. The quotes are for a shell, because the antenna type contains blanks; the argument
    // passed below has none.
    const std::string command =
        "convert_veltrox_raw site.dat -interval 30 -marker SITE -antenna \"12345/TRM57971.00     "
        "NONE\" -antenna_delta 1.5/0/0";
    // The log is copied into the work folder so that example.obs is written there and not into the
    // source tree.
    fs::copy_file(std::string(VTX_SOURCE_DIR) + "/examples/example.dat", "example.dat");
    const Outcome r = run({"example.dat", "-interval", "30", "-marker", "SITE", "-antenna",
                           "12345/TRM57971.00     NONE", "-antenna_delta", "1.5/0/0"});
    ASSERT_EQ(r.exit_status, EXIT_STATUS_OK) << r.err;
    std::vector<std::string> obs;
    std::istringstream in(read_file("example.obs"));
    for (std::string line; std::getline(in, line);) {
        obs.push_back(rstrip(line));
    }
    for (const char* doc : {"README.md", "docs/USAGE.md"}) {
        SCOPED_TRACE(doc);
        bool has_command = false;
        bool has_excerpt = false;
        for (const auto& block : code_blocks(read_file(std::string(VTX_SOURCE_DIR) + "/" + doc))) {
            // The command counts only if it is the single line of its block and matches exactly,
            // so changing the example in the documents means changing it here too.
            has_command = has_command || (block.size() == 1 && block[0] == command);
            // The excerpt is recognised by its content: a first line with COMMENT and a second
            // that starts with the marker name. The size checks come before the indexing they
            // protect.
            if (block.empty() || block[0].find("COMMENT") == std::string::npos ||
                block.size() < 2 || block[1].rfind("SITE ", 0) != 0) {
                continue;
            }
            has_excerpt = true;
            // The excerpt has to be an ordered selection of the output lines. The position only
            // moves forward, so lines in the wrong order fail, while output lines the document
            // leaves out are passed over. The ... lines merely show such a gap and are not looked
            // up.
            std::size_t at = 0;
            for (const std::string& line : block) {
                if (line == "...") {
                    continue;
                }
                while (at < obs.size() && obs[at] != line) {
                    ++at;
                }
                ASSERT_LT(at, obs.size()) << "not in the output: " << line;
                // Steps past the matched line, so that a line shown twice in the excerpt must also
                // occur twice in the output.
                ++at;
            }
        }
        // Checked for each document in turn. Without these two checks a document that had lost its
        // example would pass, because the comparison above would never run.
        EXPECT_TRUE(has_command);
        EXPECT_TRUE(has_excerpt);
    }
}

}  // namespace
}  // namespace vtx_test
