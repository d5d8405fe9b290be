// The two output files of a run (names, opening, rewinding, closing, write-error tracking), the
// per-constellation output switches with the satellite system they imply, and the creation
// stamp of the PGM / RUN BY / DATE header lines.
#include "rinex.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "gzip_writer.h"
#include "output_compression.h"
#include "output_staging.h"
#include "rinex_211.h"
#include "rinex_compressed_link.h"
#include "rinex_internal.h"
#include "rinex_long_names.h"
#include "rinex_record_sink.h"
#include "rinex_split.h"
#include "rinex_version.h"
#include "rinex_writer_thread.h"
#include "run_options.h"

namespace {

constexpr const char* OBS_OPEN_ERROR_FORMAT = "RINEX obs file %s open error\n";
constexpr const char* NAV_OPEN_ERROR_TEXT = "RINEX nav file open error";
constexpr const char* OVERWRITE_ERROR_FORMAT = "Output file %s would overwrite the raw file\n";

// The compact file's program, the PGM of the RINEX header.
constexpr const char* CRX_PROGRAM = "convert_veltrox_raw";
constexpr const char* NAV_TEMP_TEMPLATE = ".convert_veltrox_raw.nav.XXXXXX";
constexpr const char* OBS_SUFFIX = "obs";
constexpr const char* NAV_SUFFIX = "nav";
// RINEX 2.11 writes GLONASS navigation into a file of its own; its name until the run ends.
constexpr const char* GLONASS_NAV_SUFFIX = "gnav";
// Standard input as the log: its files are named after it in the current folder (or the output
// folder).
constexpr const char* STDIN_LOG = "-";
constexpr const char* DEV_STDIN = "/dev/stdin";
constexpr const char* STDIN_NAME = "stdin";
constexpr const char* CREATE_WHAT = "cannot create";
constexpr const char* OVERWRITE_WHY = "an output of this name would replace the raw log itself";
constexpr const char* WRITE_WHAT = "cannot write";

// The navigation stream is written through a buffer of 128 KiB: its records are many short
// formatted writes, and a buffer of this size is still in the processor's cache when the system
// copies it into the file (writes of 1 MiB took the system more than twice as long per byte).
// The observation file is written through its record sink, in writes of that size.
constexpr std::size_t STREAM_BUFFER_SIZE = std::size_t{1} << 17;

// Creation stamp "YYYYMMDD HHMMSS UTC ".
constexpr const char* STAMP_FORMAT = "%4d%02d%02d %02d%02d%02d UTC ";
constexpr std::size_t STAMP_LENGTH = 20;
constexpr int STAMP_MAX_YEAR = 9999;
constexpr std::size_t CLOCK_TEXT_SIZE = 100;

constexpr std::array<const char*, 7> DAY_NAMES = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> MONTH_NAMES = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Positions in the calendar text "Www Mmm dd hh:mm:ss yyyy\n".
constexpr int CLOCK_MONTH_POS = 4;
constexpr int CLOCK_DAY_POS = 8;
constexpr int CLOCK_HOUR_POS = 11;
constexpr int CLOCK_MINUTE_POS = 14;
constexpr int CLOCK_SECOND_POS = 17;
constexpr int CLOCK_YEAR_POS = 20;

RecordSink Obs_file;
std::FILE* Fp_nav = nullptr;
std::array<char, STREAM_BUFFER_SIZE> Nav_stream_buffer;
std::FILE* Fp_glonass_nav = nullptr;
std::array<char, STREAM_BUFFER_SIZE> Glonass_nav_stream_buffer;

S16 Enable_output_gps_meas = 0;
S16 Enable_output_qzss_meas = 0;
S16 Enable_output_glonass_meas = 0;
S16 Enable_output_beidou2_meas = 0;
S16 Enable_output_galileo_meas = 0;
S16 Enable_output_sbas_meas = 0;

S16 Write_error = 0;
// The final names of the run's two files, and the system's reason for the first failure of the
// navigation stream.
std::string Obs_name;
std::string Nav_name;
std::string Glonass_nav_name;
int Nav_errno = 0;
// The same of RINEX 2.11's GLONASS navigation file.
int Glonass_nav_errno = 0;
// With -split, the names the files of the period open are written under (temporaries while the
// outputs are staged), for removing a pair that got no written epoch.
std::string Obs_write_name;
std::string Nav_write_name;
std::string Glonass_nav_write_name;
// The log, for the long names the files take when they are closed.
std::string Long_names_input;

// A gzip-compressed log is named after the log it holds: "day.dat.gz" gives "day.obs".
constexpr std::string_view COMPRESSED_LOG_SUFFIX = ".gz";

// The log's file name with its extension (what follows the last dot of the file name, of any
// length) replaced by the suffix; a file name without one gets the suffix appended after a dot.
std::string name_by_rule(const std::string& log_file_name, const char* suffix) {
    const std::string file_name =
        log_file_name.size() > COMPRESSED_LOG_SUFFIX.size() &&
                log_file_name.ends_with(COMPRESSED_LOG_SUFFIX)
            ? log_file_name.substr(0, log_file_name.size() - COMPRESSED_LOG_SUFFIX.size())
            : log_file_name;
    const std::size_t dot = file_name.find_last_of('.');
    if (dot == std::string::npos) {
        return file_name + "." + suffix;
    }
    return file_name.substr(0, dot + 1) + suffix;
}

// Beside the log (in the folder the command line named, if any), from the log's file name; or
// NAME.obs / NAME.nav for the name the command line gave; with -long_names (long_id) ID.obs and
// ID.nav beside the log until the files take their long names.
std::string output_name(const std::string& input, const char* suffix, const char* long_id) {
    const char* dir = Opt_get_out_dir();
    const char* given = Opt_get_out_name();
    std::filesystem::path name;
    std::filesystem::path folder;
    if (given != nullptr) {
        name = std::string(given) + "." + suffix;
    } else if (long_id != nullptr) {
        // Until the end of the run, when the first epoch and the span are known.
        name = std::string(long_id) + "." + suffix;
        if (input != STDIN_LOG && input != DEV_STDIN) {
            folder = std::filesystem::path(input).parent_path();
        }
    } else if (input == STDIN_LOG || input == DEV_STDIN) {
        name = std::string(STDIN_NAME) + "." + suffix;
    } else {
        const std::filesystem::path in(input);
        name = name_by_rule(in.filename().string(), suffix);
        folder = in.parent_path();
    }
    if (dir != nullptr) {
        folder = dir;
    }
    return folder.empty() ? name.string() : (folder / name).string();
}

// An output name that is the raw log itself, by spelling or through a link, would truncate it.
bool would_overwrite(const std::string& name, const std::string& input) {
    if (name == input) {
        return true;
    }
    std::error_code ec;
    return std::filesystem::equivalent(name, input, ec) && !ec;
}

// With -gz the navigation stream is written plain into a file beside the output that no name
// reaches (unlinked at once; the navigation file is small, and its final header may move its
// records), which is compressed into the output when it is closed.
std::string Nav_gz_name;
std::string Glonass_nav_gz_name;

std::FILE* unlinked_nav_file(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(name).parent_path();
    std::string path =
        ((folder.empty() ? std::filesystem::path(".") : folder) / NAV_TEMP_TEMPLATE).string();
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        return nullptr;
    }
    unlink(path.c_str());
    std::FILE* fp = fdopen(fd, "w+");
    if (fp == nullptr) {
        ::close(fd);
    }
    return fp;
}

std::FILE* open_nav_output(const std::string& name,
                           std::array<char, STREAM_BUFFER_SIZE>& buffer = Nav_stream_buffer,
                           std::string& gz_name = Nav_gz_name) {
    gz_name.clear();
    std::FILE* fp = nullptr;
    if (Compress_gz() != 0) {
        // The output is created now, so that a name that cannot be created is refused at once.
        std::FILE* out = std::fopen(name.c_str(), "wb");
        if (out == nullptr) {
            return nullptr;
        }
        std::fclose(out);
        fp = unlinked_nav_file(name);
        gz_name = name;
    } else {
        fp = std::fopen(name.c_str(), "w+");
    }
    if (fp != nullptr) {
        std::setvbuf(fp, buffer.data(), _IOFBF, buffer.size());
    }
    return fp;
}

// The gzip writer's bytes into a stream.
struct StreamSink final : ByteSink {
    std::FILE* fp = nullptr;
    bool write(const char* data, std::size_t n) override {
        return std::fwrite(data, 1, n, fp) == n;
    }
};

// The plain navigation stream, compressed into the output named at its opening.
bool compress_nav_stream(std::FILE* plain, std::string& gz_name) {
    StreamSink out;
    out.fp = std::fopen(gz_name.c_str(), "wb");
    gz_name.clear();
    if (out.fp == nullptr) {
        return false;
    }
    static GzipWriter gzip;
    bool ok = std::fflush(plain) == 0 && std::fseek(plain, 0, SEEK_SET) == 0 &&
              gzip.begin(&out, GZIP_ENGINE_LEVEL, Compress_gzip_threads());
    std::array<char, STREAM_BUFFER_SIZE> piece{};
    std::size_t got = 0;
    while (ok && (got = std::fread(piece.data(), 1, piece.size(), plain)) > 0) {
        ok = gzip.write(piece.data(), got);
    }
    ok = gzip.finish() && ok && std::ferror(plain) == 0;
    ok = std::fclose(out.fp) == 0 && ok;
    return ok;
}

// The observation file: plain through the record sink, or through the compressing link.
CompressedObsLink Obs_compressed;

// "dd-Mon-yy hh:mm" of the creation stamp, the date of a compact file's second line.
std::string crx_date();

bool open_obs_output(const std::string& name) {
    if (Compress_crx() == 0 && Compress_gz() == 0) {
        return Obs_file.open(name.c_str());
    }
    ObsCompression c;
    c.crx = Compress_crx() != 0;
    c.gz = Compress_gz() != 0;
    c.gzip_threads = Compress_gzip_threads();
    c.crx_threads = Compress_crx_threads();
    c.crx_program = CRX_PROGRAM;
    c.crx_date = crx_date();
    Obs_compressed.set(c);
    return Obs_file.open(name.c_str(), &Obs_compressed);
}

void close_obs_file() {
    if (Obs_file.is_open() && !Obs_file.close()) {
        Write_error = 1;
    }
}

// A failure on a navigation stream: RINEX 2.11's GLONASS file when fp is its stream, else the
// navigation file.
void note_nav_error(const std::FILE* fp = nullptr) {
    Write_error = 1;
    int& err = fp != nullptr && fp == Fp_glonass_nav ? Glonass_nav_errno : Nav_errno;
    if (err == 0) {
        err = errno != 0 ? errno : EIO;
    }
}

// Flushes, checks and closes one stream (compressing it into its output with -gz); any failure
// counts as a write error.
void close_stream(std::FILE*& fp, std::string& gz_name = Nav_gz_name) {
    if (fp == nullptr) {
        return;
    }
    errno = 0;
    if (std::fflush(fp) != 0 || std::ferror(fp) != 0) {
        note_nav_error(fp);
    }
    if (!gz_name.empty() && !compress_nav_stream(fp, gz_name)) {
        note_nav_error(fp);
    }
    if (std::fclose(fp) != 0) {
        note_nav_error(fp);
    }
    fp = nullptr;
}

S16 rewind_stream(std::FILE* fp) {
    if (fp == nullptr) {
        return 1;
    }
    errno = 0;
    if (std::fflush(fp) != 0 || std::fseek(fp, 0, SEEK_SET) != 0) {
        note_nav_error(fp);
        return 0;
    }
    return 1;
}

S16* switch_of(S16 gnss_type) {
    switch (gnss_type) {
        case GNSS_TYPE_GPS:
            return &Enable_output_gps_meas;
        case GNSS_TYPE_QZSS:
            return &Enable_output_qzss_meas;
        case GNSS_TYPE_GLO:
            return &Enable_output_glonass_meas;
        case GNSS_TYPE_BD2:
            return &Enable_output_beidou2_meas;
        case GNSS_TYPE_GAL:
            return &Enable_output_galileo_meas;
        case GNSS_TYPE_SBAS:
            return &Enable_output_sbas_meas;
        default:
            return nullptr;
    }
}

void clear_switches() {
    Enable_output_gps_meas = 0;
    Enable_output_qzss_meas = 0;
    Enable_output_glonass_meas = 0;
    Enable_output_beidou2_meas = 0;
    Enable_output_galileo_meas = 0;
    Enable_output_sbas_meas = 0;
}

// The stamp's time: SOURCE_DATE_EPOCH when it holds a whole number of seconds since 1970 (so
// repeated conversions give identical files), otherwise the clock.
std::time_t creation_time() {
    const std::time_t now = std::time(nullptr);
    const char* env = std::getenv("SOURCE_DATE_EPOCH");
    if (env == nullptr || *env == '\0') {
        return now;
    }
    for (const char* p = env; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return now;
        }
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long secs = std::strtoull(env, &end, 10);
    if (errno != 0 || secs > static_cast<unsigned long long>(INT64_MAX)) {
        return now;
    }
    const auto t = static_cast<std::time_t>(secs);
    const std::tm* tm = std::gmtime(&t);
    // A stamp has room for a four-digit year only.
    if (tm == nullptr || tm->tm_year + 1900 > STAMP_MAX_YEAR) {
        return now;
    }
    return t;
}

std::string crx_date() {
    const std::time_t t = creation_time();
    const std::tm* tm = std::gmtime(&t);
    std::array<char, 32> text{};
    if (tm != nullptr) {
        std::snprintf(text.data(), text.size(), "%02d-%.3s-%02d %02d:%02d", tm->tm_mday,
                      MONTH_NAMES[static_cast<std::size_t>(tm->tm_mon) % MONTH_NAMES.size()],
                      tm->tm_year % 100, tm->tm_hour, tm->tm_min);
    }
    return text.data();
}

// The C library's calendar text of t in UTC, "Www Mmm dd hh:mm:ss yyyy\n", independent of the
// locale.
void render_clock_text(std::time_t t, char* buf, std::size_t size) {
    const std::tm* tm = std::gmtime(&t);
    if (tm == nullptr) {
        std::snprintf(buf, size, "Thu Jan  1 00:00:00 1970\n");
        return;
    }
    std::snprintf(buf, size, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n",
                  DAY_NAMES[static_cast<std::size_t>(tm->tm_wday) % DAY_NAMES.size()],
                  MONTH_NAMES[static_cast<std::size_t>(tm->tm_mon) % MONTH_NAMES.size()],
                  tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec, tm->tm_year + 1900);
}

int digit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

int two_digits(const char* p) {
    return digit(p[0]) * 10 + digit(p[1]);
}

// The letter of the type field: the one constellation's, M for several.
char system_letter() {
    constexpr std::array<char, RINEX_SYS_ALL + 1> LETTERS = {'G', 'J', 'S', 'R', 'E', 'C', 'M'};
    const S16 sys = RINEX_get_sys_type();
    return sys >= 0 && sys <= RINEX_SYS_ALL ? LETTERS[static_cast<std::size_t>(sys)] : 'M';
}

// The name a file of the run takes instead of the one it was opened under: the staged output
// gets the new final name, a file written directly (the units driven alone) is renamed.
void give_name(std::string* name, const std::string& long_name) {
    if (Stage_set_final_name(*name, long_name) == 0 &&
        std::rename(name->c_str(), long_name.c_str()) != 0) {
        Write_error = 1;
        return;
    }
    *name = long_name;
}

// With -long_names the closed files take their names: the first written epoch, the span, the
// interval and the system letter. A file without any epoch has no start to name it by and keeps
// the name of the default rule.
void give_long_names() {
    LONG_NAME_T n{};
    n.interval = rinex_obs_written_interval();
    n.system = system_letter();
    std::string obs_name;
    std::string nav_name;
    if (rinex_obs_written_span(&n.first, &n.span) != 0) {
        const std::filesystem::path folder = std::filesystem::path(Obs_name).parent_path();
        obs_name = (folder / RINEX_long_name_obs(n)).string();
        nav_name = (folder / RINEX_long_name_nav(n)).string();
    } else {
        obs_name = output_name(Long_names_input, OBS_SUFFIX, nullptr);
        nav_name = output_name(Long_names_input, NAV_SUFFIX, nullptr);
    }
    obs_name = Compress_output_name(obs_name, true);
    nav_name = Compress_output_name(nav_name, false);
    for (const std::string* name : {&obs_name, &nav_name}) {
        if (Long_names_input != STDIN_LOG && would_overwrite(*name, Long_names_input)) {
            std::printf(OVERWRITE_ERROR_FORMAT, name->c_str());
            Write_error = 1;
            return;
        }
    }
    give_name(&Obs_name, obs_name);
    give_name(&Nav_name, nav_name);
}

// Creates both files, each staged; 0 after the messages when one cannot be created.
S16 open_files(const std::string& obs_name, const std::string& nav_name) {
    std::string write_name;
    if (Stage_output(obs_name, &write_name) == 0 || !open_obs_output(write_name)) {
        const int err = errno;
        std::printf(OBS_OPEN_ERROR_FORMAT, obs_name.c_str());
        Stage_report_error(CREATE_WHAT, obs_name, err);
        return 0;
    }
    Obs_write_name = write_name;
    Fp_nav = Stage_output(nav_name, &write_name) != 0 ? open_nav_output(write_name) : nullptr;
    if (Fp_nav == nullptr) {
        const int err = errno;
        std::puts(NAV_OPEN_ERROR_TEXT);
        Stage_report_error(CREATE_WHAT, nav_name, err);
        return 0;
    }
    Nav_write_name = write_name;
    return 1;
}

// RINEX 2.11's GLONASS navigation file, staged; 0 after the messages when it cannot be created.
S16 open_glonass_nav_file(const std::string& name) {
    std::string write_name;
    Fp_glonass_nav =
        Stage_output(name, &write_name) != 0
            ? open_nav_output(write_name, Glonass_nav_stream_buffer, Glonass_nav_gz_name)
            : nullptr;
    if (Fp_glonass_nav == nullptr) {
        const int err = errno;
        std::puts(NAV_OPEN_ERROR_TEXT);
        Stage_report_error(CREATE_WHAT, name, err);
        return 0;
    }
    Glonass_nav_write_name = write_name;
    return 1;
}

// RINEX 2.11: the closed files take the names of RINEX 2, which hold the year of the first
// written epoch: the log's name with .yyo, .yyn and .yyg (.yyd for the Compact RINEX of -crx), or
// with -long_names the short names ssssdddf.yyo, ... A file without any epoch takes the year of the
// log's first measurement time, and keeps the names it was opened under when the log has none.
void give_rinex_211_names() {
    UTC_TIME_T first{};
    D64 span = 0.0;
    const bool has_epoch = rinex_obs_written_span(&first, &span) != 0;
    if (!has_epoch && Obs_get_first_meas_utc_time(&first) == 0) {
        return;
    }
    const char* station = RINEX_long_names_marker();
    const bool short_names = has_epoch && station != nullptr && Opt_get_out_name() == nullptr;
    const std::filesystem::path folder = std::filesystem::path(Obs_name).parent_path();
    const auto name_of = [&](char type) {
        std::string name =
            short_names ? (folder / RINEX_211_short_name(station, first, span, type)).string()
                        : output_name(Long_names_input, RINEX_211_suffix(first.year, type).c_str(),
                                      nullptr);
        return Compress_output_name(name, false);
    };
    // Compact RINEX 1.0 of an observation file is the file type d.
    const char obs_type = Compress_crx() != 0 ? 'd' : 'o';
    const std::array<std::string, 3> names = {name_of(obs_type), name_of('n'), name_of('g')};
    for (const std::string& name : names) {
        if (Long_names_input != STDIN_LOG && would_overwrite(name, Long_names_input)) {
            std::printf(OVERWRITE_ERROR_FORMAT, name.c_str());
            Write_error = 1;
            return;
        }
    }
    give_name(&Obs_name, names[0]);
    give_name(&Nav_name, names[1]);
    if (!Glonass_nav_name.empty()) {
        give_name(&Glonass_nav_name, names[2]);
    }
}

// RINEX 2.11's GLONASS navigation file, under this name until the run ends.
std::string glonass_nav_working_name(const std::string& input) {
    return Compress_output_name(output_name(input, GLONASS_NAV_SUFFIX, RINEX_long_names_id()),
                                false);
}

}  // namespace

void RINXE_get_output_names(const char* input, std::string* obs_p, std::string* nav_p) {
    const std::string in = input != nullptr ? input : "";
    *obs_p = Compress_output_name(output_name(in, OBS_SUFFIX, RINEX_long_names_id()), true);
    *nav_p = Compress_output_name(output_name(in, NAV_SUFFIX, RINEX_long_names_id()), false);
}

S16 RINXE_check_output_names(const char* input) {
    const std::string in = input != nullptr ? input : "";
    std::string obs_name;
    std::string nav_name;
    RINXE_get_output_names(input, &obs_name, &nav_name);
    std::string glonass_nav_name =
        RINEX_get_version() == RINEX_VERSION_211 ? glonass_nav_working_name(in) : nav_name;
    for (const std::string* name : {&obs_name, &nav_name, &glonass_nav_name}) {
        if (in != STDIN_LOG && would_overwrite(*name, in)) {
            std::printf(OVERWRITE_ERROR_FORMAT, name->c_str());
            Stage_report_refusal(*name, OVERWRITE_WHY);
            return 0;
        }
    }
    return 1;
}

S16 RINXE_init(const char* input) {
    // Both names are checked before either file is created, so a refusal leaves nothing behind.
    if (RINXE_check_output_names(input) == 0) {
        return 0;
    }
    RINXE_get_output_names(input, &Obs_name, &Nav_name);
    Long_names_input = input != nullptr ? input : "";

    // The buffers are shared by every run: a file still open from an earlier run gets its
    // records and goes.
    close_obs_file();
    close_stream(Fp_nav);
    close_stream(Fp_glonass_nav, Glonass_nav_gz_name);
    Glonass_nav_name.clear();
    Write_error = 0;
    Nav_errno = 0;
    Glonass_nav_errno = 0;
    if (RINEX_split_period() != 0) {
        // The files of each period are opened by its first measurement time, named after the
        // names of the default rule (compressed names are made from those of each period).
        const std::string in = input != nullptr ? input : "";
        rinex_split_begin(output_name(in, OBS_SUFFIX, RINEX_long_names_id()),
                          output_name(in, NAV_SUFFIX, RINEX_long_names_id()));
        clear_switches();
        return 1;
    }
    if (open_files(Obs_name, Nav_name) == 0) {
        return 0;
    }
    if (RINEX_get_version() == RINEX_VERSION_211) {
        Glonass_nav_name = glonass_nav_working_name(Long_names_input);
        if (open_glonass_nav_file(Glonass_nav_name) == 0) {
            return 0;
        }
    }
    clear_switches();
    return 1;
}

S16 rinex_open_files(const std::string& obs_plain_name, const std::string& nav_plain_name,
                     const std::string& glonass_nav_plain_name) {
    close_obs_file();
    close_stream(Fp_nav);
    close_stream(Fp_glonass_nav, Glonass_nav_gz_name);
    const std::string obs_name = Compress_output_name(obs_plain_name, true);
    const std::string nav_name = Compress_output_name(nav_plain_name, false);
    const std::string glonass_nav_name = glonass_nav_plain_name.empty()
                                             ? std::string()
                                             : Compress_output_name(glonass_nav_plain_name, false);
    for (const std::string* name : {&obs_name, &nav_name, &glonass_nav_name}) {
        if (name->empty()) {
            continue;
        }
        if (Long_names_input != STDIN_LOG && would_overwrite(*name, Long_names_input)) {
            std::printf(OVERWRITE_ERROR_FORMAT, name->c_str());
            Stage_report_refusal(*name, OVERWRITE_WHY);
            Write_error = 1;
            return 0;
        }
    }
    Obs_name = obs_name;
    Nav_name = nav_name;
    Glonass_nav_name = glonass_nav_name;
    if (open_files(Obs_name, Nav_name) == 0 ||
        (!Glonass_nav_name.empty() && open_glonass_nav_file(Glonass_nav_name) == 0)) {
        Write_error = 1;
        return 0;
    }
    return 1;
}

S16 rinex_rewind_files() {
    S16 obs_ok = 1;
    if (Obs_file.is_open() && !Obs_file.seek(0)) {
        Write_error = 1;
        obs_ok = 0;
    }
    const S16 nav_ok = rewind_stream(Fp_nav);
    const S16 glonass_nav_ok = rewind_stream(Fp_glonass_nav);
    return static_cast<S16>(obs_ok != 0 && nav_ok != 0 && glonass_nav_ok != 0);
}

void rinex_close_files() {
    close_obs_file();
    close_stream(Fp_nav);
    close_stream(Fp_glonass_nav, Glonass_nav_gz_name);
}

void rinex_drop_files() {
    // What the files held is of no use: a failure to write it is none of the run.
    Obs_file.discard();
    if (Fp_nav != nullptr) {
        std::fclose(Fp_nav);
        Fp_nav = nullptr;
    }
    Nav_gz_name.clear();
    if (Fp_glonass_nav != nullptr) {
        std::fclose(Fp_glonass_nav);
        Fp_glonass_nav = nullptr;
    }
    Glonass_nav_gz_name.clear();
    for (const std::string* name : {&Obs_write_name, &Nav_write_name, &Glonass_nav_write_name}) {
        if (!name->empty() && Stage_drop(*name) == 0) {
            std::remove(name->c_str());
        }
    }
    Obs_write_name.clear();
    Nav_write_name.clear();
    Glonass_nav_write_name.clear();
}

void rinex_rename_files(const std::string& obs_file_name, const std::string& nav_file_name) {
    const std::filesystem::path folder = std::filesystem::path(Obs_name).parent_path();
    give_name(&Obs_name, Compress_output_name((folder / obs_file_name).string(), true));
    give_name(&Nav_name, Compress_output_name((folder / nav_file_name).string(), false));
}

char rinex_system_letter() {
    return system_letter();
}

void RINEX_report_write_errors() {
    if (Obs_file.failed()) {
        const int err = rinex_write_errno();
        Stage_report_error(WRITE_WHAT, Obs_name, err != 0 ? err : EIO);
    }
    if (Glonass_nav_errno != 0) {
        Stage_report_error(WRITE_WHAT, Glonass_nav_name, Glonass_nav_errno);
    }
    if (Nav_errno != 0 || (Write_error != 0 && !Obs_file.failed() && Glonass_nav_errno == 0)) {
        Stage_report_error(WRITE_WHAT, Nav_name, Nav_errno != 0 ? Nav_errno : EIO);
    }
}

S16 RINXE_rewinding() {
    if (RINEX_split_period() != 0) {
        // The pair of the last period gets its final headers and is closed: no file is left
        // open for the final headers of a run without -split.
        RINEX_split_finish();
        return 1;
    }
    return rinex_rewind_files();
}

S16 RINXE_close() {
    const bool was_open = Obs_file.is_open() && Fp_nav != nullptr;
    close_obs_file();
    close_stream(Fp_nav);
    close_stream(Fp_glonass_nav, Glonass_nav_gz_name);
    if (was_open && RINEX_get_version() == RINEX_VERSION_211) {
        give_rinex_211_names();
    } else if (was_open && RINEX_long_names_id() != nullptr && Opt_get_out_name() == nullptr) {
        give_long_names();
    }
    return static_cast<S16>(RINEX_has_write_error() == 0);
}

S16 RINEX_has_write_error() {
    return static_cast<S16>(Write_error != 0 || Obs_file.failed());
}

void RINEX_set_output_measurement(S16 gnss_type) {
    if (S16* s = switch_of(gnss_type)) {
        *s = 1;
    }
}

S16 RINEX_is_able_to_output_measurement(S16 gnss_type) {
    const S16* s = switch_of(gnss_type);
    return s != nullptr ? *s : static_cast<S16>(0);
}

S16 RINEX_is_gnss_mixed_mode() {
    const int count = Enable_output_gps_meas + Enable_output_qzss_meas +
                      Enable_output_glonass_meas + Enable_output_beidou2_meas +
                      Enable_output_galileo_meas + Enable_output_sbas_meas;
    return static_cast<S16>(count > 1);
}

S16 RINEX_get_sys_type() {
    struct SwitchSystem {
        const S16* enabled;
        S16 sys;
    };
    const std::array<SwitchSystem, 6> order = {{
        {&Enable_output_gps_meas, RINEX_SYS_GPS},
        {&Enable_output_qzss_meas, RINEX_SYS_QZSS},
        {&Enable_output_sbas_meas, RINEX_SYS_SBAS},
        {&Enable_output_glonass_meas, RINEX_SYS_GLONASS},
        {&Enable_output_beidou2_meas, RINEX_SYS_BEIDOU},
        {&Enable_output_galileo_meas, RINEX_SYS_GALILEO},
    }};
    S16 sys = RINEX_SYS_GPS;
    int count = 0;
    for (const SwitchSystem& s : order) {
        if (*s.enabled != 0) {
            ++count;
            sys = s.sys;
        }
    }
    return count >= 2 ? static_cast<S16>(RINEX_SYS_ALL) : sys;
}

void RINEX_reset() {
    Obs_file.discard();
    Nav_gz_name.clear();
    rinex_writer_thread_set_use(WriterThreadUse::AUTO);
    rinex_writer_fail_from_block(0);
    if (Fp_nav != nullptr) {
        std::fclose(Fp_nav);
        Fp_nav = nullptr;
    }
    Glonass_nav_gz_name.clear();
    if (Fp_glonass_nav != nullptr) {
        std::fclose(Fp_glonass_nav);
        Fp_glonass_nav = nullptr;
    }
    Glonass_nav_name.clear();
    clear_switches();
    Write_error = 0;
    Nav_errno = 0;
    Glonass_nav_errno = 0;
    Obs_name.clear();
    Nav_name.clear();
    Obs_write_name.clear();
    Nav_write_name.clear();
    Glonass_nav_write_name.clear();
    Long_names_input.clear();
}

RecordSink& rinex_obs_file() {
    return Obs_file;
}
std::FILE* rinex_nav_stream() {
    return Fp_nav;
}
std::FILE* rinex_glonass_nav_stream() {
    return Fp_glonass_nav;
}
void rinex_note_write_error(const std::FILE* fp) {
    note_nav_error(fp);
}

void get_create_utc_time(char* date_str) {
    char clock_text[CLOCK_TEXT_SIZE] = {};
    render_clock_text(creation_time(), clock_text, sizeof clock_text);
    UTC_TIME_T utc{};
    convert_creation_time(clock_text, &utc);
    const int sec = static_cast<int>(utc.sec);
    char stamp[64];  // room for any int fields; the stamp is the first 20 characters
    std::snprintf(stamp, sizeof stamp, STAMP_FORMAT, utc.year, utc.month, utc.day, utc.hour,
                  utc.minute, sec);
    std::memcpy(date_str, stamp, STAMP_LENGTH);
    date_str[STAMP_LENGTH] = '\0';
}

void convert_creation_time(const char* buf, UTC_TIME_T* utc_p) {
    utc_p->year = static_cast<S16>(std::atoi(buf + CLOCK_YEAR_POS));
    utc_p->month = 0;
    for (std::size_t m = 0; m < MONTH_NAMES.size(); ++m) {
        if (std::strncmp(buf + CLOCK_MONTH_POS, MONTH_NAMES[m], 3) == 0) {
            utc_p->month = static_cast<S16>(m + 1);
            break;
        }
    }
    utc_p->day = static_cast<S16>(two_digits(buf + CLOCK_DAY_POS));
    utc_p->hour = static_cast<S16>(two_digits(buf + CLOCK_HOUR_POS));
    utc_p->minute = static_cast<S16>(two_digits(buf + CLOCK_MINUTE_POS));
    utc_p->sec = static_cast<D64>(two_digits(buf + CLOCK_SECOND_POS));
}
