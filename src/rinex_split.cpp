// Files per period: the period of each epoch, the pair of files of the period open, its finish
// (final headers, long names) and the start of the next pair.
#include "rinex_split.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "const.h"
#include "obs.h"
#include "output_compression.h"
#include "rinex.h"
#include "rinex_211.h"
#include "rinex_internal.h"
#include "rinex_long_names.h"
#include "rinex_nav_format.h"
#include "rinex_nav_record.h"
#include "rinex_version.h"
#include "run_options.h"
#include "time_convert.h"

namespace {

using S64 = std::int64_t;

constexpr const char* PROGRAM_NAME = "convert_veltrox_raw";
constexpr const char* WORD_SPLIT = "-split";

constexpr S32 MINUTE = 60;
constexpr S32 HOUR = 3600;
constexpr S32 DAY = 86400;
constexpr S64 MS_PER_SECOND = 1000;
constexpr S64 MS_PER_DAY = S64{DAY} * MS_PER_SECOND;

// Every period divides the day, so that the periods of each day start at its midnight.
struct PeriodWord {
    const char* word;
    S32 seconds;
};
constexpr std::array<PeriodWord, 8> PERIODS = {{
    {"15m", 15 * MINUTE},
    {"30m", 30 * MINUTE},
    {"1h", HOUR},
    {"2h", 2 * HOUR},
    {"3h", 3 * HOUR},
    {"6h", 6 * HOUR},
    {"12h", 12 * HOUR},
    {"1d", DAY},
}};
static_assert([] {
    for (const PeriodWord& p : PERIODS) {
        if (DAY % p.seconds != 0) {
            return false;
        }
    }
    return true;
}());

// "_YYYYDDDHHMM" before the suffix of a short name.
constexpr const char* SHORT_STAMP_FORMAT = "_%04d%03d%02d%02d";
constexpr std::size_t STAMP_TEXT_SIZE = 32;

// The order in which a new navigation file gets the latest records.
constexpr std::array<S16, 4> NAV_ORDER = {GNSS_TYPE_GPS, GNSS_TYPE_QZSS, GNSS_TYPE_GLO,
                                          GNSS_TYPE_BD2};
// Satellite numbers as the navigation writers take them stay below this.
constexpr int SV_NUMBERS = 256;

int nav_rank(S16 gnss_type) {
    for (std::size_t i = 0; i < NAV_ORDER.size(); ++i) {
        if (NAV_ORDER[i] == gnss_type) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

struct SplitState {
    S32 period;  // seconds, 0 without -split
    // The period of the pair open (counted in periods from the calendar's origin) and whether
    // one is open; the latest period entered stays known after its pair is finished.
    bool has_period;
    S64 index;
    bool open;
    UTC_TIME_T start;  // the period's start, GPS time
    // The written epochs of the open pair's observation file.
    bool has_written;
    UTC_TIME_T first;
    UTC_TIME_T last;
    // The epoch that opened the pair: its header's times until an epoch is written.
    UTC_TIME_T opened_at;
    // The names the run would give its files without -split.
    std::string obs_default;
    std::string nav_default;
    // The latest navigation record put out of each satellite, as it was written, in the order
    // a new file gets them (constellation, then number); its text once a file needed it (the
    // files of a long log with short periods repeat the same records many times).
    struct Latest {
        NAV_RECORD_T rec;
        std::string text;
    };
    std::map<int, Latest> latest;
};
SplitState Split{};

S16 refuse(const char* value) {
    std::fprintf(stderr, "%s: %s: \"%s\" is no period: one of 15m, 30m, 1h, 2h, 3h, 6h, 12h, 1d\n",
                 PROGRAM_NAME, WORD_SPLIT, value);
    return 0;
}

// Days from 1 March of year 0 to a date and back (proleptic Gregorian; the leap day ends a year):
// the same count as Opt_calendar_seconds.
void civil_from_days(S64 days, UTC_TIME_T* t) {
    const S64 era = (days >= 0 ? days : days - 146096) / 146097;
    const S64 doe = days - era * 146097;
    const S64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const S64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const S64 mp = (5 * doy + 2) / 153;
    const S64 day = doy - (153 * mp + 2) / 5 + 1;
    const S64 month = mp < 10 ? mp + 3 : mp - 9;
    const S64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    t->year = static_cast<S16>(year);
    t->month = static_cast<S16>(month);
    t->day = static_cast<S16>(day);
}

// The epoch's time in whole milliseconds (the receiver's times are whole milliseconds; the
// calendar seconds carry rounding far below one).
S64 epoch_ms(const UTC_TIME_T& t) {
    return std::llround(Opt_calendar_seconds(t) * static_cast<D64>(MS_PER_SECOND));
}

S64 period_index(S64 ms) {
    const S64 len = S64{Split.period} * MS_PER_SECOND;
    return ms >= 0 ? ms / len : (ms - len + 1) / len;
}

UTC_TIME_T period_start(S64 index) {
    const S64 ms = index * S64{Split.period} * MS_PER_SECOND;
    const S64 days = ms >= 0 ? ms / MS_PER_DAY : (ms - MS_PER_DAY + 1) / MS_PER_DAY;
    const S64 sod = (ms - days * MS_PER_DAY) / MS_PER_SECOND;
    UTC_TIME_T t{};
    civil_from_days(days, &t);
    t.day_of_year = TCVT_day_of_year(t);
    t.hour = static_cast<S16>(sod / HOUR);
    t.minute = static_cast<S16>(sod % HOUR / MINUTE);
    t.sec = static_cast<D64>(sod % MINUTE);
    return t;
}

// The navigation file stands alone: the latest record of every satellite decoded before, then
// (4.00) the parameter sets as records; the records of the period follow as they are decoded.
void begin_nav_file() {
    RINEX_nav_reset();
    RINEX_put_nav_header();
    RINEX_put_nav_parameters();
    std::FILE* fp = rinex_nav_stream();
    for (auto& [key, latest] : Split.latest) {
        if (latest.text.empty()) {
            latest.text = RINEX_nav_record_text(latest.rec);
        }
        if (latest.text.empty()) {
            RINEX_put_nav_record(latest.rec);
        } else if (fp != nullptr && std::fwrite(latest.text.data(), 1, latest.text.size(), fp) !=
                                        latest.text.size()) {
            rinex_note_write_error();
        }
    }
}

// A RINEX 2.11 file of the open period: with -long_names the short name of the period, otherwise
// the name of the default rule with the suffix of RINEX 2 (the year of the period's start) and
// the period's start, "dir/log_YYYYDDDHHMM.yyo". Its name is final from the start: the short
// names hold nothing the period's epochs could change.
std::string name_211(char type) {
    const std::filesystem::path obs(Split.obs_default);
    const char* station = RINEX_long_names_marker();
    if (station != nullptr && Opt_get_out_name() == nullptr) {
        const std::string file = RINEX_211_period_name(station, Split.start, Split.period, type);
        return obs.has_parent_path() ? (obs.parent_path() / file).string() : file;
    }
    std::filesystem::path by_rule = obs;
    by_rule.replace_extension(RINEX_211_suffix(Split.start.year, type));
    return RINEX_split_name(by_rule.string(), Split.start);
}

S16 open_files_of_period() {
    if (RINEX_get_version() == RINEX_VERSION_211) {
        // Compact RINEX 1.0 of an observation file is the file type d.
        const char obs_type = Compress_crx() != 0 ? 'd' : 'o';
        return rinex_open_files(name_211(obs_type), name_211('n'), name_211('g'));
    }
    return rinex_open_files(RINEX_split_name(Split.obs_default, Split.start),
                            RINEX_split_name(Split.nav_default, Split.start));
}

void open_pair(S64 index, const UTC_TIME_T& at) {
    Split.index = index;
    Split.has_period = true;
    Split.start = period_start(index);
    Split.has_written = false;
    Split.opened_at = at;
    if (open_files_of_period() == 0) {
        return;  // reported; the run fails
    }
    Split.open = true;
    RINEX_put_obs_header();
    begin_nav_file();
}

// With -long_names the finished pair takes the convention's names: the period's start, the
// period as the file period, the interval of its epochs, the system letter.
void give_long_names() {
    const char* id = RINEX_long_names_id();
    if (id == nullptr || Opt_get_out_name() != nullptr ||
        RINEX_get_version() == RINEX_VERSION_211) {
        return;
    }
    LONG_NAME_T n{};
    n.first = Split.start;
    n.span = static_cast<D64>(Split.period);
    n.interval = rinex_obs_written_interval();
    n.system = rinex_system_letter();
    rinex_rename_files(RINEX_long_name_obs(n), RINEX_long_name_nav(n));
}

void finish_pair() {
    if (!Split.open) {
        return;
    }
    if (!Split.has_written) {
        Split.open = false;
        rinex_drop_files();
        return;
    }
    // The final headers, while the span still gives this file's epochs.
    if (rinex_rewind_files() != 0) {
        RINEX_put_obs_header();
        RINEX_put_nav_header();
    }
    Split.open = false;
    rinex_close_files();
    give_long_names();
}

// A time of a later period than the pair open finishes that pair and opens the next.
void enter_period_of(const UTC_TIME_T& utc_time) {
    const S64 index = period_index(epoch_ms(utc_time));
    if (!Split.has_period || index > Split.index) {
        finish_pair();
        open_pair(index, utc_time);
    }
}

}  // namespace

S16 RINEX_take_split(const char* value) {
    if (value == nullptr) {
        std::fprintf(stderr, "%s: %s: needs a value\n", PROGRAM_NAME, WORD_SPLIT);
        return 0;
    }
    for (const PeriodWord& p : PERIODS) {
        if (std::strcmp(value, p.word) == 0) {
            Split.period = p.seconds;
            return 1;
        }
    }
    return refuse(value);
}

S32 RINEX_split_period() {
    return Split.period;
}

void rinex_split_begin(const std::string& obs_default, const std::string& nav_default) {
    Split.obs_default = obs_default;
    Split.nav_default = nav_default;
}

// The hooks below are called for every measurement message, epoch and navigation record. Without
// -split each is one test, which the optimiser inlines into the decoders and the dispatcher; the
// work of a run with -split stays out of line, so that it takes no room in the framing loop.
namespace {

[[gnu::noinline]] void split_at_log_time() {
    UTC_TIME_T t{};
    Obs_get_utc_time(&t);
    enter_period_of(t);
}

[[gnu::noinline]] void split_at_epoch(const UTC_TIME_T& utc_time, S16 written) {
    enter_period_of(utc_time);
    if (written != 0 && Split.open) {
        if (!Split.has_written) {
            Split.first = utc_time;
        }
        Split.has_written = true;
        Split.last = utc_time;
    }
}

[[gnu::noinline]] void split_note_ephemeris(S16 gnss_type, S16 sv) {
    const int rank = nav_rank(gnss_type);
    if (rank < 0 || sv <= 0 || sv >= SV_NUMBERS) {
        return;
    }
    const auto n = static_cast<U08>(sv);
    NAV_RECORD_T rec;
    bool found = false;
    switch (gnss_type) {
        case GNSS_TYPE_GLO:
            found = Nav_record_glonass(n, &rec);
            break;
        case GNSS_TYPE_BD2:
            found = Nav_record_beidou(n, &rec);
            break;
        default:
            found = Nav_record_gps_qzss(static_cast<U08>(gnss_type), n, &rec);
            break;
    }
    if (found) {
        Split.latest[rank * SV_NUMBERS + sv] = {rec, {}};
    }
}

}  // namespace

void RINEX_split_at_log_time() {
    if (Split.period != 0) [[unlikely]] {
        split_at_log_time();
    }
}

void RINEX_split_at_epoch(const UTC_TIME_T& utc_time, S16 written) {
    if (Split.period != 0) [[unlikely]] {
        split_at_epoch(utc_time, written);
    }
}

void RINEX_split_note_ephemeris(S16 gnss_type, S16 sv) {
    if (Split.period != 0) [[unlikely]] {
        split_note_ephemeris(gnss_type, sv);
    }
}

S16 RINEX_split_file_span(UTC_TIME_T* first_p, UTC_TIME_T* last_p) {
    if (Split.period == 0 || !Split.open) {
        return 0;
    }
    *first_p = Split.has_written ? Split.first : Split.opened_at;
    *last_p = Split.has_written ? Split.last : Split.opened_at;
    return 1;
}

void RINEX_split_finish() {
    finish_pair();
}

std::string RINEX_split_name(const std::string& default_name, const UTC_TIME_T& start) {
    const std::filesystem::path p(default_name);
    std::array<char, STAMP_TEXT_SIZE> stamp{};
    std::snprintf(stamp.data(), stamp.size(), SHORT_STAMP_FORMAT, start.year,
                  TCVT_day_of_year(start), start.hour, start.minute);
    const std::string file = p.stem().string() + stamp.data() + p.extension().string();
    return p.has_parent_path() ? (p.parent_path() / file).string() : file;
}

void RINEX_reset_split() {
    Split = SplitState{};
}
