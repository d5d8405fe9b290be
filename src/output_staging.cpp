// The temporaries of a run's outputs and their renaming; the signal handler that removes them.
#include "output_staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "stop_signals_held.h"

namespace {

constexpr const char* PROGRAM_NAME = "convert_veltrox_raw";
// A temporary is the final name with this and six characters the system picks: a script's
// pattern such as *.obs never takes it for a finished file.
constexpr const char* TEMP_SUFFIX = ".tmpXXXXXX";
constexpr const char* RENAME_WHAT = "cannot rename its temporary file to";
constexpr const char* INTERRUPT_TEXT =
    "convert_veltrox_raw: interrupted by SIGINT: no output written, earlier files kept\n";
constexpr const char* TERMINATE_TEXT =
    "convert_veltrox_raw: terminated by SIGTERM: no output written, earlier files kept\n";
constexpr int SIGNAL_EXIT_BASE = 128;
// Links followed at most, the system's own limit for a path.
constexpr int MAX_LINKS = 40;
// The outputs of a run: observation, navigation and plot files, with -split a pair per period
// (a week split by 15 minutes stages 1344 files). The entries come in blocks allocated when
// needed and kept until the program ends: the signal handler reads them, and may neither free
// nor find freed memory.
constexpr std::size_t STAGED_PER_BLOCK = 64;
constexpr std::size_t MAX_STAGED_BLOCKS = 1024;
constexpr std::size_t MAX_STAGED = STAGED_PER_BLOCK * MAX_STAGED_BLOCKS;

// Every entry is complete before the count takes it in (with the signals held), and the handler
// calls nothing but unlink, rmdir, write and _exit.
struct Staged {
    std::string temp;
    std::string final_name;
    // Removed again before the end of the run (a period of -split without a written epoch).
    volatile std::sig_atomic_t dropped;
};
using StagedBlock = std::array<Staged, STAGED_PER_BLOCK>;
std::array<std::unique_ptr<StagedBlock>, MAX_STAGED_BLOCKS> Blocks;
volatile std::sig_atomic_t Staged_count = 0;

Staged& entry(std::sig_atomic_t i) {
    const auto n = static_cast<std::size_t>(i);
    return (*Blocks[n / STAGED_PER_BLOCK])[n % STAGED_PER_BLOCK];
}

std::array<char, PATH_MAX> Created_folder;
volatile std::sig_atomic_t Has_created_folder = 0;

struct sigaction Old_int {};
struct sigaction Old_term {};
bool Catching = false;
// Outputs are staged during a run of the program; the writers' units alone (tests) write their
// files directly.
bool Staging = false;

bool copy_path(const std::string& s, std::array<char, PATH_MAX>& out) {
    if (s.size() >= out.size()) {
        return false;
    }
    std::memcpy(out.data(), s.c_str(), s.size() + 1);
    return true;
}

void remove_staged() {
    for (std::sig_atomic_t i = 0; i < Staged_count; ++i) {
        const Staged& s = entry(i);
        if (s.dropped == 0) {
            unlink(s.temp.c_str());
        }
    }
    Staged_count = 0;
    if (Has_created_folder != 0) {
        rmdir(Created_folder.data());
        Has_created_folder = 0;
    }
}

extern "C" void on_signal(int sig) {
    remove_staged();
    const char* text = sig == SIGINT ? INTERRUPT_TEXT : TERMINATE_TEXT;
    const ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
    static_cast<void>(written);
    _exit(SIGNAL_EXIT_BASE + sig);
}

// Holds SIGINT and SIGTERM back while the list of temporaries changes.
using SignalsHeld = StopSignalsHeld;

mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

std::string Stage_resolve_link(const std::string& final_name) {
    std::filesystem::path p = final_name;
    std::error_code ec;
    for (int i = 0; i < MAX_LINKS && std::filesystem::is_symlink(p, ec); ++i) {
        const std::filesystem::path target = std::filesystem::read_symlink(p, ec);
        if (ec) {
            break;
        }
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p.string();
}

void Stage_begin_run() {
    Staging = true;
}

S16 Stage_output(const std::string& final_name, std::string* write_name_p) {
    if (!Staging) {
        *write_name_p = final_name;
        return 1;
    }
    const std::string target = Stage_resolve_link(final_name);
    struct stat st {};
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe takes the bytes as they come (and cannot be renamed over); a
        // folder in the way fails when it is opened.
        *write_name_p = final_name;
        return 1;
    }
    const auto n = static_cast<std::size_t>(Staged_count);
    if (n == MAX_STAGED) {
        errno = EMFILE;
        return 0;
    }
    std::string temp = target + TEMP_SUFFIX;
    if (temp.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return 0;
    }
    const SignalsHeld held;
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        return 0;
    }
    // The finished file gets the permissions a replaced file had, or those of a new file.
    const mode_t mode = exists ? static_cast<mode_t>(st.st_mode & 07777) : new_file_mode();
    static_cast<void>(fchmod(fd, mode));
    close(fd);
    std::unique_ptr<StagedBlock>& block = Blocks[n / STAGED_PER_BLOCK];
    if (block == nullptr) {
        block = std::make_unique<StagedBlock>();
    }
    Staged& s = (*block)[n % STAGED_PER_BLOCK];
    s.temp = std::move(temp);
    s.final_name = target;
    s.dropped = 0;
    Staged_count = Staged_count + 1;
    *write_name_p = s.temp;
    return 1;
}

S16 Stage_drop(const std::string& write_name) {
    const SignalsHeld held;
    for (std::sig_atomic_t i = 0; i < Staged_count; ++i) {
        Staged& s = entry(i);
        if (s.dropped == 0 && s.temp == write_name) {
            unlink(s.temp.c_str());
            s.dropped = 1;
            return 1;
        }
    }
    return 0;
}

S16 Stage_set_final_name(const std::string& final_name, const std::string& new_final_name) {
    const std::string target = Stage_resolve_link(final_name);
    const SignalsHeld held;
    for (std::sig_atomic_t i = 0; i < Staged_count; ++i) {
        Staged& s = entry(i);
        if (s.dropped == 0 && target == s.final_name) {
            if (new_final_name.size() >= PATH_MAX) {
                return 0;
            }
            s.final_name = new_final_name;
            return 1;
        }
    }
    return 0;
}

void Stage_note_created_folder(const std::string& path) {
    const SignalsHeld held;
    if (copy_path(path, Created_folder)) {
        Has_created_folder = 1;
    }
}

S16 Stage_commit() {
    const SignalsHeld held;
    S16 ok = 1;
    for (std::sig_atomic_t i = 0; i < Staged_count; ++i) {
        const Staged& s = entry(i);
        if (s.dropped != 0) {
            continue;
        }
        if (ok != 0 && std::rename(s.temp.c_str(), s.final_name.c_str()) == 0) {
            continue;
        }
        if (ok != 0) {
            Stage_report_error(RENAME_WHAT, s.final_name, errno);
            ok = 0;
        }
        unlink(s.temp.c_str());
    }
    Staged_count = 0;
    Has_created_folder = 0;
    Staging = false;
    return ok;
}

void Stage_discard() {
    const SignalsHeld held;
    remove_staged();
    Staging = false;
}

void Stage_catch_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGTERM);
    sigaction(SIGINT, nullptr, &Old_int);
    sigaction(SIGTERM, nullptr, &Old_term);
    // A signal the process was started to ignore (a background job of a script) stays ignored.
    if (Old_int.sa_handler != SIG_IGN) {
        sigaction(SIGINT, &sa, nullptr);
    }
    if (Old_term.sa_handler != SIG_IGN) {
        sigaction(SIGTERM, &sa, nullptr);
    }
    Catching = true;
}

void Stage_restore_signals() {
    if (!Catching) {
        return;
    }
    sigaction(SIGINT, &Old_int, nullptr);
    sigaction(SIGTERM, &Old_term, nullptr);
    Catching = false;
}

void Stage_report_error(const char* what, const std::string& name, int errnum) {
    std::fprintf(stderr, "%s: %s %s: %s\n", PROGRAM_NAME, what, name.c_str(),
                 std::strerror(errnum));
}

void Stage_report_refusal(const std::string& name, const char* why) {
    std::fprintf(stderr, "%s: %s: %s\n", PROGRAM_NAME, name.c_str(), why);
}

void Stage_reset() {
    Stage_restore_signals();
    Staging = false;
    Staged_count = 0;
    Has_created_folder = 0;
}
