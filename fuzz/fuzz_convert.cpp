// libFuzzer target: one whole conversion per input, in-process.
//
// Input layout: byte 0 chooses the constellation letters and "-dual_freq", byte 1 the mode and
// the other options (-all_signals, -summary, -plot, a window, an interval, the header fields,
// -out_dir), byte 2 the RINEX version, -out_name and the file forms (-crx, -gz, -split 1h,
// -rinex 2.11, -long_names), the rest is the raw log. The log is written to a private directory
// (under /dev/shm when it exists), the converter runs on it as convert_veltrox_raw would, and then
// the output files are checked against the structural rules of the RINEX files
// (tests/support/invariants.h): the full rules where the command line leaves the header's texts
// and the line layout as in the default and dual-frequency modes, the rules of every mode
// otherwise, and in every run no "nan" or "inf" and no date that does not exist. With a file form
// of byte 2's upper bits every file the run left is checked: gzip files must decompress, compact
// files must restore (tests/support/crx_reader.h), RINEX 2.11 files must read back
// (tests/support/rinex2_reader.h), and no temporary may be left. Any broken rule aborts, so
// libFuzzer keeps the input. Standard output, where the converter reports every frame, goes to
// /dev/null.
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

#include "crx_reader.h"
#include "gzip_reader.h"
#include "invariants.h"
#include "main.h"
#include "rinex2_reader.h"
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
    bool forms = false;             // a file form of byte 2's upper bits: every file is checked
    bool gz = false;                // every output ends in .gz
    bool split = false;             // a pair of files per hour (none for an hour without epochs)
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
// named.obs and named.nav in the work directory); bit 3 "-crx"; bit 4 "-gz"; bit 5 "-split 1h";
// bit 6 "-rinex 2.11" (in place of bits 0-1); bit 7 "-long_names FUZZ00TST" (in place of
// "-out_name").
void add_version_and_name(CommandLine& cl, std::uint8_t more) {
    static constexpr const char* VERSIONS[4] = {nullptr, "3.05", "4.00", "3.02"};
    const unsigned v = more & 0x03U;
    const bool rinex_211 = (more & 0x40U) != 0U;
    if (rinex_211) {
        cl.args.insert(cl.args.end(), {"-rinex", "2.11"});
    } else if (VERSIONS[v] != nullptr) {
        cl.args.insert(cl.args.end(), {"-rinex", VERSIONS[v]});
    }
    if ((more & 0x08U) != 0U) {
        cl.args.emplace_back("-crx");
    }
    if ((more & 0x10U) != 0U) {
        cl.args.emplace_back("-gz");
        cl.gz = true;
    }
    if ((more & 0x20U) != 0U) {
        cl.args.insert(cl.args.end(), {"-split", "1h"});
        cl.split = true;
    }
    if ((more & 0x80U) != 0U) {
        cl.args.insert(cl.args.end(), {"-long_names", "FUZZ00TST"});
    }
    cl.forms = (more & 0xF8U) != 0U;
    if (v == 1 || v == 2) {
        cl.full_checks = false;
        cl.rinex_302 = false;
    }
    cl.obs_path = Obs_path;
    cl.nav_path = Nav_path;
    // -long_names names the files itself: it is refused beside -out_name.
    if ((more & 0x04U) != 0U && (more & 0x80U) == 0U) {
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

bool ends_with(const std::string& s, std::string_view end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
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

// Every name in the work directory but the log and the picture.
std::vector<std::string> output_names() {
    std::vector<std::string> names;
    DIR* d = opendir(Work_dir.c_str());
    if (d == nullptr) {
        return names;
    }
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && name != "log.dat" && name != "plot.svg") {
            names.push_back(name);
        }
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Names in the work directory other than the log, the picture and the two outputs: temporary
// files left behind.
std::vector<std::string> stray_files() {
    std::vector<std::string> stray;
    for (const std::string& name : output_names()) {
        if (name != "log.obs" && name != "log.nav" && name != "named.obs" && name != "named.nav") {
            stray.push_back(name);
        }
    }
    return stray;
}

void remove_outputs() {
    for (const std::string& name : output_names()) {
        std::remove((Work_dir + "/" + name).c_str());
    }
    std::remove(Plot_path.c_str());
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

[[noreturn]] void fail(const std::string& what, const CommandLine& cl);

void check_no_words(const std::string& text, const std::string& file, const CommandLine& cl) {
    for (const char* word : {"nan", "inf", "NAN", "INF"}) {
        if (text.find(word) != std::string::npos) {
            fail(std::string("\"") + word + "\" in " + file, cl);
        }
    }
}

// A run with a file form of byte 2: every file it left, whatever its name, decompressed and
// restored, is a RINEX file of its kind that passes the rules of every mode.
void check_every_output(const CommandLine& cl) {
    int observation_files = 0;
    int navigation_files = 0;
    for (const std::string& name : output_names()) {
        if (name.find(".tmp") != std::string::npos) {
            fail("temporary file left in the output directory: " + name, cl);
        }
        bool exists = false;
        std::string text = read_whole(Work_dir + "/" + name, exists);
        std::string plain_name = name;
        if (cl.gz != ends_with(name, ".gz")) {
            fail(name + (cl.gz ? " is not named .gz" : " is named .gz without -gz"), cl);
        }
        if (cl.gz) {
            bool ok = false;
            text = vtx_test::gunzip(text, &ok);
            if (!ok) {
                fail(name + " is no whole gzip file", cl);
            }
            plain_name.resize(plain_name.size() - 3);
        }
        if (text.size() > 80 && text.compare(60, 20, "CRINEX VERS   / TYPE") == 0) {
            std::string restored;
            std::string error;
            if (!vtx_test::crx_restore(text, &restored, &error)) {
                fail(name + " does not restore: " + error, cl);
            }
            text = restored;
        }
        check_no_words(text, name, cl);
        if (text.size() < 80 || text.compare(60, 20, "RINEX VERSION / TYPE") != 0) {
            fail(name + " does not start with RINEX VERSION / TYPE", cl);
        }
        const bool rinex_2 = text[5] == '2';
        if (text[20] == 'O') {
            ++observation_files;
            if (rinex_2) {
                const std::string path = Work_dir + "/restored.check";
                std::FILE* f = std::fopen(path.c_str(), "wb");
                const bool written = f != nullptr &&
                                     std::fwrite(text.data(), 1, text.size(), f) == text.size() &&
                                     std::fclose(f) == 0;
                rinex2::ObsFile obs;
                std::string error;
                const bool read = written && rinex2::read_obs_file(path, &obs, &error);
                std::remove(path.c_str());
                if (!read) {
                    fail(name + " does not read as RINEX 2.11: " + error, cl);
                }
            } else {
                const vtx_test::ObsFileCheck check = vtx_test::check_obs_file_any_mode(text);
                if (!check.ok()) {
                    fail(name + ": " + check.error, cl);
                }
            }
        } else {
            ++navigation_files;
            const std::string dates = vtx_test::check_nav_dates_any_version(text);
            if (!dates.empty()) {
                fail(name + ": " + dates, cl);
            }
        }
    }
    if (!cl.split && (observation_files != 1 || navigation_files < 1)) {
        fail(std::to_string(observation_files) + " observation and " +
                 std::to_string(navigation_files) + " navigation files after a complete run",
             cl);
    }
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
        remove_outputs();
        return 0;
    }
    if (status != EXIT_STATUS_OK) {
        fail("exit status " + std::to_string(status) + " after a run on writable files", cl);
    }
    if (cl.forms) {
        check_every_output(cl);
        remove_outputs();
        return 0;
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
