// The file names of RINEX 2: the log's name with the suffix ".yyt" (two digits of the year of the
// first epoch, the file type), and the short-name convention "ssssdddf.yyt" for -long_names.
#include <array>
#include <cctype>
#include <cstdio>
#include <string>

#include "rinex_211.h"
#include "time_convert.h"

namespace {

constexpr D64 HOUR_SECONDS = 3600.0;
constexpr S32 HOUR = 3600;
constexpr S32 DAY = 86400;
constexpr int HOURS_PER_DAY = 24;
// Rounding of the epoch seconds: a file that ends within a millisecond of the hour is an hourly
// file.
constexpr D64 SPAN_TOLERANCE = 0.001;

// "ssssddd": the station's four characters in lower case, the day of year.
std::string station_and_day(const char* station, const UTC_TIME_T& first) {
    std::string name;
    for (int i = 0; i < 4; ++i) {
        const char c = station != nullptr && station[i] != '\0' ? station[i] : '_';
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::array<char, 8> doy{};
    std::snprintf(doy.data(), doy.size(), "%03d", TCVT_day_of_year(first) % 1000);
    name += doy.data();
    return name;
}

}  // namespace

std::string RINEX_211_suffix(int year, char type) {
    std::array<char, 8> s{};
    std::snprintf(s.data(), s.size(), "%02d%c", ((year % 100) + 100) % 100, type);
    return s.data();
}

std::string RINEX_211_short_name(const char* station, const UTC_TIME_T& first, D64 span,
                                 char type) {
    std::string name = station_and_day(station, first);
    // The hour letter for a file that lies within the hour of its first epoch, 0 for a daily (or
    // any longer) file.
    const D64 into_hour = first.minute * 60.0 + first.sec;
    const bool hourly =
        first.hour >= 0 && first.hour < 24 && into_hour + span <= HOUR_SECONDS + SPAN_TOLERANCE;
    name += hourly ? static_cast<char>('a' + first.hour) : '0';
    name += '.';
    name += RINEX_211_suffix(first.year, type);
    return name;
}

std::string RINEX_211_period_name(const char* station, const UTC_TIME_T& start, S32 period,
                                  char type) {
    std::string name = station_and_day(station, start);
    const bool in_day = start.hour >= 0 && start.hour < HOURS_PER_DAY;
    if (period >= DAY || !in_day) {
        name += '0';
    } else {
        name += static_cast<char>('a' + start.hour);
        if (period < HOUR) {
            std::array<char, 8> minute{};
            std::snprintf(minute.data(), minute.size(), "%02d", start.minute % 100);
            name += minute.data();
        }
    }
    name += '.';
    name += RINEX_211_suffix(start.year, type);
    return name;
}
