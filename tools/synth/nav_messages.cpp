/*
 * Turns the ephemeris records of the navigation files back into broadcast messages and writes
 * those that finish arriving within a given time interval. The interval is moved to transmission
 * time, the satellite's system selects a writer, and the writer lists the message end times inside
 * it. From each end time alone it derives the subframe, page or string number, fills the encoder's
 * value struct from the record and the file header, and passes the encoded words to the frame
 * writer. Nothing is remembered between calls, so the message numbering depends only on absolute
 * time.
 */
#include "nav_messages.h"

#include <cmath>

#include "encode_beidou.h"
#include "encode_glonass.h"
#include "encode_gps.h"
#include "kepler_fields.h"
#include "orbit.h"

namespace synth {
namespace {

constexpr double GPS_SUBFRAME_S = 6.0;
constexpr double GPS_FRAME_S = 30.0;
constexpr int GPS_PAGES = 25;
constexpr int GPS_IONO_UTC_PAGE = 18;
constexpr double GLO_STRING_S = 2.0;
constexpr double GLO_FRAME_S = 30.0;
// A 30 s frame holds fifteen 2 s strings; only strings 1 to 5, with the immediate data and the
// time parameters, are written, and the almanac strings are skipped.
constexpr int GLO_EPHEMERIS_STRINGS = 5;
constexpr double MOSCOW_MINUS_UTC = 10800.0;
constexpr double BDT_MINUS_GPST = -14.0;
constexpr double BDS_D1_SUBFRAME_S = 6.0;
constexpr double BDS_D1_FRAME_S = 30.0;
constexpr int BDS_D1_PAGES = 24;
constexpr int BDS_UTC_PAGE = 10;
constexpr double BDS_D2_FRAME_S = 3.0;
constexpr double BDS_D2_SUBFRAME_S = 0.6;
constexpr int BDS_D2_PAGES = 10;
constexpr int BDS_GPS_LEAP_DIFFERENCE = 14;  // BeiDou time began 14 s behind GPS time
// Last leap second announced in the GPS message: the end of 2016 (week 1929, day 7).
constexpr int GPS_WN_LSF = 1929;
constexpr int GPS_DN = 7;

// Uses floor rather than fmod so that a negative time wraps into the previous week: -6 gives
// 604794. The GPS writer relies on this for the subframe that ends exactly at the start of a week.
double sow_of(double t) {
    return t - std::floor(t / SECONDS_PER_WEEK) * SECONDS_PER_WEEK;
}

// Integers m with m * step + offset in (from, to].
void boundaries(double from, double to, double step, double offset, long* first, long* last) {
    *first = static_cast<long>(std::floor((from - offset) / step)) + 1;
    *last = static_cast<long>(std::floor((to - offset) / step));
}

// Serves GPS and QZSS alike; the two differ only in how the fit interval is read, so a GPS record
// of 4 hours gives flag 0 and one of 6 hours gives 1. transmission_time is not set here, and the
// caller must fill it before encoding.
GpsEphemerisValues gps_values(const KeplerRecord& r) {
    GpsEphemerisValues v;
    copy_clock_and_orbit(r, v);
    v.week = static_cast<int>(r.week);
    v.toc = seconds_of_week(r.toc_epoch);
    v.iode = static_cast<int>(r.iode);
    v.codes_on_l2 = static_cast<int>(r.codes_l2);
    v.l2_p_flag = static_cast<int>(r.l2p_flag);
    v.ura_index = ura_index_from_meters(r.accuracy);
    v.health = static_cast<int>(r.health);
    v.tgd = r.tgd;
    v.iodc = static_cast<int>(r.iodc);
    // GPS records give the fit interval in hours; QZSS records give the flag itself.
    v.fit_interval_flag =
        r.sys == 'J' ? (r.fit_interval != 0 ? 1 : 0) : (r.fit_interval > 4 ? 1 : 0);
    v.aodo = 0;
    return v;
}

// The record's fields have GPS names, so BeiDou values are picked by their place in the record;
// iode, for instance, supplies AODE. The second of week is not part of the result, since the
// encoders take it as a separate argument.
BeidouEphemerisValues beidou_values(const KeplerRecord& r) {
    BeidouEphemerisValues v;
    copy_clock_and_orbit(r, v);
    v.week = static_cast<int>(r.week);
    v.toc = seconds_of_week(r.toc_epoch);
    v.aode = static_cast<int>(r.iode);
    v.urai = urai_from_meters(r.accuracy);
    v.sat_h1 = static_cast<int>(r.health);
    v.tgd1 = r.tgd;
    v.tgd2 = r.iodc;  // BeiDou records carry TGD2 where GPS ones carry IODC
    v.aodc = static_cast<int>(r.fit_interval);  // and AODC where GPS ones carry the fit interval
    return v;
}

// The record's epoch is UTC, while the message needs the Moscow day and time of day, hence the
// conversion first. tk depends on the frame being sent and is left to the caller.
GlonassEphemerisValues glonass_values(const GlonassRecord& r, const NavHeader& h) {
    GlonassEphemerisValues v;
    const GlonassDayTime tb =
        glonass_day_time_from_utc(r.epoch.year, r.epoch.month, r.epoch.day, r.epoch.hour,
                                  r.epoch.minute, static_cast<int>(r.epoch.second));
    v.n4 = tb.n4;
    v.nt = tb.nt;
    v.tb = tb.tod;
    v.x = r.x;
    v.vx = r.vx;
    v.ax = r.ax;
    v.y = r.y;
    v.vy = r.vy;
    v.ay = r.ay;
    v.z = r.z;
    v.vz = r.vz;
    v.az = r.az;
    // RINEX stores the clock bias as -tau_n, so the sign is turned back for the broadcast value.
    v.tau_n = -r.clock_bias;
    v.gamma_n = r.gamma_n;
    v.bn = static_cast<int>(r.health);
    v.p1 = 1;                  // 30 minutes between reference times
    // tb is in seconds here: 11700 (03:15) gives 6 and so 0, 13500 (03:45) gives 7 and so 1.
    v.p2 = (v.tb / 1800) % 2;  // odd or even 30-minute interval
    v.p3 = 1;                  // five almanac satellites in the frame
    v.en = static_cast<int>(r.age);
    v.ft_code = 2;
    v.slot = r.slot;
    v.m = 1;
    v.tau_c = h.has_glut ? -h.glut_a0 : 0.0;  // RINEX GLUT a0 is -tau_c
    return v;
}

}  // namespace

// The leap second count, 18 when the header has none, goes into the UTC parameters sent and also
// sets the GLONASS string timing, so a different count moves every string boundary.
NavMessageSchedule::NavMessageSchedule(const NavFile& nav, const SynthConfig& /*cfg*/, int gps_week)
    : nav_(nav),
      gps_week_(gps_week),
      leap_seconds_(nav.header.has_leap_seconds ? nav.header.leap_seconds : 18) {}

// Returns the number of messages written, 0 for an unknown system. The interval is open at its
// start and closed at its end, so a message ending exactly where two adjoining intervals meet is
// written once.
int NavMessageSchedule::write_received(FrameWriter& out, const SynthSatellite& sat, double tau,
                                       double t_from, double t_to) const {
    // Transmission ends in (t_from - tau, t_to - tau] were received in the interval.
    const double from = t_from - tau, to = t_to - tau;
    switch (sat.sys) {
        case 'G':
        case 'J':
            return write_gps(out, sat, from, to);
        case 'R':
            return write_glonass(out, sat, from, to);
        case 'C':
            // Geostationary BeiDou satellites broadcast the faster D2 message, the others D1, so
            // the record has to be looked at before a format can be chosen.
            return is_beidou_geo(nav_.kepler[sat.record]) ? write_beidou_d2(out, sat, from, to)
                                                          : write_beidou_d1(out, sat, from, to);
        default:
            return 0;
    }
}

int NavMessageSchedule::write_gps(FrameWriter& out, const SynthSatellite& sat, double from,
                                  double to) const {
    const KeplerRecord& r = nav_.kepler[sat.record];
    const U08 prn = static_cast<U08>(sat.sys == 'J' ? sat.prn + 192 : sat.prn);
    const NavHeader& h = nav_.header;
    long first, last;
    boundaries(from, to, GPS_SUBFRAME_S, 0.0, &first, &last);
    int written = 0;
    for (long m = first; m <= last; ++m) {
        // m counts subframe ends. For m = 3 the subframe ends at 18 s and starts at 12 s, which
        // makes it subframe 3 of the frame that began at 0 s.
        const double end_sow = sow_of(m * GPS_SUBFRAME_S);
        const double start_sow = sow_of(end_sow - GPS_SUBFRAME_S);
        const int sfid = static_cast<int>(std::fmod(start_sow / GPS_SUBFRAME_S, 5.0)) + 1;
        const double frame_sow = start_sow - GPS_SUBFRAME_S * (sfid - 1);
        NavWords words;
        if (sfid <= 3) {
            GpsEphemerisValues v = gps_values(r);
            // All three encoders get the end of subframe 1 of the current frame, not the end of
            // their own subframe.
            v.transmission_time = frame_sow + GPS_SUBFRAME_S;
            words = sfid == 1   ? encode_gps_subframe1(v)
                    : sfid == 2 ? encode_gps_subframe2(v)
                                : encode_gps_subframe3(v);
        } else if (sfid == 4) {
            const int page = static_cast<int>(std::fmod(frame_sow / GPS_FRAME_S, GPS_PAGES)) + 1;
            // Of the subframe 4 pages only the one with ionosphere and UTC data is written. It
            // belongs to the frame starting at 510 s of the week (510 / 30 = 17, page 18) and
            // returns every 750 s, so a short log may contain none.
            if (page != GPS_IONO_UTC_PAGE)
                continue;
            GpsIonoUtcValues u;
            const bool qzss = sat.sys == 'J' && h.has_qzs_iono;
            u.data_id = sat.sys == 'J' ? (qzss ? 3 : 0) : 1;
            u.alpha = qzss ? h.qzs_alpha : h.gps_alpha;
            u.beta = qzss ? h.qzs_beta : h.gps_beta;
            // QZSS UTC terms are used only together with QZSS ionosphere terms; otherwise the page
            // carries the GPS set for both.
            const bool qzut = qzss && h.has_qzut;
            u.a0 = qzut ? h.qzut_a0 : h.gput_a0;
            u.a1 = qzut ? h.qzut_a1 : h.gput_a1;
            u.tot = qzut ? h.qzut_tot : h.gput_tot;
            u.wnt = qzut ? h.qzut_week : (h.has_gput ? h.gput_week : gps_week_);
            u.delta_t_ls = leap_seconds_;
            u.wn_lsf = GPS_WN_LSF;
            u.dn = GPS_DN;
            // Equal counts before and after the event tell a receiver that no leap second change
            // is pending.
            u.delta_t_lsf = leap_seconds_;
            // The time count in the message is that of the subframe's end in 6 s units: page 18
            // ending at 534 s gives 89.
            words = encode_gps_subframe4_page18(u, static_cast<U32>(end_sow / GPS_SUBFRAME_S));
        } else {
            continue;
        }
        write_gps_subframe(out, prn, static_cast<U08>(sfid), words.data());
        ++written;
    }
    return written;
}

int NavMessageSchedule::write_glonass(FrameWriter& out, const SynthSatellite& sat, double from,
                                      double to) const {
    const GlonassRecord& r = nav_.glonass[sat.record];
    // Moscow time, counted like GPS time from 1980-01-06 00:00 so that days and frames align.
    const double to_moscow = MOSCOW_MINUS_UTC - leap_seconds_;
    long first, last;
    boundaries(from + to_moscow, to + to_moscow, GLO_STRING_S, 0.0, &first, &last);
    int written = 0;
    for (long m = first; m <= last; ++m) {
        const double start = m * GLO_STRING_S - GLO_STRING_S;
        const double in_frame = start - std::floor(start / GLO_FRAME_S) * GLO_FRAME_S;
        const int n = static_cast<int>(in_frame / GLO_STRING_S) + 1;
        if (n > GLO_EPHEMERIS_STRINGS)
            continue;
        const double frame_start = start - in_frame;
        GlonassEphemerisValues v = glonass_values(r, nav_.header);
        // tk is the Moscow time of day at which the frame starts, shared by all its strings. For m
        // = 33 the string starts at 64 s, 4 s into the frame, so it is string 3 and tk is 60.
        v.tk = static_cast<int>(frame_start - std::floor(frame_start / 86400.0) * 86400.0);
        const GlonassString s = encode_glonass_string(v, n);
        write_glonass_string(out, static_cast<U08>(sat.prn), static_cast<U08>(n), s.data());
        ++written;
    }
    return written;
}

int NavMessageSchedule::write_beidou_d1(FrameWriter& out, const SynthSatellite& sat, double from,
                                        double to) const {
    const KeplerRecord& r = nav_.kepler[sat.record];
    const NavHeader& h = nav_.header;
    long first, last;
    // From here on times are BeiDou time. Both systems start their weeks at the same weekday and
    // hour apart from the 14 s, so the second of week can be taken directly from the shifted
    // count.
    boundaries(from + BDT_MINUS_GPST, to + BDT_MINUS_GPST, BDS_D1_SUBFRAME_S, 0.0, &first, &last);
    int written = 0;
    for (long m = first; m <= last; ++m) {
        const double start_sow = sow_of(m * BDS_D1_SUBFRAME_S - BDS_D1_SUBFRAME_S);
        const int sfid = static_cast<int>(std::fmod(start_sow / BDS_D1_SUBFRAME_S, 5.0)) + 1;
        const double frame_sow = start_sow - BDS_D1_SUBFRAME_S * (sfid - 1);
        // BeiDou stamps a subframe with the second of week of its start, unlike GPS, which uses
        // the end.
        const U32 sow = static_cast<U32>(start_sow);
        BeidouSubframe words;
        if (sfid <= 3) {
            const BeidouEphemerisValues v = beidou_values(r);
            BeidouIonoValues iono;
            // Files without BeiDou coefficients lend the GPS ones (the converter keeps but does
            // not print them).
            iono.alpha = h.has_bds_iono ? h.bds_alpha : h.gps_alpha;
            iono.beta = h.has_bds_iono ? h.bds_beta : h.gps_beta;
            words = sfid == 1   ? encode_bd2_d1_subframe1(v, iono, sow)
                    : sfid == 2 ? encode_bd2_d1_subframe2(v, sow)
                                : encode_bd2_d1_subframe3(v, sow);
        } else if (sfid == 5) {
            const int page =
                static_cast<int>(std::fmod(frame_sow / BDS_D1_FRAME_S, BDS_D1_PAGES)) + 1;
            // Page 10 falls in the frame starting at 270 s of the BeiDou week, where subframe 5
            // starts at 294 s, and comes back every 24 frames or 720 s.
            if (page != BDS_UTC_PAGE)
                continue;
            BeidouUtcValues u;
            u.delta_t_ls = leap_seconds_ - BDS_GPS_LEAP_DIFFERENCE;
            u.delta_t_lsf = u.delta_t_ls;
            // BeiDou week 0 is GPS week 1356, and the field holds eight bits: 1929 - 1356 = 573,
            // sent as 61.
            u.wn_lsf = (GPS_WN_LSF - 1356) & 0xFF;
            // GPS numbers the days of the week 1 to 7, BeiDou 0 to 6.
            u.dn = GPS_DN - 1;
            u.a0 = h.has_bdut ? h.bdut_a0 : 0.0;
            u.a1 = h.has_bdut ? h.bdut_a1 : 0.0;
            words = encode_bd2_d1_subframe5_page10(u, sow);
        } else {
            continue;
        }
        write_bd_d1_subframe(out, static_cast<U08>(sat.prn), static_cast<U08>(sfid), words.data());
        ++written;
    }
    return written;
}

int NavMessageSchedule::write_beidou_d2(FrameWriter& out, const SynthSatellite& sat, double from,
                                        double to) const {
    const KeplerRecord& r = nav_.kepler[sat.record];
    long first, last;
    // Only subframe 1 of each 3 s frame is written, and it ends 0.6 s into the frame. The offset
    // makes j the frame number: the interval (0, 3] yields j = 0, whose subframe ends at 0.6 s.
    boundaries(from + BDT_MINUS_GPST, to + BDT_MINUS_GPST, BDS_D2_FRAME_S, BDS_D2_SUBFRAME_S,
               &first, &last);
    int written = 0;
    const BeidouEphemerisValues v = beidou_values(r);
    for (long j = first; j <= last; ++j) {
        const double sow = sow_of(j * BDS_D2_FRAME_S);
        // The ten pages take one frame each, so a full ephemeris needs 30 s: second 27 carries
        // page 10 and second 30 starts again at page 1.
        const int page = static_cast<int>(std::fmod(sow / BDS_D2_FRAME_S, BDS_D2_PAGES)) + 1;
        const BeidouD2Page words = encode_bd2_d2_page(v, page, static_cast<U32>(sow));
        write_bd_d2_subframe(out, static_cast<U08>(sat.prn), 1, words.data(), words.size());
        ++written;
    }
    return written;
}

}  // namespace synth
