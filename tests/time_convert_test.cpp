// Conversions between GPS, BeiDou and GLONASS time and calendar dates: the GPS origin, leap days,
// year ends, the single-precision second clamp, the BeiDou week change, the GLONASS day roll-back
// across an interval start, and dates beyond the reach of 32-bit second counts.
#include "time_convert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

// Filled by position in the case tables, so the order of the fields matters: day_of_year stands
// between day and hour. The GLONASS rows put 0 there, since it is not compared for them.
struct Calendar {
    int year, month, day, day_of_year, hour, minute;
    double sec;
};

// Whole fields must match exactly; seconds may differ by a few units in the last place of a
// double. Pass false for a conversion that does not set the day of the year.
void expect_calendar(const UTC_TIME_T& t, const Calendar& c, bool with_day_of_year) {
    EXPECT_EQ(t.year, c.year);
    EXPECT_EQ(t.month, c.month);
    EXPECT_EQ(t.day, c.day);
    if (with_day_of_year) {
        EXPECT_EQ(t.day_of_year, c.day_of_year);
    }
    EXPECT_EQ(t.hour, c.hour);
    EXPECT_EQ(t.minute, c.minute);
    EXPECT_DOUBLE_EQ(t.sec, c.sec);
}

// The expected date is wn weeks plus tow seconds after 1980-01-06, less leap_sec; at the origin
// itself leap_sec has no effect.
struct GpsCase {
    const char* what;
    S16 wn;
    double tow;
    S16 leap_sec;
    Calendar expected;
};

TEST(TimeConvertGpsToCalendar, CalendarDates) {
    // Week 1051 starts 7357 days after the origin, on 2000-02-27, so tow 172800 (two days) is 29
    // February 00:00. With 13 leap seconds the same instant falls back to 23:59:47 on the 28th,
    // which moves day, month day count and clock together.
    const std::vector<GpsCase> cases = {
        {"GPS origin", 0, 0.0, 0, {1980, 1, 6, 6, 0, 0, 0.0}},
        {"no leap seconds at week 0", 0, 0.0, 18, {1980, 1, 6, 6, 0, 0, 0.0}},
        {"half year", 25, 0.0, 0, {1980, 6, 29, 181, 0, 0, 0.0}},
        {"last day of the leap year 1980", 51, 259200.0, 0, {1980, 12, 31, 366, 0, 0, 0.0}},
        {"first day after a leap year", 51, 345600.0, 0, {1981, 1, 1, 1, 0, 0, 0.0}},
        {"leap day 2000", 1051, 172800.0, 0, {2000, 2, 29, 60, 0, 0, 0.0}},
        {"day after leap day 2000", 1051, 259200.0, 0, {2000, 3, 1, 61, 0, 0, 0.0}},
        {"leap seconds step back across midnight",
         1051,
         172800.0,
         13,
         {2000, 2, 28, 59, 23, 59, 47.0}},
        {"fraction of a second", 2400, 345600.5, 0, {2026, 1, 8, 8, 0, 0, 0.5}},
        {"end of 2063, 32-bit products still hold",
         4382,
         129600.0,
         0,
         {2063, 12, 31, 365, 12, 0, 0.0}},
        {"2066: week x 604800 beyond 32 bits", 4500, 86399.25, 0, {2066, 4, 4, 94, 23, 59, 59.25}},
        {"last second of 2099", 6260, 431999.0, 0, {2099, 12, 31, 365, 23, 59, 59.0}},
        {"28 February 2100, end of the divisible-by-4 calendar",
         6269,
         43200.0,
         0,
         {2100, 2, 28, 59, 12, 0, 0.0}},
    };
    for (const GpsCase& c : cases) {
        SCOPED_TRACE(c.what);
        UTC_TIME_T t{};
        TCVT_convert_gps_to_utc_time_by_default_parameters(c.wn, c.tow, c.leap_sec, &t);
        expect_calendar(t, c.expected, true);
    }
}

TEST(TimeConvertGpsToCalendar, SecondsNeverReachSixty) {
    // 0.99999999 rounds up to 1.0 in single precision: second 59 would become 60.
    UTC_TIME_T t{};
    // The expected second is the largest single-precision value below 60, that is 60 - 2^-18, and
    // the minute must not carry.
    TCVT_convert_gps_to_utc_time_by_default_parameters(0, 59.99999999, 0, &t);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.sec, 59.999996185302734);
    // The fraction is carried in single precision.
    TCVT_convert_gps_to_utc_time_by_default_parameters(0, 10.1, 0, &t);
    // Compared exactly on purpose: 0.1F differs from 0.1 by about 1.5e-9, so a fraction kept in
    // double precision would fail here.
    EXPECT_EQ(t.sec, 10.0 + static_cast<double>(0.1F));
}

// Epochs of a 10 Hz log, or at any millisecond, keep their decimals exactly in the file's
// "%11.7f" seconds, late in the GPS era too, where the seconds since 1980 are many.
TEST(TimeConvertGpsToCalendar, MillisecondEpochsKeepTheirDecimals) {
    // In week 4500 the seconds since 1980 are about 2.7e9, where neighbouring doubles lie some
    // 4.8e-7 apart. Adding tow to them before splitting off the fraction would spoil the seventh
    // decimal, so the late weeks matter.
    for (const S16 wn : {S16{0}, S16{2110}, S16{2400}, S16{4500}}) {
        // Since 7 and 1000 share no factor, each millisecond fraction from 0 to 999 turns up
        // within the minute.
        for (int ms = 0; ms < 60000; ms += 7) {
            // 345600 is a midnight, so the expected seconds of the minute are simply ms / 1000.
            const D64 tow = 345600.0 + static_cast<D64>(ms) / 1000.0;
            UTC_TIME_T t{};
            TCVT_convert_gps_to_utc_time_by_default_parameters(wn, tow, 0, &t);
            char text[32];
            std::snprintf(text, sizeof text, "%11.7f", t.sec);
            char expected[32];
            // Built from integers, free of rounding: ms 12341 gives " 12.3410000", the same 11
            // columns as "%11.7f".
            std::snprintf(expected, sizeof expected, "%3d.%03d0000", ms / 1000, ms % 1000);
            ASSERT_STREQ(text, expected) << "week " << wn << ", ms " << ms;
        }
    }
}

struct BdCase {
    S16 bd_wn;
    double bd_sow;
    S16 wn;
    double tow;
};

TEST(TimeConvertBeidouToGps, WeekOriginAndWeekChange) {
    // GPS week is BeiDou week plus 1356. A full 604800 seconds must carry, giving week 1357 and
    // second 0 rather than week 1356 and second 604800.
    const std::vector<BdCase> cases = {
        {0, 0.0, 1356, 0.0},
        {0, 604800.0, 1357, 0.0},
        {0, 604799.5, 1356, 604799.5},
        {1000, 12345.678, 2356, 12345.678},  // seconds keep BeiDou time: no 14 s shift
    };
    for (const BdCase& c : cases) {
        SCOPED_TRACE(c.bd_sow);
        // Values that no row expects, so a conversion that leaves its outputs unwritten fails.
        S16 wn = -1;
        double tow = -1.0;
        TCVT_convert_bd_to_gps_time(c.bd_wn, c.bd_sow, &wn, &tow);
        EXPECT_EQ(wn, c.wn);
        EXPECT_EQ(tow, c.tow);
    }
}

// N4 counts four-year intervals from 1 for 1996-1999, NT is the day within the interval from 1,
// and tb is the second of the day in Moscow time, three hours ahead of UTC.
struct GloUtcCase {
    const char* what;
    S16 N4;
    U16 NT;
    S32 tb;
    Calendar expected;
};

TEST(TimeConvertGlonassToUtc, IntervalYearsAndRollBack) {
    // With tb 10800 the UTC time is 00:00 of day NT; a smaller tb belongs to the day before. The
    // years start at NT 1, 367, 732 and 1097, the first having 366 days. N4 7 is 2020, so NT 367
    // with tb 0 is 2021-01-01 in Moscow but 2020-12-31 21:00 UTC.
    const std::vector<GloUtcCase> cases = {
        {"day rolls back across the interval start", 1, 1, 3600, {1995, 12, 31, 0, 22, 0, 0.0}},
        {"first day of the interval", 1, 1, 10800, {1996, 1, 1, 0, 0, 0, 0.0}},
        {"leap day of the first year", 1, 60, 10800, {1996, 2, 29, 0, 0, 0, 0.0}},
        {"last day of the first year", 1, 366, 86399, {1996, 12, 31, 0, 20, 59, 59.0}},
        {"first day of the second year", 1, 367, 10800, {1997, 1, 1, 0, 0, 0, 0.0}},
        {"second year's 1 March, no leap day", 1, 366 + 60, 10800, {1997, 3, 1, 0, 0, 0, 0.0}},
        {"last day of the third year", 1, 1096, 10800, {1998, 12, 31, 0, 0, 0, 0.0}},
        {"first day of the fourth year", 1, 1097, 10800, {1999, 1, 1, 0, 0, 0, 0.0}},
        {"last day of the interval", 1, 1461, 86399, {1999, 12, 31, 0, 20, 59, 59.0}},
        {"roll back into the previous year", 7, 367, 0, {2020, 12, 31, 0, 21, 0, 0.0}},
        {"2020, interval 7", 7, 1, 43200, {2020, 1, 1, 0, 9, 0, 0.0}},
    };
    for (const GloUtcCase& c : cases) {
        SCOPED_TRACE(c.what);
        UTC_TIME_T t{};
        // A non-zero mark, because a zeroed field could not tell "left alone" from "cleared".
        t.day_of_year = 123;
        TCVT_convert_glo_time_to_utc(c.N4, c.NT, c.tb, &t);
        expect_calendar(t, c.expected, false);
        EXPECT_EQ(t.day_of_year, 123) << "day of year is left as it was";
    }
}

// A refused input is expected to give week 0 and time of week 0.
struct GloGpsCase {
    const char* what;
    S16 N4;
    U16 NT;
    S32 tod;
    S16 leap_sec;
    S16 wn;
    double tow;
};

TEST(TimeConvertGlonassToGps, WeekAndTimeOfWeek) {
    // For 2020, tod 43200 is 09:00 UTC on a Wednesday: 3 x 86400 + 32400 + 18 leap seconds =
    // 291618. Unlike the conversion to UTC above, this one refuses a time of day of 0.
    const std::vector<GloGpsCase> cases = {
        {"1 January 1996, 00:00 UTC, a Monday", 1, 1, 10800, 0, 834, 86400.0},
        {"leap seconds are added", 1, 1, 10800, 11, 834, 86411.0},
        {"2020", 7, 1, 43200, 18, 2086, 291618.0},
        {"2064: the seconds count is beyond 32 bits", 18, 100, 10800, 18, 4396, 259218.0},
        {"tod 1 is the first second accepted", 1, 1, 1, 0, 834, 75601.0},
        {"tod 86399 is the last second accepted", 1, 1, 86399, 0, 834, 161999.0},
        {"tod 0 is refused", 7, 1, 0, 18, 0, 0.0},
        {"tod 86400 is refused", 7, 1, 86400, 18, 0, 0.0},
        {"N4 0 is refused", 0, 1, 43200, 18, 0, 0.0},
        {"NT 0 is refused", 7, 0, 43200, 18, 0, 0.0},
        {"negative leap seconds are refused", 7, 1, 43200, -1, 0, 0.0},
    };
    for (const GloGpsCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from -1 shows that a refusal really writes the zeros and does not just return
        // early.
        S16 wn = -1;
        double tow = -1.0;
        TCVT_convert_glonass_to_gps_tow(c.N4, c.NT, c.tod, c.leap_sec, &wn, &tow);
        EXPECT_EQ(wn, c.wn);
        EXPECT_EQ(tow, c.tow);
    }
}

// The day of the year of the file names: leap years of the Gregorian calendar (2000 is one, 2100
// is not), and no day for a month that no conversion gives.
TEST(TimeConvertDayOfYear, GregorianLeapYears) {
    struct Case {
        S16 year, month, day, day_of_year;
    };
    // 1 March tells the leap years apart: day 61 in 2020, but 60 in 2019 and in 2100. Months 0 and
    // 13 give day 0.
    for (const Case& c : std::vector<Case>{{2020, 1, 1, 1},
                                           {2020, 2, 29, 60},
                                           {2020, 3, 1, 61},
                                           {2019, 3, 1, 60},
                                           {2000, 12, 31, 366},
                                           {2100, 3, 1, 60},
                                           {2019, 9, 27, 270},
                                           {2019, 13, 1, 0},
                                           {2019, 0, 1, 0}}) {
        // Only the date is set; the zero left in day_of_year must not be what comes back for a
        // valid month.
        UTC_TIME_T t{};
        t.year = c.year;
        t.month = c.month;
        t.day = c.day;
        EXPECT_EQ(TCVT_day_of_year(t), c.day_of_year) << c.year << "-" << c.month << "-" << c.day;
    }
}

}  // namespace
