// A run a script can trust, tried on the built program as a script would run it: each case's
// exit status, its line on standard error and the files left afterwards, earlier files of the
// output names included; outputs replaced only by a whole run (a failure, SIGINT or SIGTERM
// leaves the earlier files as they were), two runs at once on one log, outputs through links
// and onto devices, standard input as the log, the output folder and name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "log_builder.h"
#include "main.h"
#include "run_support.h"

namespace vtx_test {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

constexpr const char* EARLIER = "earlier file\n";
constexpr const char* PROGRAM_PREFIX = "convert_veltrox_raw: ";

struct Outcome {
    int exit_status = -1;
    std::string out;
    std::string err;
};

// A started program: its standard output and error go to files, standard input from stdin_path
// (or nothing).
struct Started {
    pid_t pid = -1;
    std::string out_path;
    std::string err_path;
};

Started start_program(const Names& args, const std::string& tag,
                      const std::string& stdin_path = "") {
    Started s;
    s.out_path = "../" + tag + ".out";
    s.err_path = "../" + tag + ".err";
    std::vector<std::string> storage{VTX_PROGRAM};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : storage) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    s.pid = fork();
    if (s.pid == 0) {
        const int in = open(stdin_path.empty() ? "/dev/null" : stdin_path.c_str(), O_RDONLY);
        const int out = open(s.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(s.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) {
            _exit(125);
        }
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        _exit(126);
    }
    return s;
}

Outcome wait_program(const Started& s) {
    int status = 0;
    waitpid(s.pid, &status, 0);
    Outcome o;
    o.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = read_file(s.out_path);
    o.err = read_file(s.err_path);
    fs::remove(s.out_path);
    fs::remove(s.err_path);
    return o;
}

Outcome run_tool(const Names& args, const std::string& stdin_path = "") {
    return wait_program(start_program(args, "run", stdin_path));
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Two GPS epochs, a navigation-free log the program converts whole.
LogBuilder small_log() {
    LogBuilder log;
    for (U32 k = 0; k < 2; ++k) {
        log.frame(msg_e5(1, static_cast<U08>(k), 2400, 345600000 + 1000 * k, 1000, 0,
                         {{0, 0, 7, 0, 3, 45, 21000000.5, 110000000.25, -1200.5F, 1, 2, 3, 0}}));
    }
    return log;
}

class WholeRunTest : public testing::Test {
  protected:
    void SetUp() override {
        setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
        fs::create_directory("w");
        fs::current_path("w");
        small_log().write("log.dat");
    }
    void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }
    ScopedWorkDir dir_;
};

// The files of a single run of the log, for comparing.
struct Files {
    std::string obs;
    std::string nav;
};
Files single_run(const std::string& log) {
    fs::create_directory("single");
    const Outcome o = run_tool({log, "-out_dir", "single"});
    EXPECT_EQ(o.exit_status, 0) << o.err;
    Files f{read_file("single/log.obs"), read_file("single/log.nav")};
    fs::remove_all("single");
    return f;
}

struct Case {
    std::string name;
    std::function<void()> prepare;  // beside the log, the earlier log.obs and log.nav
    Names args;
    int exit_status;
    std::string err;    // the line on standard error ("" for none), its start when it ends in '*'
    Names files;        // the folder afterwards
    bool earlier_kept;  // log.obs and log.nav hold the earlier text
};

bool matches(const std::string& got, const std::string& want) {
    if (!want.empty() && want.back() == '*') {
        return got.rfind(want.substr(0, want.size() - 1), 0) == 0 &&
               got.find('\n') == got.size() - 1;
    }
    return got == want;
}

TEST_F(WholeRunTest, RefusalsAndFailuresLeaveEarlierFilesAsTheyWere) {
    const std::string p = PROGRAM_PREFIX;
    const Names three = {"log.dat", "log.nav", "log.obs"};
    const std::vector<Case> cases = {
        {"typing errors in options",
         [] {},
         {"log.dat", "-intervall", "30", "-out-dir", "outx"},
         2,
         p + "unknown option \"-intervall\" (see help)\n",
         three,
         true},
        {"a plot in a folder that does not exist",
         [] {},
         {"log.dat", "-plot", "/no/such/dir/x.svg"},
         2,
         p + "-plot: \"/no/such/dir/x.svg\" is no file name in an existing folder\n",
         three,
         true},
        {"an output folder under a regular file",
         [] {},
         {"log.dat", "-out_dir", "log.dat/sub"},
         2,
         p + "-out_dir: \"log.dat/sub\" is not a folder, nor one that can be created in an "
             "existing folder\n",
         three,
         true},
        {"a text file as the log",
         [] { write_text("text.dat", "root:x:0:0:root:/root\n"); },
         {"text.dat"},
         1,
         "No frame of the receiver protocol found in text.dat\n",
         {"log.dat", "log.nav", "log.obs", "text.dat"},
         true},
        {"an empty log",
         [] { write_text("empty.dat", ""); },
         {"empty.dat"},
         1,
         "No frame of the receiver protocol found in empty.dat\n",
         {"empty.dat", "log.dat", "log.nav", "log.obs"},
         true},
        {"a folder as the log",
         [] { fs::create_directory("dir.dat"); },
         {"dir.dat"},
         1,
         p + "cannot open dir.dat: Is a directory\n",
         {"dir.dat", "log.dat", "log.nav", "log.obs"},
         true},
        {"a missing log",
         [] {},
         {"missing.dat"},
         1,
         p + "cannot open missing.dat: No such file or directory\n",
         three,
         true},
        {"the observation file on a full device",
         [] {
             fs::remove("log.obs");
             fs::create_symlink("/dev/full", "log.obs");
         },
         {"log.dat"},
         1,
         p + "cannot write log.obs: No space left on device\n",
         three,
         false},
        // The failure is reported under the GLONASS file's name, not the navigation file's
        // (written directly to the device under its working name, the file takes its RINEX 2
        // name when it is closed).
        {"RINEX 2.11's GLONASS navigation file on a full device",
         [] { fs::create_symlink("/dev/full", "log.gnav"); },
         {"log.dat", "-rinex", "2.11"},
         1,
         p + "cannot write log.26g: No space left on device\n",
         {"log.26g", "log.dat", "log.nav", "log.obs"},
         true},
        {"a plot that is the observation file",
         [] {},
         {"log.dat", "-plot", "log.obs"},
         1,
         p + "log.obs: the plot would replace another output file of the run\n",
         three,
         true},
        {"--version", [] {}, {"--version"}, 0, "", three, true},
        {"-h", [] {}, {"log.dat", "-h"}, 0, "", three, true},
        {"the files of the log, whole", [] {}, {"log.dat"}, 0, "", three, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text("log.obs", EARLIER);
        write_text("log.nav", EARLIER);
        c.prepare();
        const Outcome o = run_tool(c.args);
        EXPECT_EQ(o.exit_status, c.exit_status) << o.out << o.err;
        EXPECT_TRUE(matches(o.err, c.err)) << o.err;
        EXPECT_EQ(list_dir("."), c.files);
        if (c.earlier_kept) {
            EXPECT_EQ(read_file("log.obs"), EARLIER);
            EXPECT_EQ(read_file("log.nav"), EARLIER);
        }
        for (const std::string& name : list_dir(".")) {
            if (name != "log.dat" && name != "log.obs" && name != "log.nav") {
                fs::remove_all(name);
            }
        }
        fs::remove("log.obs");
        fs::remove("log.nav");
    }
    // The version is the project's.
    const Outcome v = run_tool({"--version"});
    EXPECT_EQ(v.out, std::string("convert_veltrox_raw ") + VTX_TEST_VERSION + "\n");
    // A whole run replaces the earlier files with the conversion.
    const Files single = single_run("log.dat");
    write_text("log.obs", EARLIER);
    EXPECT_EQ(run_tool({"log.dat"}).exit_status, 0);
    EXPECT_EQ(read_file("log.obs"), single.obs);
    EXPECT_EQ(read_file("log.nav"), single.nav);
}

// -all_signals reads the log twice: a pipe is refused before anything is written.
TEST_F(WholeRunTest, AllSignalsOnAPipeIsRefusedFirst) {
    write_text("pipe.obs", EARLIER);
    write_text("pipe.nav", EARLIER);
    ASSERT_EQ(mkfifo("pipe.dat", 0600), 0);
    const int keep_open = open("pipe.dat", O_RDWR);  // so that the program's open does not wait
    const Outcome o = run_tool({"pipe.dat", "-all_signals"});
    close(keep_open);
    EXPECT_EQ(o.exit_status, 1);
    EXPECT_EQ(o.out, "Raw file cannot be read twice for -all_signals\n");
    EXPECT_EQ(read_file("pipe.obs"), EARLIER);
    EXPECT_EQ(read_file("pipe.nav"), EARLIER);
    EXPECT_EQ(list_dir("."), (Names{"log.dat", "pipe.dat", "pipe.nav", "pipe.obs"}));
}

// A signal during a conversion: the program reads a pipe that the test keeps open, so it is
// certainly in the middle of its run (its temporaries exist) when the signal comes.
TEST_F(WholeRunTest, SignalsRemoveTheTemporariesAndKeepTheEarlierFiles) {
    const LogBuilder log = small_log();
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        write_text("pipe.obs", EARLIER);
        write_text("pipe.nav", EARLIER);
        ASSERT_EQ(mkfifo("pipe.dat", 0600), 0);
        const Started s = start_program({"pipe.dat", "-plot", "pipe.svg"}, "signal");
        const int writer = open("pipe.dat", O_WRONLY);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(write(writer, log.data().data(), log.data().size()),
                  static_cast<ssize_t>(log.data().size()));
        // Three temporaries: observation, navigation and plot.
        for (int i = 0; i < 500 && list_dir(".").size() < 7; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(list_dir(".").size(), 7U) << testing::PrintToString(list_dir("."));
        kill(s.pid, sig);
        const Outcome o = wait_program(s);
        close(writer);
        EXPECT_EQ(o.exit_status, sig == SIGINT ? EXIT_STATUS_SIGINT : EXIT_STATUS_SIGTERM);
        EXPECT_EQ(o.err, sig == SIGINT ? "convert_veltrox_raw: interrupted by SIGINT: no output "
                                         "written, earlier files kept\n"
                                       : "convert_veltrox_raw: terminated by SIGTERM: no output "
                                         "written, earlier files kept\n");
        EXPECT_EQ(list_dir("."), (Names{"log.dat", "pipe.dat", "pipe.nav", "pipe.obs"}));
        EXPECT_EQ(read_file("pipe.obs"), EARLIER);
        EXPECT_EQ(read_file("pipe.nav"), EARLIER);
        fs::remove("pipe.dat");
    }
}

// Two conversions of one log at once, into the same names: each writes its own temporaries, so
// both files are whole, equal to those of a single run (the later rename wins).
TEST_F(WholeRunTest, TwoRunsAtOnceEachLeaveWholeFiles) {
    fs::copy_file(std::string(VTX_SOURCE_DIR) + "/examples/example.dat", "ex.dat");
    fs::create_directory("single");
    ASSERT_EQ(run_tool({"ex.dat", "-out_dir", "single"}).exit_status, 0);
    const std::string obs = read_file("single/ex.obs");
    const std::string nav = read_file("single/ex.nav");
    fs::remove_all("single");
    for (int round = 0; round < 3; ++round) {
        const Started a = start_program({"ex.dat"}, "a");
        const Started b = start_program({"ex.dat"}, "b");
        EXPECT_EQ(wait_program(a).exit_status, 0);
        EXPECT_EQ(wait_program(b).exit_status, 0);
        EXPECT_EQ(read_file("ex.obs"), obs);
        EXPECT_EQ(read_file("ex.nav"), nav);
        EXPECT_EQ(list_dir("."), (Names{"ex.dat", "ex.nav", "ex.obs", "log.dat"}));
    }
}

// A final name that is a link is followed: the target is replaced and the link stays; a final
// name that is a device is written as it is.
TEST_F(WholeRunTest, LinksAreFollowedAndDevicesWrittenDirectly) {
    const Files single = single_run("log.dat");
    fs::create_directory("target");
    write_text("target/real.obs", EARLIER);
    fs::create_symlink("target/real.obs", "log.obs");
    fs::create_symlink("/dev/null", "log.nav");
    const Outcome o = run_tool({"log.dat"});
    EXPECT_EQ(o.exit_status, 0) << o.err;
    EXPECT_TRUE(fs::is_symlink("log.obs"));
    EXPECT_TRUE(fs::is_symlink("log.nav"));
    EXPECT_EQ(read_file("target/real.obs"), single.obs);
    EXPECT_EQ(list_dir("target"), Names{"real.obs"});
    EXPECT_EQ(list_dir("."), (Names{"log.dat", "log.nav", "log.obs", "target"}));
}

// Standard input as the log, and the output folder and name of the command line.
TEST_F(WholeRunTest, StandardInputOutputFolderAndName) {
    const Files single = single_run("log.dat");
    Outcome o = run_tool({"-"}, "log.dat");
    EXPECT_EQ(o.exit_status, 0) << o.err;
    EXPECT_EQ(read_file("stdin.obs"), single.obs);
    EXPECT_EQ(read_file("stdin.nav"), single.nav);

    o = run_tool({"-", "-out_dir", "day1", "-out_name", "rover"}, "log.dat");
    EXPECT_EQ(o.exit_status, 0) << o.err;
    EXPECT_EQ(list_dir("day1"), (Names{"rover.nav", "rover.obs"}));
    EXPECT_EQ(read_file("day1/rover.obs"), single.obs);

    o = run_tool({"log.dat", "-out_name", "site"});
    EXPECT_EQ(o.exit_status, 0) << o.err;
    EXPECT_EQ(read_file("site.obs"), single.obs);

    // A folder created for a run that then fails goes again.
    o = run_tool({"missing.dat", "-out_dir", "new"});
    EXPECT_EQ(o.exit_status, 1);
    EXPECT_FALSE(fs::exists("new"));
    write_text("text.dat", "no frame\n");
    o = run_tool({"text.dat", "-out_dir", "new"});
    EXPECT_EQ(o.exit_status, 1);
    EXPECT_FALSE(fs::exists("new"));
}

}  // namespace
}  // namespace vtx_test
