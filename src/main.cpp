// Run control, the entry of the main unit: the command line and the run sequence of one
// conversion. The framing of the raw log is in main_framing.cpp, the block reader and the
// progress line in main_block_reader.cpp.
#include "main.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "const.h"
#include "log_input.h"
#include "main_internal.h"
#include "obs.h"
#include "obs_summary.h"
#include "output_compression.h"
#include "output_staging.h"
#include "rinex.h"
#include "rinex_long_names.h"
#include "rinex_split.h"
#include "run_options.h"
#include "signal_scan.h"
#include "subframe.h"
#include "tracking_plot.h"

namespace {

// Console texts.
constexpr const char* USAGE_TEXT = "Usage: convert_veltrox_raw raw_file system_type";
constexpr const char* RAW_OPEN_ERROR_TEXT = "Raw file open error~";
constexpr std::array<const char*, 14> HELP_LINES = {
    "Usage: <options>",
    "",
    "options:",
    "\thelp, -h, --help - Show this help message.",
    "\t--version - Show the program's version.",
    "\tA - output all GNSS type.",
    "\tG - output GPS.",
    "\tR - output GLONASS.",
    "\tC - output BeiDou.",
    "\tJ - output QZSS.",
    "\tS - output SBAS. (not support nav yet)",
    "\t-dual_freq - output dual frequency observation. (BeiDou B2I only)",
    "\t-all_signals - output every signal of every GNSS type, Galileo included.",
    "",
};
// The help text's lines for the compressed files, the summary and the plot, after those of the
// options with a value.
constexpr std::array<const char*, 5> REPORT_HELP_LINES = {
    "\t-crx - write the observation file in Compact RINEX (.crx instead of .obs).",
    "\t-gz - write every file gzip-compressed (.gz appended to its name).",
    "\t-summary - print an observation summary after the statistics.",
    "\t-plot FILE - draw a tracking plot of the epochs into the SVG file FILE.",
    "",
};
constexpr const char* SELECTION_TITLE = "Output GNSS type include:";
constexpr const char* WRITE_ERROR_TEXT = "RINEX file write error\n";
// The log could not be read to its end (a failing disk or share, a directory given as the log):
// the files hold what was read before the error, and the run does not count as complete.
constexpr const char* READ_ERROR_TEXT = "Raw file read error\n";
// All-signals mode reads the log twice (the header lists the signals found by a first pass).
constexpr const char* NOT_REREADABLE_TEXT = "Raw file cannot be read twice for -all_signals\n";
constexpr const char* NOT_REREADABLE_WHY = "no regular file, so it cannot be read twice";
constexpr const char* NO_FRAME_FORMAT = "No frame of the receiver protocol found in %s\n";
constexpr const char* UNKNOWN_OPTION_FORMAT =
    "convert_veltrox_raw: unknown option \"%s\" (see help)\n";
constexpr const char* OPTION_FIRST_FORMAT =
    "convert_veltrox_raw: the log comes first, before the option \"%s\" (see help)\n";
constexpr const char* VERSION_FORMAT = "convert_veltrox_raw %s\n";
constexpr const char* OPEN_WHAT = "cannot open";
constexpr const char* READ_WHAT = "cannot read";
constexpr const char* CREATE_FOLDER_WHAT = "cannot create the folder";
// The log "-" is standard input.
constexpr const char* STDIN_LOG = "-";

// ---- Command line ------------------------------------------------------------------------------

constexpr const char* HELP_WORD = "help";
constexpr std::array<const char*, 2> HELP_OPTIONS = {"-h", "--help"};
constexpr const char* VERSION_WORD = "--version";
constexpr const char* DUAL_FREQ_WORD = "-dual_freq";
constexpr const char* ALL_SIGNALS_WORD = "-all_signals";

enum SelectBit : unsigned {
    SELECT_GPS = 1U << 0,
    SELECT_QZSS = 1U << 1,
    SELECT_SBAS = 1U << 2,
    SELECT_GLO = 1U << 3,
    SELECT_BD2 = 1U << 4,
    SELECT_GAL = 1U << 5,  // all-signals mode only
    SELECT_ALL = SELECT_GPS | SELECT_QZSS | SELECT_SBAS | SELECT_GLO | SELECT_BD2 | SELECT_GAL,
};

struct SystemWord {
    const char* upper;
    const char* lower;
    unsigned selects;
};

// Compared in this order with every argument, the log name included. Galileo is written only in
// all-signals mode: without it "E" is no system letter and selects nothing.
constexpr std::array<SystemWord, 7> SYSTEM_WORDS = {{
    {"A", "a", SELECT_ALL},
    {"G", "g", SELECT_GPS},
    {"R", "r", SELECT_GLO},
    {"C", "c", SELECT_BD2},
    {"J", "j", SELECT_QZSS},
    {"S", "s", SELECT_SBAS},
    {"E", "e", SELECT_GAL},
}};

// An option word that stands alone; its unit keeps what it switches on.
struct FlagOption {
    const char* word;
    void (*set)();
};
// An option word whose value is the next argument. The value is taken as it is (a file name, a
// number), never compared with the option words, and value is null when the word is the last
// argument. The log name (the first argument) is never taken as such a word. take returns 1 when
// it accepts the value; otherwise it has printed one line on standard error, naming the option
// and the problem, and the run stops before any file is opened.
struct ValueOption {
    const char* word;
    S16 (*take)(const char* value);
};
// Options beyond the constellation letters and "-dual_freq", each handled by the unit of its
// job; a new option is one row here. Matched as whole arguments, like every option word.
constexpr std::array<FlagOption, 3> FLAG_OPTIONS = {{
    {"-summary", Summary_enable},
    {"-crx", Compress_enable_crx},
    {"-gz", Compress_enable_gz},
}};
constexpr std::array<ValueOption, 19> VALUE_OPTIONS = {{
    {"-out_dir", Opt_take_out_dir},
    {"-out_name", Opt_take_out_name},
    {"-start", Opt_take_start},
    {"-end", Opt_take_end},
    {"-interval", Opt_take_interval},
    {"-marker", Opt_take_marker},
    {"-marker_number", Opt_take_marker_number},
    {"-marker_type", Opt_take_marker_type},
    {"-observer", Opt_take_observer},
    {"-agency", Opt_take_agency},
    {"-receiver", Opt_take_receiver},
    {"-antenna", Opt_take_antenna},
    {"-antenna_delta", Opt_take_antenna_delta},
    {"-position", Opt_take_position},
    {"-comment", Opt_take_comment},
    {"-rinex", Opt_take_rinex},
    {"-long_names", RINEX_take_long_names},
    {"-split", RINEX_take_split},
    {"-plot", Plot_set_file},
}};

const ValueOption* value_option(const char* arg) {
    for (const ValueOption& o : VALUE_OPTIONS) {
        if (std::strcmp(arg, o.word) == 0) {
            return &o;
        }
    }
    return nullptr;
}

// Calls visit(argument) for every argument that is a word, in order: the log name and every
// option word, but not the values that follow value options.
template <typename Visit>
void for_each_word(int argc, char** argv, Visit visit) {
    for (int i = 1; i < argc; ++i) {
        visit(argv[i]);
        if (i >= 2 && value_option(argv[i]) != nullptr) {
            ++i;
        }
    }
}

void take_flag_options(int argc, char** argv) {
    for_each_word(argc, argv, [](const char* word) {
        for (const FlagOption& o : FLAG_OPTIONS) {
            if (std::strcmp(word, o.word) == 0) {
                o.set();
            }
        }
    });
}

// Returns 0 at the first value refused.
S16 take_value_options(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        if (const ValueOption* o = value_option(argv[i])) {
            if (o->take(i + 1 < argc ? argv[i + 1] : nullptr) == 0) {
                return 0;
            }
            ++i;
        }
    }
    return static_cast<S16>(Opt_check_combination() != 0 &&
                            RINEX_check_long_names(Opt_get_out_name() != nullptr) != 0);
}

// The selection report lists the constellations in this order, which is also the order in which
// their outputs are switched on.
struct Constellation {
    unsigned bit;
    S16 gnss_type;
    const char* name;
};
constexpr std::array<Constellation, 6> CONSTELLATIONS = {{
    {SELECT_GPS, GNSS_TYPE_GPS, "GPS"},
    {SELECT_QZSS, GNSS_TYPE_QZSS, "QZSS"},
    {SELECT_SBAS, GNSS_TYPE_SBAS, "SBAS"},
    {SELECT_GLO, GNSS_TYPE_GLO, "GLONASS"},
    {SELECT_BD2, GNSS_TYPE_BD2, "BeiDou"},
    {SELECT_GAL, GNSS_TYPE_GAL, "Galileo"},
}};

std::FILE* Fp_raw = nullptr;
// The log is a regular file: it can be read twice.
bool Raw_is_regular = false;

void show_help_messages() {
    for (const char* line : HELP_LINES) {
        std::puts(line);
    }
    for (const char* line : OPT_HELP_LINES) {
        std::puts(line);
    }
    for (const char* line : REPORT_HELP_LINES) {
        std::puts(line);
    }
}

void show_output_gnss_type(S16 enable_gps, S16 enable_qzss, S16 enable_sbas, S16 enable_glo,
                           S16 enable_bd2, S16 enable_gal) {
    const std::array<S16, 6> enabled = {enable_gps, enable_qzss, enable_sbas,
                                        enable_glo, enable_bd2,  enable_gal};
    std::puts("");
    std::puts(SELECTION_TITLE);
    for (std::size_t i = 0; i < CONSTELLATIONS.size(); ++i) {
        if (enabled[i] != 0) {
            std::puts(CONSTELLATIONS[i].name);
        }
    }
    std::puts("");
}

// A log that cannot be used: the console line of today, the reason on standard error.
S16 refuse_raw(const char* input, int err, int* exit_status_p) {
    std::puts(RAW_OPEN_ERROR_TEXT);
    Stage_report_error(OPEN_WHAT, input, err);
    *exit_status_p = EXIT_STATUS_FAILURE;
    return 0;
}

// With no argument there is nothing to convert: *exit_status_p gets the usage status. A log that
// cannot be opened, or is a folder or another kind of file that gives no stream of bytes, gets
// the failure status. The log "-" is standard input.
S16 open_raw_and_rinex_files(int n, const char* input, int* exit_status_p) {
    if (n <= 1) {
        std::puts(USAGE_TEXT);
        *exit_status_p = EXIT_STATUS_USAGE;
        return 0;
    }
    if (std::strcmp(input, STDIN_LOG) == 0) {
        Fp_raw = stdin;
    } else {
        struct stat st {};
        if (stat(input, &st) != 0) {
            return refuse_raw(input, errno, exit_status_p);
        }
        if (S_ISDIR(st.st_mode)) {
            return refuse_raw(input, EISDIR, exit_status_p);
        }
        if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) {
            return refuse_raw(input, EINVAL, exit_status_p);
        }
        Fp_raw = std::fopen(input, "rb");
        if (Fp_raw == nullptr) {
            return refuse_raw(input, errno, exit_status_p);
        }
    }
    struct stat st {};
    Raw_is_regular = fstat(fileno(Fp_raw), &st) == 0 && S_ISREG(st.st_mode);
    Log_input_begin(input);
    return 1;
}

// A word starting with '-' that is no option, or an option in the log's place, is refused.
bool is_option_word(const char* word) {
    if (std::strcmp(word, DUAL_FREQ_WORD) == 0 || std::strcmp(word, ALL_SIGNALS_WORD) == 0 ||
        value_option(word) != nullptr) {
        return true;
    }
    for (const FlagOption& o : FLAG_OPTIONS) {
        if (std::strcmp(word, o.word) == 0) {
            return true;
        }
    }
    return false;
}

S16 refuse_unknown_options(int argc, char** argv) {
    S16 ok = 1;
    for_each_word(argc, argv, [&ok, argv](const char* word) {
        if (ok == 0 || word[0] != '-' || (word == argv[1] && std::strcmp(word, STDIN_LOG) == 0)) {
            return;
        }
        const bool known = is_option_word(word);
        if (known && word != argv[1]) {
            return;
        }
        std::fprintf(stderr, known ? OPTION_FIRST_FORMAT : UNKNOWN_OPTION_FORMAT, word);
        ok = 0;
    });
    return ok;
}

// The output folder, when the command line named one that does not exist yet (its parent does:
// the option's check saw to that).
S16 create_out_dir() {
    const char* dir = Opt_get_out_dir();
    std::error_code ec;
    if (dir == nullptr || std::filesystem::is_directory(dir, ec)) {
        return 1;
    }
    if (mkdir(dir, 0777) != 0) {  // NOLINT(readability-magic-numbers): the umask decides
        Stage_report_error(CREATE_FOLDER_WHAT, dir, errno);
        return 0;
    }
    Stage_note_created_folder(dir);
    return 1;
}

// A word of the command line (the log name included, values of options not) equal to word.
bool has_word(int argc, char** argv, const char* word) {
    bool found = false;
    for_each_word(argc, argv,
                  [&found, word](const char* w) { found = found || std::strcmp(w, word) == 0; });
    return found;
}

// Returns 1 to go on with the conversion; on 0, *exit_status_p says how the run ends.
// *enable_all_signals_p is set when the run writes every signal: "-all_signals" was given and
// the log's first measurement message is not 0xDD (whose one signal per satellite the default
// file already holds: such a log converts as without the option).
S16 get_main_parameter(int argc, char** argv, S16* enable_gps_p, S16* enable_qzss_p,
                       S16* enable_sbas_p, S16* enable_glo_p, S16* enable_bd2_p, S16* enable_gal_p,
                       S16* enable_dual_freq_mode_p, S16* enable_all_signals_p,
                       int* exit_status_p) {
    *enable_gps_p = 0;
    *enable_qzss_p = 0;
    *enable_sbas_p = 0;
    *enable_glo_p = 0;
    *enable_bd2_p = 0;
    *enable_gal_p = 0;
    *enable_dual_freq_mode_p = 0;
    *enable_all_signals_p = 0;

    // "help" (or -h, --help) anywhere wins before any file is touched, then --version.
    bool help = false;
    bool version = false;
    for_each_word(argc, argv, [&help, &version](const char* word) {
        help = help || std::strcmp(word, HELP_WORD) == 0;
        for (const char* h : HELP_OPTIONS) {
            help = help || std::strcmp(word, h) == 0;
        }
        version = version || std::strcmp(word, VERSION_WORD) == 0;
    });
    if (help || version) {
        if (help) {
            show_help_messages();
        } else {
            std::printf(VERSION_FORMAT, VTX_VERSION);
        }
        *exit_status_p = EXIT_STATUS_OK;
        return 0;
    }
    // A typing error in an option would otherwise change the output without a word.
    if (refuse_unknown_options(argc, argv) == 0) {
        *exit_status_p = EXIT_STATUS_USAGE;
        return 0;
    }
    // A refused value leaves nothing behind: no file is opened or created.
    if (take_value_options(argc, argv) == 0) {
        *exit_status_p = EXIT_STATUS_USAGE;
        return 0;
    }
    // Before any name is made: -crx and -gz change the names.
    take_flag_options(argc, argv);

    if (open_raw_and_rinex_files(argc, argc > 1 ? argv[1] : nullptr, exit_status_p) == 0) {
        return 0;
    }
    const bool all_signals = has_word(argc, argv, ALL_SIGNALS_WORD);
    if (all_signals && !Raw_is_regular) {
        std::fputs(NOT_REREADABLE_TEXT, stdout);
        Stage_report_refusal(argv[1], NOT_REREADABLE_WHY);
        *exit_status_p = EXIT_STATUS_FAILURE;
        return 0;
    }
    // Every name is checked before the first file is created.
    if (RINXE_check_output_names(argv[1]) == 0 || Plot_check_name(argv[1]) == 0) {
        *exit_status_p = EXIT_STATUS_FAILURE;
        return 0;
    }

    // The first pass over the log, before anything depends on the mode.
    if (all_signals) {
        if (first_pass_over_raw_file(Fp_raw) == 0) {
            std::fputs(NOT_REREADABLE_TEXT, stdout);
            Stage_report_refusal(argv[1], NOT_REREADABLE_WHY);
            *exit_status_p = EXIT_STATUS_FAILURE;
            return 0;
        }
        *enable_all_signals_p = static_cast<S16>(Signal_scan_meas_type() != OBS_TYPE_ORIGINAL);
    }

    if (create_out_dir() == 0 || RINXE_init(argv[1]) == 0 || Plot_open(argv[1]) == 0) {
        *exit_status_p = EXIT_STATUS_FAILURE;
        return 0;
    }
    const unsigned selectable = *enable_all_signals_p != 0 ? SELECT_ALL : SELECT_ALL & ~SELECT_GAL;

    // The log name takes part in the scan: a log named "G" also selects GPS.
    unsigned selected = 0;
    S16 has_dedicated_type = 0;
    for_each_word(argc, argv, [&selected, &has_dedicated_type, selectable](const char* word) {
        for (const SystemWord& w : SYSTEM_WORDS) {
            if ((w.selects & selectable) == 0) {
                continue;
            }
            if (std::strcmp(word, w.upper) == 0 || std::strcmp(word, w.lower) == 0) {
                selected |= w.selects & selectable;
                has_dedicated_type = 1;
            }
        }
    });
    if (has_dedicated_type == 0) {
        selected = selectable;
    }
    *enable_gps_p = static_cast<S16>((selected & SELECT_GPS) != 0);
    *enable_qzss_p = static_cast<S16>((selected & SELECT_QZSS) != 0);
    *enable_sbas_p = static_cast<S16>((selected & SELECT_SBAS) != 0);
    *enable_glo_p = static_cast<S16>((selected & SELECT_GLO) != 0);
    *enable_bd2_p = static_cast<S16>((selected & SELECT_BD2) != 0);
    *enable_gal_p = static_cast<S16>((selected & SELECT_GAL) != 0);
    show_output_gnss_type(*enable_gps_p, *enable_qzss_p, *enable_sbas_p, *enable_glo_p,
                          *enable_bd2_p, *enable_gal_p);

    *enable_dual_freq_mode_p = static_cast<S16>(has_word(argc, argv, DUAL_FREQ_WORD));
    return 1;
}

// ---- Run sequence ------------------------------------------------------------------------------

// Ends a run that stopped before the conversion: whatever was opened is closed again (an output
// file already created stays, empty).
void close_raw() {
    if (Fp_raw != nullptr && Fp_raw != stdin) {
        std::fclose(Fp_raw);
    }
    Fp_raw = nullptr;
}

// Ends a run that stopped before the conversion or failed: whatever was opened is closed again
// and the temporaries are removed, so that every earlier output stays as it was.
void close_after_refusal() {
    close_raw();
    RINXE_close();
    Plot_reset();
    Stage_discard();
    Log_input_reset();
}

// Switches on the outputs of the selection and initialises the collectors and the store.
void prepare_conversion(const std::array<S16, 6>& enabled, S16 freq_mode) {
    for (std::size_t i = 0; i < CONSTELLATIONS.size(); ++i) {
        if (enabled[i] != 0) {
            RINEX_set_output_measurement(CONSTELLATIONS[i].gnss_type);
        }
    }
    SF_init();
    Obs_init(freq_mode);
}

// Provisional headers, the whole log, then the final headers in place of the provisional ones.
// Returns whether both files were rewound for the final headers; *frames_p gets the number of
// frame starts found.
S16 convert_log(const char* log_path, U32* frames_p) {
    // The records follow the provisional headers directly, and the final headers, written once
    // the whole log is known, replace them in place.
    RINEX_put_obs_header();
    RINEX_put_nav_header();
    progress_begin(log_path);
    *frames_p = parsing_raw_file_and_put_obs_nav_record(Fp_raw);
    progress_end();
    const S16 rewound = RINXE_rewinding();
    if (rewound != 0) {
        // Written anywhere but at the first byte, a header would corrupt the file.
        RINEX_put_obs_header();
        RINEX_put_nav_header();
    }
    return rewound;
}

// Closes the log and both files; a read or write error makes the run a failed one.
int finish_run(const char* log_path, S16 rewound, int exit_status) {
    const int read_errno = errno != 0 ? errno : EIO;
    const bool read_failed = std::ferror(Fp_raw) != 0;
    // Corrupt compressed data is a read error too.
    const char* data_error = Log_input_error();
    Log_input_finish();
    close_raw();
    const S16 closed = RINXE_close();
    if (read_failed || data_error != nullptr) {
        std::fputs(READ_ERROR_TEXT, stdout);
        if (read_failed) {
            Stage_report_error(READ_WHAT, log_path, read_errno);
        } else {
            Stage_report_refusal(std::string(READ_WHAT) + " " + log_path, data_error);
        }
        exit_status = EXIT_STATUS_FAILURE;
    }
    if (rewound == 0 || closed == 0 || RINEX_has_write_error() != 0) {
        std::fputs(WRITE_ERROR_TEXT, stdout);
        RINEX_report_write_errors();
        exit_status = EXIT_STATUS_FAILURE;
    }
    return exit_status;
}

}  // namespace

int Main_run(int argc, char** argv) {
    S16 enable_gps = 0;
    S16 enable_qzss = 0;
    S16 enable_sbas = 0;
    S16 enable_glo = 0;
    S16 enable_bd2 = 0;
    S16 enable_gal = 0;
    S16 enable_dual_freq_mode = 0;
    S16 enable_all_signals = 0;
    int exit_status = EXIT_STATUS_OK;

    // From the first temporary on, a signal removes what the run has written.
    Stage_catch_signals();
    Stage_begin_run();
    if (get_main_parameter(argc, argv, &enable_gps, &enable_qzss, &enable_sbas, &enable_glo,
                           &enable_bd2, &enable_gal, &enable_dual_freq_mode, &enable_all_signals,
                           &exit_status) == 0) {
        close_after_refusal();
        Stage_restore_signals();
        std::fflush(stdout);
        return exit_status;
    }
    // Every signal includes the second frequency: "-dual_freq" adds nothing then.
    const S16 freq_mode = enable_all_signals != 0      ? FREQ_MODE_ALL_SIGNALS
                          : enable_dual_freq_mode != 0 ? FREQ_MODE_DUAL
                                                       : FREQ_MODE_L1_ONLY;
    prepare_conversion({enable_gps, enable_qzss, enable_sbas, enable_glo, enable_bd2, enable_gal},
                       freq_mode);
    U32 frames = 0;
    const S16 rewound = convert_log(argv[1], &frames);
    if (frames == 0 && std::ferror(Fp_raw) == 0 && Log_input_error() == nullptr) {
        // Not a log of this receiver (a text, a compressed file of something else, an empty
        // file): files with a header and no record would pass for a conversion.
        Log_input_finish();
        close_raw();
        RINXE_close();
        std::fflush(stdout);
        std::fprintf(stderr, NO_FRAME_FORMAT, argv[1]);
        close_after_refusal();
        Stage_restore_signals();
        return EXIT_STATUS_FAILURE;
    }
    // After the "Msg cnt:" line of the parse statistics.
    Summary_print();
    const S16 plotted = Plot_write();
    exit_status = finish_run(argv[1], rewound, exit_status);
    if (plotted == 0) {
        exit_status = EXIT_STATUS_FAILURE;
    }
    std::fflush(stdout);
    if (exit_status == EXIT_STATUS_OK) {
        if (Stage_commit() == 0) {
            exit_status = EXIT_STATUS_FAILURE;
        }
    } else {
        Stage_discard();
    }
    Stage_restore_signals();
    return exit_status;
}
