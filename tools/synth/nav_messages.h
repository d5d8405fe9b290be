// The navigation data a satellite broadcasts, at the times it broadcasts it: GPS/QZSS subframes
// 1-3 every 30 s and subframe 4 page 18 every 12.5 min; GLONASS strings 1-5 at the start of
// every 30-s frame; BeiDou D1 subframes 1-3 every 30 s and subframe 5 page 10 every 12 min; D2
// subframe 1 pages 1-10, one every 3 s. Each message is written when the receiver has it whole:
// at the end of its transmission plus the signal travel time. Almanac pages, the other
// subframe-4/5 pages and GLONASS strings 6-15 are not written (the converter uses none of them).
#pragma once

#include <string>

#include "frame_writer.h"
#include "log_synth.h"
#include "rinex_nav_reader.h"

namespace synth {

class NavMessageSchedule {
  public:
    // nav: the ephemerides and header values; gps_week: the receiver's week.
    NavMessageSchedule(const NavFile& nav, const SynthConfig& cfg, int gps_week);

    // Writes the messages of sat received in (t_from, t_to] (GPS time, seconds since the GPS
    // origin); tau is the signal travel time. Returns the number of messages written. The
    // encoders throw std::out_of_range when a value does not fit its broadcast field.
    int write_received(FrameWriter& out, const SynthSatellite& sat, double tau, double t_from,
                       double t_to) const;

  private:
    int write_gps(FrameWriter& out, const SynthSatellite& sat, double from, double to) const;
    int write_glonass(FrameWriter& out, const SynthSatellite& sat, double from, double to) const;
    int write_beidou_d1(FrameWriter& out, const SynthSatellite& sat, double from, double to) const;
    int write_beidou_d2(FrameWriter& out, const SynthSatellite& sat, double from, double to) const;

    const NavFile& nav_;
    int gps_week_;
    int leap_seconds_;
};

}  // namespace synth
