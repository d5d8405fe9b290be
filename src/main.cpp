// Run control: the command line, the run sequence of one conversion, and the framing of the raw
// log (frame search, length and checksum, tail) with its parse statistics.
#include "main.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

#include "const.h"
#include "decode_binmsg.h"
#include "obs.h"
#include "rinex.h"
#include "signal_scan.h"
#include "subframe.h"

namespace {

// Console texts.
constexpr const char* USAGE_TEXT = "Usage: convert_veltrox_raw raw_file system_type";
constexpr const char* RAW_OPEN_ERROR_TEXT = "Raw file open error~";
constexpr std::array<const char*, 13> HELP_LINES = {
    "Usage: <options>",
    "",
    "options:",
    "\thelp - Show this help message.",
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
constexpr const char* SELECTION_TITLE = "Output GNSS type include:";
constexpr const char* WRITE_ERROR_TEXT = "RINEX file write error\n";
// The log could not be read to its end (a failing disk or share, a directory given as the log):
// the files hold what was read before the error, and the run does not count as complete.
constexpr const char* READ_ERROR_TEXT = "Raw file read error\n";
// All-signals mode reads the log twice (the header lists the signals found by a first pass).
constexpr const char* NOT_REREADABLE_TEXT = "Raw file cannot be read twice for -all_signals\n";

constexpr const char* OVERSIZE_FORMAT =
    "Buffer size is not enough!!! Paylod Lenght=%d, Buf Size=%d. May find fake header.\n\n";
constexpr const char* SHORT_PAYLOAD_FORMAT =
    "parsing stopped while reading payload and checksum at %lu-th iteration\n\n";
constexpr const char* CHECKSUM_ERROR_FORMAT = "%2x checksum error. Paylode Length = %d\n\n";
constexpr const char* SHORT_TAIL_TEXT = "read to EOF 1";
constexpr const char* RESULTS_TITLE = "Raw file parsing results: ";
constexpr const char* TOTAL_HEADER_FORMAT = "total header number = %lu\n";
constexpr const char* SUCCEED_FORMAT = "succeed             = %lu\n";
constexpr const char* CKS_ERROR_FORMAT = "cks_error           = %lu\n";
constexpr const char* TAIL_MISMATCH_FORMAT = "tail_mismatch       = %lu\n";

// Command-line words.
constexpr const char* HELP_WORD = "help";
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

// Frame layout: A0 A1, big-endian payload length N, N payload bytes, XOR checksum, 0D 0A.
constexpr U08 SYNC_1 = 0xA0;
constexpr U08 SYNC_2 = 0xA1;
constexpr U08 TAIL_1 = 0x0D;
constexpr U08 TAIL_2 = 0x0A;
// Holds a payload and its checksum byte, so the longest acceptable payload is 1999 bytes.
constexpr int PAYLOAD_BUF_SIZE = 2000;
// Ten 0xDC messages a second for six days.
constexpr S32 EPOCH_LIMIT = 5184000;

// Small enough for a block to stay in the processor's cache while its frames are decoded.
constexpr std::size_t READ_BLOCK_SIZE = std::size_t{1} << 17;

std::FILE* Fp_raw = nullptr;

// Progress of a long conversion on standard error. It is drawn only when standard error is a
// terminal and standard output is not (it goes to a file or a pipe): the frame and gap reports
// written to standard output during the run would otherwise run into the progress line on the
// screen. Standard output, redirected runs and scripts see exactly what they always see; a short
// run ends before the first line would be drawn.
constexpr std::chrono::milliseconds PROGRESS_FIRST{1000};
constexpr std::chrono::milliseconds PROGRESS_EVERY{500};
struct Progress {
    bool enabled = false;
    bool drawn = false;
    std::uint64_t total = 0;  // size of the log in bytes, 0 when unknown (a pipe)
    std::uint64_t done = 0;
    std::size_t width = 0;  // length of the line last drawn
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point last;
};
Progress Run_progress;

bool progress_wanted() {
#if defined(__unix__) || defined(__APPLE__)
    return isatty(fileno(stderr)) != 0 && isatty(fileno(stdout)) == 0;
#else
    return false;
#endif
}

void progress_begin(const char* path) {
    Run_progress = Progress{};
    Run_progress.enabled = progress_wanted();
    if (!Run_progress.enabled) {
        return;
    }
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        Run_progress.total = ec ? 0 : static_cast<std::uint64_t>(size);
    }
    Run_progress.start = std::chrono::steady_clock::now();
    Run_progress.last = Run_progress.start;
}

// Called once per block read from the log.
void progress_advance(std::size_t bytes) {
    Progress& p = Run_progress;
    if (!p.enabled) {
        return;
    }
    p.done += bytes;
    const auto now = std::chrono::steady_clock::now();
    if (now - p.start < PROGRESS_FIRST || (p.drawn && now - p.last < PROGRESS_EVERY)) {
        return;
    }
    std::array<char, 96> line{};
    const std::size_t n = Main_format_progress(line.data(), line.size(), p.done, p.total);
    std::fputc('\r', stderr);
    std::fwrite(line.data(), 1, n, stderr);
    // A shorter line than the last one leaves no stale characters behind.
    for (std::size_t i = n; i < p.width; ++i) {
        std::fputc(' ', stderr);
    }
    std::fflush(stderr);
    p.width = std::max(p.width, n);
    p.drawn = true;
    p.last = now;
}

// Erases the progress line, leaving the terminal as it was.
void progress_end() {
    Progress& p = Run_progress;
    if (p.drawn) {
        std::fputc('\r', stderr);
        for (std::size_t i = 0; i < p.width; ++i) {
            std::fputc(' ', stderr);
        }
        std::fputc('\r', stderr);
        std::fflush(stderr);
    }
    p = Progress{};
}

// Block reader over the raw log: the scan between frames asks for one byte at a time. A read
// error ends the input like the end of the file does; the run reports it when it ends.
std::array<U08, READ_BLOCK_SIZE> Read_block;
struct BlockReader {
    std::FILE* fp;
    std::size_t pos;
    std::size_t end;
    bool exhausted;
};

// Copies up to n bytes of the log into dst across blocks; returns how many it could.
[[gnu::noinline]] std::size_t read_bytes_across(BlockReader& r, U08* dst, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        if (r.pos == r.end) {
            if (r.exhausted) {
                break;
            }
            r.pos = 0;
            r.end = std::fread(Read_block.data(), 1, Read_block.size(), r.fp);
            progress_advance(r.end);
            if (r.end == 0) {
                r.exhausted = true;
                break;
            }
        }
        const std::size_t take = std::min(n - got, r.end - r.pos);
        std::memcpy(dst + got, Read_block.data() + r.pos, take);
        r.pos += take;
        got += take;
    }
    return got;
}

// Copies up to n bytes of the log into dst; returns how many it could. Most reads lie inside
// the current block.
inline std::size_t read_bytes(BlockReader& r, U08* dst, std::size_t n) {
    if (r.end - r.pos >= n) {
        std::memcpy(dst, Read_block.data() + r.pos, n);
        r.pos += n;
        return n;
    }
    return read_bytes_across(r, dst, n);
}

// The next n bytes of the log, where they lie in the current block, or else copied across
// blocks into spare (room for n); null when the log ends first. The bytes stay valid until the
// log is read again.
inline const U08* peek_bytes(BlockReader& r, U08* spare, std::size_t n) {
    if (r.end - r.pos >= n) {
        const U08* p = Read_block.data() + r.pos;
        r.pos += n;
        return p;
    }
    return read_bytes_across(r, spare, n) == n ? spare : nullptr;
}

void show_help_messages() {
    for (const char* line : HELP_LINES) {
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

// With no argument there is nothing to convert: *exit_status_p gets the usage status. A log that
// cannot be opened gets the failure status.
S16 open_raw_and_rinex_files(int n, const char* input, int* exit_status_p) {
    if (n <= 1) {
        std::puts(USAGE_TEXT);
        *exit_status_p = EXIT_STATUS_USAGE;
        return 0;
    }
    Fp_raw = std::fopen(input, "rb");
    if (Fp_raw == nullptr) {
        std::puts(RAW_OPEN_ERROR_TEXT);
        *exit_status_p = EXIT_STATUS_FAILURE;
        return 0;
    }
    return 1;
}

// An argument equal to the word, the log name included.
bool has_word(int argc, char** argv, const char* word) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], word) == 0) {
            return true;
        }
    }
    return false;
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

    // "help" anywhere wins before any file is touched.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], HELP_WORD) == 0) {
            show_help_messages();
            *exit_status_p = EXIT_STATUS_OK;
            return 0;
        }
    }

    if (open_raw_and_rinex_files(argc, argc > 1 ? argv[1] : nullptr, exit_status_p) == 0) {
        return 0;
    }
    if (RINXE_init(argv[1]) == 0) {
        *exit_status_p = EXIT_STATUS_FAILURE;
        return 0;
    }

    // The first pass over the log, before anything depends on the mode.
    if (has_word(argc, argv, ALL_SIGNALS_WORD)) {
        if (Signal_scan_log(Fp_raw) == 0) {
            std::fputs(NOT_REREADABLE_TEXT, stdout);
            *exit_status_p = EXIT_STATUS_FAILURE;
            return 0;
        }
        *enable_all_signals_p = static_cast<S16>(Signal_scan_meas_type() != OBS_TYPE_ORIGINAL);
    }
    const unsigned selectable = *enable_all_signals_p != 0 ? SELECT_ALL : SELECT_ALL & ~SELECT_GAL;

    // The log name takes part in the scan: a log named "G" also selects GPS.
    unsigned selected = 0;
    S16 has_dedicated_type = 0;
    for (int i = 1; i < argc; ++i) {
        for (const SystemWord& w : SYSTEM_WORDS) {
            if ((w.selects & selectable) == 0) {
                continue;
            }
            if (std::strcmp(argv[i], w.upper) == 0 || std::strcmp(argv[i], w.lower) == 0) {
                selected |= w.selects & selectable;
                has_dedicated_type = 1;
            }
        }
    }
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

// Ends a run that stopped before the conversion: whatever was opened is closed again (an output
// file already created stays, empty).
void close_after_refusal() {
    if (Fp_raw != nullptr) {
        std::fclose(Fp_raw);
        Fp_raw = nullptr;
    }
    RINXE_close();
}

void print_statistics(U32 iteration, U32 succeed, U32 checksum_error, U32 tail_mismatch) {
    std::puts("");
    std::puts(RESULTS_TITLE);
    std::printf(TOTAL_HEADER_FORMAT, static_cast<unsigned long>(iteration));
    std::printf(SUCCEED_FORMAT, static_cast<unsigned long>(succeed));
    std::printf(CKS_ERROR_FORMAT, static_cast<unsigned long>(checksum_error));
    std::printf(TAIL_MISMATCH_FORMAT, static_cast<unsigned long>(tail_mismatch));
    std::puts("");
    Decode_show_decoded_msg_number();
}

}  // namespace

std::size_t Main_format_progress(char* out, std::size_t cap, std::uint64_t done,
                                 std::uint64_t total) {
    constexpr std::uint64_t MIB = std::uint64_t{1} << 20;
    int n = 0;
    if (total > 0) {
        const std::uint64_t shown = std::min(done, total);
        const auto percent = static_cast<unsigned>(shown * 100U / total);
        n = std::snprintf(out, cap, "convert_veltrox_raw: %" PRIu64 " of %" PRIu64 " MiB (%u%%)",
                          shown / MIB, (total + MIB - 1) / MIB, percent);
    } else {
        n = std::snprintf(out, cap, "convert_veltrox_raw: %" PRIu64 " MiB", done / MIB);
    }
    if (n < 0 || cap == 0) {
        return 0;
    }
    return std::min(static_cast<std::size_t>(n), cap - 1);
}

U08 calculate_checksum(const U08* buf, int len) {
    U08 chksum = 0;
    for (int i = 0; i < len; ++i) {
        chksum ^= buf[i];
    }
    return chksum;
}

void parsing_raw_file_and_put_obs_nav_record(std::FILE* fp_raw) {
    BlockReader reader{fp_raw, 0, 0, fp_raw == nullptr};
    U08 buf[PAYLOAD_BUF_SIZE];
    U08 tmp[2];
    U32 iteration = 0;
    U32 succeed = 0;
    U32 checksum_error = 0;
    U32 tail_mismatch = 0;
    // A byte that followed 0xA0 without being 0xA1 may itself start the next frame.
    bool has_pending = false;
    U08 pending = 0;

    for (;;) {
        S16 is_header = 0;
        U08 byte = 0;
        if (has_pending) {
            byte = pending;
            has_pending = false;
        } else if (read_bytes(reader, &byte, 1) != 1) {
            break;
        }
        if (byte == SYNC_1) {
            U08 second = 0;
            if (read_bytes(reader, &second, 1) != 1) {
                break;
            }
            if (second == SYNC_2) {
                is_header = 1;
            } else {
                pending = second;
                has_pending = true;
            }
        }

        if (is_header != 0) {
            ++iteration;
            // A log that ends inside the length field ends like one cut inside its payload.
            if (read_bytes(reader, tmp, 2) != 2) {
                std::printf(SHORT_PAYLOAD_FORMAT, static_cast<unsigned long>(iteration));
                break;
            }
            const int pl_len = tmp[0] * 256 + tmp[1];
            if (pl_len + 1 > PAYLOAD_BUF_SIZE) {
                // A false or oversized frame start: its bytes are scanned like any others.
                std::printf(OVERSIZE_FORMAT, pl_len, PAYLOAD_BUF_SIZE);
            } else {
                // The payload is read where it lies in the block; only a frame that crosses
                // into the next block is put together in buf.
                const auto want = static_cast<std::size_t>(pl_len + 1);
                const U08* const payload = peek_bytes(reader, buf, want);
                if (payload == nullptr) {
                    std::printf(SHORT_PAYLOAD_FORMAT, static_cast<unsigned long>(iteration));
                    break;
                }
                const U08 msg_id = payload[0];
                const U08 chksum = calculate_checksum(payload, pl_len);
                if (chksum == payload[pl_len]) {
                    Decode_binary_message_process(msg_id, payload, static_cast<U16>(pl_len));
                } else {
                    std::printf(CHECKSUM_ERROR_FORMAT, static_cast<unsigned>(msg_id), pl_len);
                    ++checksum_error;
                }
                // The frame has been dispatched before its tail is looked at.
                if (read_bytes(reader, tmp, 2) != 2) {
                    std::puts(SHORT_TAIL_TEXT);
                    break;
                }
                if (tmp[0] == TAIL_1 && tmp[1] == TAIL_2) {
                    ++succeed;
                } else {
                    ++tail_mismatch;
                }
            }
        }

        if (Decode_get_number_of_epoch() >= EPOCH_LIMIT) {
            break;
        }
    }

    // An epoch all-signals mode still holds belongs to the records.
    Decode_finish();
    // The statistics start on a line of their own, not after the progress line.
    progress_end();
    print_statistics(iteration, succeed, checksum_error, tail_mismatch);
}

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

    if (get_main_parameter(argc, argv, &enable_gps, &enable_qzss, &enable_sbas, &enable_glo,
                           &enable_bd2, &enable_gal, &enable_dual_freq_mode, &enable_all_signals,
                           &exit_status) == 0) {
        close_after_refusal();
        std::fflush(stdout);
        return exit_status;
    }
    // Every signal includes the second frequency: "-dual_freq" adds nothing then.
    const S16 freq_mode = enable_all_signals != 0      ? FREQ_MODE_ALL_SIGNALS
                          : enable_dual_freq_mode != 0 ? FREQ_MODE_DUAL
                                                       : FREQ_MODE_L1_ONLY;

    const std::array<S16, 6> enabled = {enable_gps, enable_qzss, enable_sbas,
                                        enable_glo, enable_bd2,  enable_gal};
    for (std::size_t i = 0; i < CONSTELLATIONS.size(); ++i) {
        if (enabled[i] != 0) {
            RINEX_set_output_measurement(CONSTELLATIONS[i].gnss_type);
        }
    }
    SF_init();
    Obs_init(freq_mode);

    // Provisional headers: the records follow them directly, and the final headers, written
    // once the whole log is known, replace them in place.
    RINEX_put_obs_header();
    RINEX_put_nav_header();
    progress_begin(argv[1]);
    parsing_raw_file_and_put_obs_nav_record(Fp_raw);
    progress_end();
    const S16 rewound = RINXE_rewinding();
    if (rewound != 0) {
        // Written anywhere but at the first byte, a header would corrupt the file.
        RINEX_put_obs_header();
        RINEX_put_nav_header();
    }

    const bool read_failed = std::ferror(Fp_raw) != 0;
    std::fclose(Fp_raw);
    Fp_raw = nullptr;
    const S16 closed = RINXE_close();
    if (read_failed) {
        std::fputs(READ_ERROR_TEXT, stdout);
        exit_status = EXIT_STATUS_FAILURE;
    }
    if (rewound == 0 || closed == 0 || RINEX_has_write_error() != 0) {
        std::fputs(WRITE_ERROR_TEXT, stdout);
        exit_status = EXIT_STATUS_FAILURE;
    }
    std::fflush(stdout);
    return exit_status;
}
