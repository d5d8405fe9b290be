// Conversions between the receiver's time scales (GPS week and time of week, BeiDou week and
// seconds of week, GLONASS four-year interval, day and Moscow time of day) and calendar dates.
// No state: every conversion works on its arguments and the tables below.
#include "time_convert.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace {

constexpr S16 INIT_UTC_YEAR = 1980;  // calendar years are counted from the GPS origin's year
constexpr S16 DAYS_PER_YEAR = 365;
constexpr S16 DAYS_PER_4_YEARS = 1461;

// Days before the first of each month; the 13th entry is the length of the year.
constexpr std::array<S16, 13> Day_of_year_table = {0,   31,  59,  90,  120, 151, 181,
                                                   212, 243, 273, 304, 334, 365};
constexpr std::array<S16, 13> Day_of_leap_year_table = {0,   31,  60,  91,  121, 152, 182,
                                                        213, 244, 274, 305, 335, 366};

constexpr std::int64_t SECONDS_PER_WEEK = 604800;
constexpr D64 SECONDS_PER_WEEK_D = 604800.0;
constexpr std::int64_t SECONDS_PER_DAY = 86400;
constexpr S32 SECONDS_PER_HOUR = 3600;
constexpr S32 SECONDS_PER_MINUTE = 60;

// The GPS origin, 6 January 1980, is day 5 counted from 1 January 1980.
constexpr S32 GPS_ORIGIN_DAY_OF_1980 = 5;
// Days of January and February 1980: the first leap day of the count follows them.
constexpr S32 DAYS_BEFORE_FIRST_LEAP_DAY_END = 60;

// BeiDou week 0 begins on 1 January 2006, in GPS week 1356.
constexpr S16 BD_WEEK_OFFSET = 1356;

// GLONASS time runs three hours ahead of UTC (Moscow time).
constexpr S32 GLONASS_UTC_OFFSET_SEC = 10800;
// From the GPS origin to 1 January 1996, the origin of the GLONASS four-year intervals.
constexpr D64 GPS_ORIGIN_TO_GLONASS_ORIGIN_SEC = 504489600.0;
// Interval N4 begins in year 1992 + 4 N4, written as 4 (N4 + 498).
constexpr S16 GLONASS_INTERVAL_YEAR_BASE = 498;
// Last day of the first, second and third year of a GLONASS interval (the first is a leap year).
constexpr U16 GLONASS_END_OF_YEAR_1 = 366;
constexpr U16 GLONASS_END_OF_YEAR_2 = 731;
constexpr U16 GLONASS_END_OF_YEAR_3 = 1096;

// Largest single-precision value below 60: a second count never reaches the next minute.
constexpr D64 MAX_SECOND_OF_MINUTE = 59.999996185302734;

// Quotient rounded toward minus infinity: a day or year count before the GPS origin still falls
// on its calendar day (a negative week from a damaged message gives a date before 1980, not
// negative days and hours that no field holds).
template <typename T>
T floor_div(T a, T b) {
    const T q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Calendar date and time of a day count from the GPS origin and a second of that day. The leap
// rule is divisibility by 4 alone, right from 1980 through February 2100.
void convert_day_and_tod_2_utc(S32 total_utc_day, S32 sec_of_day, D64 tow_frac,
                               UTC_TIME_T* utc_time_p) {
    const S32 d = total_utc_day + GPS_ORIGIN_DAY_OF_1980;
    const S32 passed_leap_days =
        floor_div<S32>(d - DAYS_BEFORE_FIRST_LEAP_DAY_END, DAYS_PER_4_YEARS) + 1;
    const S32 passed_utc_years = floor_div<S32>(d - passed_leap_days, DAYS_PER_YEAR);
    const S32 leap_days_of_passed_utc_years = floor_div<S32>(passed_utc_years + 3, 4);
    const S32 day_of_utc_year =
        d - DAYS_PER_YEAR * passed_utc_years - leap_days_of_passed_utc_years;

    utc_time_p->day_of_year = static_cast<S16>(day_of_utc_year + 1);
    utc_time_p->year = static_cast<S16>(INIT_UTC_YEAR + passed_utc_years);

    const std::array<S16, 13>& table =
        (utc_time_p->year % 4 == 0) ? Day_of_leap_year_table : Day_of_year_table;
    // Only a day count before 1980 or beyond the table can miss every month; it stays in December.
    std::size_t month = 12;
    for (std::size_t i = 1; i <= 12; ++i) {
        if (table[i] > day_of_utc_year) {
            month = i;
            break;
        }
    }
    utc_time_p->month = static_cast<S16>(month);
    utc_time_p->day = static_cast<S16>(day_of_utc_year - table[month - 1] + 1);

    S32 hour = sec_of_day / SECONDS_PER_HOUR;
    if (hour > 23) {
        hour = 23;
    }
    S32 minute = (sec_of_day - SECONDS_PER_HOUR * hour) / SECONDS_PER_MINUTE;
    if (minute > 59) {
        minute = 59;
    }
    utc_time_p->hour = static_cast<S16>(hour);
    utc_time_p->minute = static_cast<S16>(minute);

    // The fraction is carried in single precision, as the receiver's own clock output is.
    D64 sec = static_cast<D64>(sec_of_day - SECONDS_PER_HOUR * hour - SECONDS_PER_MINUTE * minute) +
              static_cast<D64>(static_cast<F32>(tow_frac));
    if (sec >= 60.0) {
        sec = MAX_SECOND_OF_MINUTE;
    }
    utc_time_p->sec = sec;
}

}  // namespace

void TCVT_convert_gps_to_utc_time_by_default_parameters(S32 wn, D64 tow, S16 leap_sec,
                                                        UTC_TIME_T* utc_time_p) {
    // The time of week is split into whole seconds and a fraction before the week is added: a
    // double holds a count of about 1.3e9 seconds only to 2.4e-7 s, so the fraction of the sum
    // would turn an epoch at .6 s into .5999999 or .6000001. The time of week alone keeps it to
    // 1e-10 s. The week product is 64-bit: 32 bits overflow from week 3551 (the year 2048) on.
    const D64 tow_whole = std::floor(tow);
    const D64 frac = tow - tow_whole;
    std::int64_t whole_sec =
        static_cast<std::int64_t>(wn) * SECONDS_PER_WEEK + static_cast<std::int64_t>(tow_whole);
    // No leap seconds had accumulated at week 0.
    if (wn != 0) {
        whole_sec -= leap_sec;
    }
    const std::int64_t day = floor_div(whole_sec, SECONDS_PER_DAY);
    const std::int64_t sec_of_day = whole_sec - SECONDS_PER_DAY * day;
    convert_day_and_tod_2_utc(static_cast<S32>(day), static_cast<S32>(sec_of_day), frac,
                              utc_time_p);
}

void TCVT_convert_bd_to_gps_time(S16 bd_wn, D64 bd_sow, S16* wn_p, D64* tow_p) {
    S16 wn = static_cast<S16>(bd_wn + BD_WEEK_OFFSET);
    D64 tow = bd_sow;
    if (tow >= SECONDS_PER_WEEK_D) {
        tow -= SECONDS_PER_WEEK_D;
        ++wn;
    }
    *wn_p = wn;
    *tow_p = tow;
}

void TCVT_convert_glo_time_to_utc(S16 N4, U16 NT, S32 tb, UTC_TIME_T* utc_p) {
    tb -= GLONASS_UTC_OFFSET_SEC;
    if (tb < 0) {
        tb += static_cast<S32>(SECONDS_PER_DAY);
        NT = static_cast<U16>(NT - 1);
        if (NT == 0) {
            NT = static_cast<U16>(DAYS_PER_4_YEARS);
            --N4;
        }
    }

    S16 year = static_cast<S16>(4 * (N4 + GLONASS_INTERVAL_YEAR_BASE));
    const std::array<S16, 13>* table = &Day_of_leap_year_table;
    if (NT > GLONASS_END_OF_YEAR_3) {
        year = static_cast<S16>(year + 3);
        NT = static_cast<U16>(NT - GLONASS_END_OF_YEAR_3);
        table = &Day_of_year_table;
    } else if (NT > GLONASS_END_OF_YEAR_2) {
        year = static_cast<S16>(year + 2);
        NT = static_cast<U16>(NT - GLONASS_END_OF_YEAR_2);
        table = &Day_of_year_table;
    } else if (NT > GLONASS_END_OF_YEAR_1) {
        year = static_cast<S16>(year + 1);
        NT = static_cast<U16>(NT - GLONASS_END_OF_YEAR_1);
        table = &Day_of_year_table;
    }

    std::size_t i = 0;
    while (i < 12 && NT > (*table)[i + 1]) {
        ++i;
    }
    utc_p->year = year;
    utc_p->month = static_cast<S16>(i + 1);
    utc_p->day = static_cast<S16>(NT - (*table)[i]);

    const S32 hour = tb / SECONDS_PER_HOUR;
    const S32 minute = (tb - SECONDS_PER_HOUR * hour) / SECONDS_PER_MINUTE;
    utc_p->hour = static_cast<S16>(hour);
    utc_p->minute = static_cast<S16>(minute);
    utc_p->sec = static_cast<D64>(tb - SECONDS_PER_HOUR * hour - SECONDS_PER_MINUTE * minute);
}

void TCVT_convert_glonass_to_gps_tow(S16 N4, U16 NT, S32 tod, S16 leap_sec, S16* wn_p, D64* tow_p) {
    S16 wn = 0;
    D64 tow = 0.0;
    if (N4 > 0 && NT != 0 && tod >= 1 && tod < SECONDS_PER_DAY && leap_sec >= 0) {
        // 64-bit: a 32-bit count holds GLONASS dates only up to interval 17 (the year 2063).
        const std::int64_t glo_sec =
            ((static_cast<std::int64_t>(N4) - 1) * DAYS_PER_4_YEARS + (NT - 1)) * SECONDS_PER_DAY +
            tod + leap_sec;
        const D64 gps_sec = static_cast<D64>(glo_sec) + GPS_ORIGIN_TO_GLONASS_ORIGIN_SEC -
                            static_cast<D64>(GLONASS_UTC_OFFSET_SEC);
        wn = static_cast<S16>(gps_sec / SECONDS_PER_WEEK_D);
        tow = gps_sec - SECONDS_PER_WEEK_D * wn;
    }
    *wn_p = wn;
    *tow_p = tow;
}

S16 TCVT_day_of_year(const UTC_TIME_T& t) {
    constexpr std::array<S16, 12> DAYS_BEFORE = {0,   31,  59,  90,  120, 151,
                                                 181, 212, 243, 273, 304, 334};
    if (t.month < 1 || t.month > 12) {
        return 0;
    }
    const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    return static_cast<S16>(DAYS_BEFORE[static_cast<std::size_t>(t.month - 1)] + t.day +
                            (t.month > 2 && leap ? 1 : 0));
}
