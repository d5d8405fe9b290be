// The clock and orbit terms that GPS, QZSS and BeiDou broadcast ephemerides share (the same
// names in every record type of the synthesiser and its tests), copied from one record type to
// another by name.
#pragma once

namespace synth {

template <class Src, class Dst>
void copy_clock_and_orbit(const Src& s, Dst& d) {
    d.af0 = s.af0;
    d.af1 = s.af1;
    d.af2 = s.af2;
    d.crs = s.crs;
    d.delta_n = s.delta_n;
    d.m0 = s.m0;
    d.cuc = s.cuc;
    d.e = s.e;
    d.cus = s.cus;
    d.sqrt_a = s.sqrt_a;
    d.toe = s.toe;
    d.cic = s.cic;
    d.omega0 = s.omega0;
    d.cis = s.cis;
    d.i0 = s.i0;
    d.crc = s.crc;
    d.omega = s.omega;
    d.omega_dot = s.omega_dot;
    d.idot = s.idot;
}

}  // namespace synth
