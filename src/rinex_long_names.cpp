// Standard long file names: the ID is checked as it is taken; the names are made once the file's
// first epoch, span and interval are known, at the end of the run.
#include "rinex_long_names.h"
#include "time_convert.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* PROGRAM_NAME = "convert_veltrox_raw";
constexpr const char* WORD_LONG_NAMES = "-long_names";

constexpr std::size_t ID_LENGTH = 9;
constexpr std::size_t STATION_LENGTH = 4;
// Data source: the files come from a receiver's own log.
constexpr char DATA_SOURCE = 'R';
constexpr const char* SUFFIX = ".rnx";
constexpr const char* UNKNOWN = "00U";

constexpr D64 MINUTE = 60.0;
constexpr D64 HOUR = 3600.0;
constexpr D64 DAY = 86400.0;
constexpr D64 YEAR = 365.0 * DAY;
// A field holds two digits.
constexpr D64 MOST_IN_FIELD = 99.0;
// Spans and intervals are whole milliseconds; what is below is rounding.
constexpr D64 SLACK = 0.0005;

struct LongNamesState {
    bool given;
    std::array<char, ID_LENGTH + 1> id;
    std::array<char, STATION_LENGTH + 1> station;
};
LongNamesState Long_names{};

bool is_capital(char c) {
    return c >= 'A' && c <= 'Z';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

S16 refuse(const char* why) {
    std::fprintf(stderr, "%s: %s: %s\n", PROGRAM_NAME, WORD_LONG_NAMES, why);
    return 0;
}

// The value in the largest of the units (ascending, each with its letter) it reaches, in two
// digits: rounded up for a span (a file of 61 minutes is not an hour's file), to the nearest for
// an interval.
struct Unit {
    D64 seconds;
    char letter;
};
template <std::size_t N>
std::string two_digit_field(D64 value, const std::array<Unit, N>& units, bool round_up) {
    std::size_t u = 0;
    while (u + 1 < N && value >= units[u + 1].seconds - SLACK) {
        ++u;
    }
    const D64 ratio = value / units[u].seconds;
    D64 n = round_up ? std::ceil(ratio - SLACK / units[u].seconds) : std::round(ratio);
    if (n > MOST_IN_FIELD) {
        n = MOST_IN_FIELD;
    }
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%02d%c", static_cast<int>(n), units[u].letter);
    return text.data();
}

// "ID_R_YYYYDDDHHMM_PPU_".
std::string name_head(const LONG_NAME_T& n) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%s_%c_%04d%03d%02d%02d_%s_", Long_names.id.data(),
                  DATA_SOURCE, n.first.year, TCVT_day_of_year(n.first), n.first.hour,
                  n.first.minute, RINEX_long_name_period(n.span).c_str());
    return text.data();
}

}  // namespace

S16 RINEX_take_long_names(const char* value) {
    if (value == nullptr) {
        return refuse("needs a value");
    }
    const std::size_t len = std::strlen(value);
    bool ok = len == ID_LENGTH;
    for (std::size_t i = 0; ok && i < STATION_LENGTH; ++i) {
        ok = is_capital(value[i]) || is_digit(value[i]);
    }
    ok = ok && is_digit(value[4]) && is_digit(value[5]);
    for (std::size_t i = 6; ok && i < ID_LENGTH; ++i) {
        ok = is_capital(value[i]);
    }
    if (!ok) {
        return refuse(
            "the value is not a station ID of 9 characters: 4 of station (A-Z, 0-9), the monument "
            "and receiver digits, a 3-letter ISO country code (such as REYK00ISL)");
    }
    Long_names.given = true;
    std::memcpy(Long_names.id.data(), value, ID_LENGTH);
    Long_names.id[ID_LENGTH] = '\0';
    std::memcpy(Long_names.station.data(), value, STATION_LENGTH);
    Long_names.station[STATION_LENGTH] = '\0';
    return 1;
}

S16 RINEX_check_long_names(bool out_name_given) {
    if (Long_names.given && out_name_given) {
        return refuse("-out_name names the files already");
    }
    return 1;
}

const char* RINEX_long_names_id() {
    return Long_names.given ? Long_names.id.data() : nullptr;
}

const char* RINEX_long_names_marker() {
    return Long_names.given ? Long_names.station.data() : nullptr;
}

std::string RINEX_long_name_period(D64 span) {
    constexpr std::array<Unit, 4> UNITS = {{{MINUTE, 'M'}, {HOUR, 'H'}, {DAY, 'D'}, {YEAR, 'Y'}}};
    if (!(span > SLACK)) {
        return UNKNOWN;
    }
    return two_digit_field(span, UNITS, true);
}

std::string RINEX_long_name_frequency(D64 interval) {
    if (!(interval > SLACK)) {
        return UNKNOWN;
    }
    if (interval < 1.0 - SLACK) {
        // Above 1 Hz: Hertz, and hundreds of Hertz past 99.
        const D64 hz = std::round(1.0 / interval);
        std::array<char, 8> text{};
        if (hz <= MOST_IN_FIELD) {
            std::snprintf(text.data(), text.size(), "%02dZ", static_cast<int>(hz));
        } else {
            const D64 hundreds = std::round(hz / 100.0);
            std::snprintf(text.data(), text.size(), "%02dC",
                          static_cast<int>(hundreds < MOST_IN_FIELD ? hundreds : MOST_IN_FIELD));
        }
        return text.data();
    }
    constexpr std::array<Unit, 4> UNITS = {{{1.0, 'S'}, {MINUTE, 'M'}, {HOUR, 'H'}, {DAY, 'D'}}};
    return two_digit_field(interval, UNITS, false);
}

std::string RINEX_long_name_obs(const LONG_NAME_T& n) {
    return name_head(n) + RINEX_long_name_frequency(n.interval) + "_" + n.system + "O" + SUFFIX;
}

std::string RINEX_long_name_nav(const LONG_NAME_T& n) {
    return name_head(n) + n.system + "N" + SUFFIX;
}

void RINEX_reset_long_names() {
    Long_names = LongNamesState{};
}
