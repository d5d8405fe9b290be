// Real broadcast GPS and QZSS ephemerides, copied from the RINEX files in the shared test data
// (../shared/data/rinex/), for round trips through the encoder, the 0xE0 decoder and the
// navigation record writer.
#pragma once

#include "encode_gps.h"

namespace vtx_test {

// BRDC00IGS_R_20230730000_01D_MN.rnx, G01, toc 2023-03-14 00:00:00 (GPS week 2253).
// The file gives the accuracy as 2.0 m: URA index 0, which the decoder writes as 2.4 m.
inline synth::GpsEphemerisValues gps_g01_2023_03_14() {
    synth::GpsEphemerisValues v;
    v.week = 2253;
    v.toc = 172800.0;
    v.af0 = 2.030883915722E-04;
    v.af1 = -3.865352482535E-12;
    v.af2 = 0.0;
    v.iode = 12;
    v.crs = -7.940625000000E+01;
    v.delta_n = 3.783729036073E-09;
    v.m0 = 2.407791404577E+00;
    v.cuc = -4.297122359276E-06;
    v.e = 1.251155254431E-02;
    v.cus = 6.118789315224E-06;
    v.sqrt_a = 5.153655818939E+03;
    v.toe = 1.728000000000E+05;
    v.cic = -5.587935447693E-09;
    v.omega0 = -2.637111594763E+00;
    v.cis = -1.918524503708E-07;
    v.i0 = 9.897955881821E-01;
    v.crc = 2.768750000000E+02;
    v.omega = 9.405539660537E-01;
    v.omega_dot = -7.681391389355E-09;
    v.idot = -1.153619481453E-10;
    v.codes_on_l2 = 1;
    v.l2_p_flag = 0;
    v.ura_index = synth::ura_index_from_meters(2.0);
    v.health = 0;
    v.tgd = 4.656612873077E-09;
    v.iodc = 12;
    v.transmission_time = 1.656180000000E+05;
    v.fit_interval_flag = 0;  // 4 hours
    return v;
}

// BRDM00DLR_S_20230730000_01D_MN.rnx, J02 (PRN 194), toc 2023-03-14 00:00:00 (week 2253).
// Accuracy 2.8 m in the file: URA index 1 (3.4 m).
inline synth::GpsEphemerisValues qzss_j02_2023_03_14() {
    synth::GpsEphemerisValues v;
    v.week = 2253;
    v.toc = 172800.0;
    v.af0 = -1.166015863419e-06;
    v.af1 = -1.136868377216e-13;
    v.af2 = 0.0;
    v.iode = 189;
    v.crs = 8.759375000000e+02;
    v.delta_n = 2.309381909312e-09;
    v.m0 = 2.468086450964e+00;
    v.cuc = 2.613849937916e-05;
    v.e = 7.465222640894e-02;
    v.cus = 9.611248970032e-06;
    v.sqrt_a = 6.493654895782e+03;
    v.toe = 1.728000000000e+05;
    v.cic = 3.432855010033e-06;
    v.omega0 = 1.588643348046e+00;
    v.cis = -5.383044481277e-07;
    v.i0 = 7.207620626787e-01;
    v.crc = -2.082187500000e+02;
    v.omega = -1.566264551834e+00;
    v.omega_dot = -3.079413984239e-09;
    v.idot = 6.371693978058e-10;
    v.codes_on_l2 = 2;
    v.l2_p_flag = 1;
    v.ura_index = synth::ura_index_from_meters(2.8);
    v.health = 0;
    v.tgd = 0.0;
    v.iodc = 957;
    v.transmission_time = 1.692060000000e+05;
    v.fit_interval_flag = 0;
    return v;
}

// BRDC00IGS_R_20230730000_01D_MN.rnx header: GPSA, GPSB, GPUT lines.
inline synth::GpsIonoUtcValues gps_iono_utc_2023_03_14() {
    synth::GpsIonoUtcValues v;
    v.data_id = 1;
    v.alpha = {2.8871E-08, 7.4506E-09, -1.1921E-07, 0.0};
    v.beta = {1.3312E+05, 0.0, -2.6214E+05, 1.3107E+05};
    v.a0 = -5.5879354477E-09;
    v.a1 = -3.552713679E-15;
    v.tot = 405504.0;
    v.wnt = 2253;
    v.delta_t_ls = 18;
    v.wn_lsf = 1929;
    v.dn = 7;
    v.delta_t_lsf = 18;
    return v;
}

// BRDM00DLR_S_20230730000_01D_MN.rnx header: QZSA and QZSB lines (QZSS's own coefficients);
// the UTC values are those of the same header's GPUT line.
inline synth::GpsIonoUtcValues qzss_iono_2023_03_14() {
    synth::GpsIonoUtcValues v;
    v.data_id = 3;
    v.alpha = {2.9802e-08, -2.2352e-08, -3.5763e-07, -2.3842e-07};
    v.beta = {1.2083e+05, -6.5536e+04, 9.8304e+05, 3.2113e+06};
    v.a0 = 2.7939677238e-09;
    v.a1 = 1.687538997e-14;
    v.tot = 503808.0;
    v.wnt = 2253;
    v.delta_t_ls = 18;
    return v;
}

}  // namespace vtx_test
