// libFuzzer target: one whole conversion per input, in-process.
//
// Input layout: byte 0 chooses the constellation letters and "-dual_freq", byte 1 the mode and
// the other options (-all_signals, -summary, -plot, a window, an interval, the header fields,
// -out_dir), byte 2 the RINEX version and -out_name, the rest is the raw log. The log is written to
// a private directory (under /dev/shm when it exists), the converter runs on it as
// convert_veltrox_raw would, and then both output files are checked against the structural rules of
// the RINEX files (tests/support/invariants.h): the full rules where the command line leaves the
// header's texts and the line layout as in the default and dual-frequency modes, the rules of every
// mode otherwise, and in every run no "nan" or "inf" and no date that does not exist. Any broken
// rule aborts, so libFuzzer keeps the input. Standard output, where the converter reports every
// frame, goes to /dev/null.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "invariants.h"
#include "main.h"
#include "run_support.h"

namespace {

std::string Work_dir;
std::string Log_path;
std::string Obs_path;
std::string Nav_path;
std::string Plot_path;

// A fixed creation stamp keeps runs reproducible.
constexpr const char* CREATION_EPOCH = "1767225600";

struct CommandLine {
    std::vector<std::string> args;  // after the program name, the log first
    bool full_checks = true;        // the header's texts and the lines as the full rules know them
    bool plot = false;              // a picture is drawn into the work directory
    bool rinex_302 = true;          // the navigation file's records as the full rules know them
    std::string obs_path;           // where the outputs are
    std::string nav_path;
};

// Bits 0-4 add the letters G, J, S, R, C; bit 5 adds "-dual_freq"; bit 6 writes the letters in
// lower case; bit 7 adds "A". No letter at all selects every constellation.
CommandLine command_line(std::uint8_t choice) {
    static constexpr char LETTERS[5] = {'G', 'J', 'S', 'R', 'C'};
    CommandLine cl;
    cl.args.push_back(Log_path);
    for (int b = 0; b < 5; ++b) {
        if ((choice & (1U << b)) != 0U) {
            const char c =
                (choice & 0x40U) != 0U ? static_cast<char>(LETTERS[b] + ('a' - 'A')) : LETTERS[b];
            cl.args.emplace_back(1, c);
        }
    }
    if ((choice & 0x20U) != 0U) {
        cl.args.emplace_back("-dual_freq");
    }
    if ((choice & 0x80U) != 0U) {
        cl.args.emplace_back("A");
    }
    return cl;
}

// Byte 1: bit 0 "-all_signals"; bit 1 "-summary"; bit 2 "-plot"; bit 3 a window (-start and
// -end) and bit 4 an interval, both around the seeds' epochs; bit 5 every header field option;
// bit 6 "-out_dir" (the log's own folder); bit 7 a window after every epoch of the seeds.
// Byte 2: bits 0-1 "-rinex" 3.05 (1), 4.00 (2) or 3.02 named (3); bit 2 "-out_name" (files
// named.obs and named.nav in the work directory).
void add_version_and_name(CommandLine& cl, std::uint8_t more) {
    static constexpr const char* VERSIONS[4] = {nullptr, "3.05", "4.00", "3.02"};
    const unsigned v = more & 0x03U;
    if (VERSIONS[v] != nullptr) {
        cl.args.insert(cl.args.end(), {"-rinex", VERSIONS[v]});
    }
    if (v == 1 || v == 2) {
        cl.full_checks = false;
        cl.rinex_302 = false;
    }
    cl.obs_path = Obs_path;
    cl.nav_path = Nav_path;
    if ((more & 0x04U) != 0U) {
        cl.args.insert(cl.args.end(), {"-out_name", Work_dir + "/named"});
        cl.obs_path = Work_dir + "/named.obs";
        cl.nav_path = Work_dir + "/named.nav";
    }
}

void add_options(CommandLine& cl, std::uint8_t options) {
    if ((options & 0x01U) != 0U) {
        cl.args.emplace_back("-all_signals");
        cl.full_checks = false;
    }
    if ((options & 0x02U) != 0U) {
        cl.args.emplace_back("-summary");
    }
    if ((options & 0x04U) != 0U) {
        cl.args.insert(cl.args.end(), {"-plot", Plot_path});
        cl.plot = true;
    }
    if ((options & 0x08U) != 0U) {
        cl.args.insert(cl.args.end(),
                       {"-start", "2026-01-05T00:00:00", "-end", "2026-01-08T00:00:00.5"});
    }
    if ((options & 0x10U) != 0U) {
        cl.args.insert(cl.args.end(), {"-interval", "2"});
        cl.full_checks = false;  // an INTERVAL line in the header
    }
    if ((options & 0x20U) != 0U) {
        cl.args.insert(cl.args.end(), {"-marker",     "FUZZ",         "-marker_number",
                                       "0001",        "-marker_type", "GEODETIC",
                                       "-observer",   "fuzz",         "-agency",
                                       "none",        "-receiver",    "1/VTX/2",
                                       "-antenna",    "3/ANT",        "-antenna_delta",
                                       "0.1/0/-0.25", "-position",    "4000000.5/-100000/4900000",
                                       "-comment",    "fuzzed"});
        cl.full_checks = false;
    }
    if ((options & 0x40U) != 0U) {
        cl.args.insert(cl.args.end(), {"-out_dir", Work_dir});
    }
    if ((options & 0x80U) != 0U) {
        cl.args.insert(cl.args.end(),
                       {"-start", "2030-01-01T00:00:00", "-end", "2030-01-02T00:00:00"});
    }
}

std::string read_whole(const std::string& path, bool& exists) {
    std::ifstream in(path, std::ios::binary);
    exists = static_cast<bool>(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

[[noreturn]] void fail(const std::string& what, const CommandLine& cl) {
    std::string args;
    for (const std::string& a : cl.args) {
        args += " " + a;
    }
    std::fprintf(stderr, "\n*** invariant broken: %s\n*** command line:%s\n", what.c_str(),
                 args.c_str());
    std::fflush(stderr);
    std::abort();
}

// Names in the work directory other than the log and its two outputs: temporary files left
// behind.
std::vector<std::string> stray_files() {
    std::vector<std::string> stray;
    DIR* d = opendir(Work_dir.c_str());
    if (d == nullptr) {
        return stray;
    }
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && name != "log.dat" && name != "log.obs" &&
            name != "log.nav" && name != "plot.svg" && name != "named.obs" && name != "named.nav") {
            stray.push_back(name);
        }
    }
    closedir(d);
    return stray;
}

void remove_work_dir() {
    for (const std::string& name : stray_files()) {
        std::remove((Work_dir + "/" + name).c_str());
    }
    std::remove(Log_path.c_str());
    std::remove(Obs_path.c_str());
    std::remove(Nav_path.c_str());
    std::remove(Plot_path.c_str());
    std::remove((Work_dir + "/named.obs").c_str());
    std::remove((Work_dir + "/named.nav").c_str());
    rmdir(Work_dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::perror("/dev/null");
        std::abort();
    }
    setenv("SOURCE_DATE_EPOCH", CREATION_EPOCH, 1);
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/vtx_fuzz_XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
        std::perror(tmpl.c_str());
        std::abort();
    }
    Work_dir = tmpl;
    Log_path = Work_dir + "/log.dat";
    Obs_path = Work_dir + "/log.obs";
    Nav_path = Work_dir + "/log.nav";
    Plot_path = Work_dir + "/plot.svg";
    std::atexit(remove_work_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t choice = size > 0 ? data[0] : 0;
    const std::uint8_t options = size > 1 ? data[1] : 0;
    const std::uint8_t more = size > 2 ? data[2] : 0;
    const std::size_t head = size < 3 ? size : 3;
    const std::uint8_t* log = data + head;
    const std::size_t log_size = size - head;
    {
        std::FILE* f = std::fopen(Log_path.c_str(), "wb");
        if (f == nullptr || std::fwrite(log, 1, log_size, f) != log_size || std::fclose(f) != 0) {
            std::perror(Log_path.c_str());
            std::abort();
        }
    }
    CommandLine cl = command_line(choice);
    add_options(cl, options);
    add_version_and_name(cl, more);
    std::vector<std::string> storage{"convert_veltrox_raw"};
    storage.insert(storage.end(), cl.args.begin(), cl.args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);

    vtx_test::reset_all_units();
    const int status = Main_run(static_cast<int>(storage.size()), argv.data());
    std::fflush(stdout);
    // A log without a frame start (no A0 A1) is no log of the receiver: refused with status 1.
    const std::uint8_t sync[2] = {0xA0, 0xA1};
    if (std::search(log, log + log_size, sync, sync + 2) == log + log_size) {
        if (status != EXIT_STATUS_FAILURE) {
            fail("exit status " + std::to_string(status) + " for a log without a frame", cl);
        }
        std::remove(cl.obs_path.c_str());
        std::remove(cl.nav_path.c_str());
        std::remove(Plot_path.c_str());
        return 0;
    }
    if (status != EXIT_STATUS_OK) {
        fail("exit status " + std::to_string(status) + " after a run on writable files", cl);
    }

    const vtx_test::RunSelection sel = vtx_test::selection_from_args(cl.args);
    bool obs_exists = false;
    bool nav_exists = false;
    const std::string obs = read_whole(cl.obs_path, obs_exists);
    const std::string nav = read_whole(cl.nav_path, nav_exists);
    if (!obs_exists || !nav_exists) {
        fail("an output file is missing after a complete run", cl);
    }
    // The rules of every mode hold in every run; the full ones where they know the layout.
    const vtx_test::ObsFileCheck any_check = vtx_test::check_obs_file_any_mode(obs);
    if (!any_check.ok()) {
        fail(any_check.error, cl);
    }
    if (cl.full_checks) {
        const vtx_test::ObsFileCheck obs_check = vtx_test::check_obs_file(obs, sel);
        if (!obs_check.ok()) {
            fail(obs_check.error, cl);
        }
    }
    if (cl.rinex_302) {
        const vtx_test::NavFileCheck nav_check =
            vtx_test::check_nav_file(nav, sel, !cl.full_checks);
        if (!nav_check.ok()) {
            fail(nav_check.error, cl);
        }
    }
    const std::string nav_dates = vtx_test::check_nav_dates_any_version(nav);
    if (!nav_dates.empty()) {
        fail(nav_dates, cl);
    }
    for (const std::string* text : {&obs, &nav}) {
        for (const char* word : {"nan", "inf", "NAN", "INF"}) {
            if (text->find(word) != std::string::npos) {
                fail(std::string("\"") + word + "\" in the " +
                         (text == &obs ? "observation" : "navigation") + " file",
                     cl);
            }
        }
    }
    const std::vector<std::string> stray = stray_files();
    if (!stray.empty()) {
        fail("file left in the output directory: " + stray.front(), cl);
    }
    std::remove(cl.obs_path.c_str());
    std::remove(cl.nav_path.c_str());
    if (cl.plot) {
        std::remove(Plot_path.c_str());
    }
    return 0;
}
