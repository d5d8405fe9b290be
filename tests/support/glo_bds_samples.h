// Real broadcast GLONASS and BeiDou ephemerides, copied from the RINEX files in the shared test
// data (../shared/data/rinex/), with their conversion to the encoders' broadcast values, for
// round trips through the encoders, the decoders and the navigation record writers.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "encode_beidou.h"
#include "encode_glonass.h"
#include "kepler_fields.h"

namespace vtx_test {

// A GLONASS record as a RINEX 3 file writes it: epoch (UTC), clock bias (-tau_n), relative
// frequency bias, message frame time (seconds of the UTC week), then the three orbit lines (km,
// km/s, km/s^2, health, frequency number, age).
struct GlonassSample {
    std::string name;  // file and satellite
    int slot;
    // The UTC epoch that the orbit holds for, which is not the time of the message frame: the
    // first R01 sample has 00:15:00 here and a frame_time of 172830 s, which is Tuesday 00:00:30
    // (2 * 86400 + 30).
    int year, month, day, hour, minute, second;
    // The file's clock bias has the opposite sign to tau_n, so glonass_values_of negates it;
    // gamma_n passes through as it stands.
    double clock_bias, gamma_n, frame_time;
    // Health, like age below, is a whole number that the file writes in floating point; it stays a
    // double here and is cast to int on conversion.
    double x, vx, ax, health;
    double y, vy, ay, freq_num;
    double z, vz, az, age;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct. A failing parameterised test then shows the sample's name in place of a dump of
// its bytes.
inline void PrintTo(const GlonassSample& s, std::ostream* os) {
    *os << s.name;
}

// tau_c sent in string 5 with every sample (2 counts of 2^-31 s).
constexpr double GLONASS_SAMPLE_TAU_C = 9.3132257462e-10;

// The list is built on the first call and lives until the program ends, so references into it stay
// valid, as glonass_named needs. The initialisers are positional: a field added or moved in
// GlonassSample must be added or moved in every entry, and two neighbouring doubles can be swapped
// without a compile error.
inline const std::vector<GlonassSample>& glonass_samples() {
    static const std::vector<GlonassSample> samples = {
        // BRDM00DLR_S_20230730000_01D_MN.rnx, R01 2023-03-14 00:15:00
        {"BRDM00DLR_S_2023_R01_0015",
         1,
         2023,
         3,
         14,
         0,
         15,
         0,
         2.470612525940e-05,
         0.0,
         172830.0,
         5763.751464844,
         -1.299090385437,
         0.0,
         0.0,
         11834.32617188,
         2.693783760071,
         -9.313225746155e-10,
         1.0,
         21858.87109375,
         -1.114941596985,
         -2.793967723846e-09,
         0.0},
        // BRDM00DLR_S_20230730000_01D_MN.rnx, R02 2023-03-14 00:15:00
        {"BRDM00DLR_S_2023_R02_0015",
         2,
         2023,
         3,
         14,
         0,
         15,
         0,
         -2.314336597919e-05,
         0.0,
         172830.0,
         14337.83544922,
         -1.395797729492,
         0.0,
         0.0,
         -6566.218261719,
         2.361273765564,
         -9.313225746155e-10,
         -4.0,
         20120.03320312,
         1.763606071472,
         -9.313225746155e-10,
         0.0},
        // BRDM00DLR_S_20230730000_01D_MN.rnx, R01 2023-03-14 01:45:00
        {"BRDM00DLR_S_2023_R01_0145",
         1,
         2023,
         3,
         14,
         1,
         45,
         0,
         2.471078187227e-05,
         0.0,
         178230.0,
         2767.968261719,
         4.973506927490e-02,
         9.313225746155e-10,
         0.0,
         23598.54199219,
         1.279339790344,
         0.0,
         1.0,
         9305.521484375,
         -3.260228157043,
         -2.793967723846e-09,
         0.0},
        // BRDM00DLR_R_20130010000_01D_MN.rnx, R02 2013-01-01 00:15:00
        {"BRDM00DLR_R_2013_R02_0015",
         2,
         2013,
         1,
         1,
         0,
         15,
         0,
         -3.537535667419e-04,
         -1.818989403546e-12,
         172800.0,
         -7231.270996094,
         2.204895019531,
         0.0,
         0.0,
         -8523.518554688,
         -2.232992172241,
         0.0,
         -4.0,
         22927.87548828,
         -1.328620910645e-01,
         -2.793967723846e-09,
         0.0},
    };
    return samples;
}

// Turns one file record into encoder input. The epoch is split by glonass_day_time_from_utc into
// n4, nt and the time of day, the orbit values keep the units of the file, and tau_c is the same
// for every sample. freq_num is not passed on, so a test that needs it must read the sample.
inline synth::GlonassEphemerisValues glonass_values_of(const GlonassSample& r) {
    synth::GlonassEphemerisValues v;
    const synth::GlonassDayTime t =
        synth::glonass_day_time_from_utc(r.year, r.month, r.day, r.hour, r.minute, r.second);
    v.n4 = t.n4;
    v.nt = t.nt;
    v.tb = t.tod;
    // tk follows the frame time and not the epoch: the R01 sample of 01:45:00 has 178230 s, and
    // 178230 - 172800 = 5430 s is 01:30:30 of that Tuesday.
    v.tk = synth::glonass_tk_from_utc_week_seconds(r.frame_time);
    v.x = r.x;
    v.vx = r.vx;
    v.ax = r.ax;
    v.y = r.y;
    v.vy = r.vy;
    v.ay = r.ay;
    v.z = r.z;
    v.vz = r.vz;
    v.az = r.az;
    // The sign turns here: a bias of 2.470612525940e-05 s in the file becomes a tau_n of
    // -2.470612525940e-05 s.
    v.tau_n = -r.clock_bias;
    v.gamma_n = r.gamma_n;
    v.bn = static_cast<int>(r.health);
    v.en = static_cast<int>(r.age);
    v.slot = r.slot;
    v.tau_c = GLONASS_SAMPLE_TAU_C;
    return v;
}

// The sample of that name; throws when there is none.
inline const GlonassSample& glonass_named(const std::string& name) {
    // Names are compared whole and with case. The reference returned points into the static list,
    // so it outlives the call.
    for (const GlonassSample& s : glonass_samples()) {
        if (s.name == name) {
            return s;
        }
    }
    throw std::runtime_error("no sample " + name);
}

// A BeiDou record of a RINEX 3 file, fields in the order of the file.
struct BeidouSample {
    std::string name;  // file and satellite
    int prn;
    int year, month, day, hour, minute, second;  // epoch (toc), BeiDou time
    // Week seconds count from Sunday 00:00, and the date and toc of a new sample must agree:
    // 2020-06-17 is a Wednesday, so 03:00 gives 3 * 86400 + 10800 = 270000.
    double toc;                                  // the same as seconds of the BeiDou week
    double af0, af1, af2;
    double aode, crs, delta_n, m0;
    double cuc, e, cus, sqrt_a;
    double toe, cic, omega0, cis;
    double i0, crc, omega, omega_dot;
    // BeiDou weeks count from 2006-01-01 and are 1356 less than GPS weeks: 2023-03-14 lies in GPS
    // week 2253 and BeiDou week 897.
    double idot, week;
    // accuracy is in metres, as in the file; the encoder's index is derived from it in
    // beidou_values_of.
    double accuracy, sat_h1, tgd1, tgd2;
    double t_transmit, aodc;
};

inline void PrintTo(const BeidouSample& s, std::ostream* os) {
    *os << s.name;
}

// Two kinds of orbit are covered: C01 and C02 have sqrt_a near 6493, an axis of about 42164 km,
// and i0 near 0.09 rad; C11 and C14 have sqrt_a near 5283, about 27906 km, and i0 between 0.96 and
// 0.99 rad. As in the GLONASS list, the entries are positional and must follow the field order of
// BeidouSample.
inline const std::vector<BeidouSample>& beidou_samples() {
    static const std::vector<BeidouSample> samples = {
        // BRDM00DLR_S_20230730000_01D_MN.rnx, C01 (GEO) 2023-03-14 00:00:00 BDT
        {"BRDM00DLR_S_2023_C01_0000",
         1,
         2023,
         3,
         14,
         0,
         0,
         0,
         172800.0,
         9.046400664374e-04,
         -2.554401135058e-12,
         0.0,
         1.0,
         -3.750000000000e+02,
         -5.073425614255e-09,
         1.683062668784e+00,
         -1.228973269463e-05,
         4.603102570400e-04,
         1.775566488504e-06,
         6.493347337723e+03,
         1.728000000000e+05,
         2.281740307808e-07,
         -2.811183080328e+00,
         -5.448237061501e-08,
         9.101733839176e-02,
         -6.017187500000e+01,
         -2.597370730254e+00,
         6.233831092658e-09,
         4.318037006431e-10,
         897.0,
         2.0,
         0.0,
         -5.400000000000e-09,
         -9.700000000000e-09,
         1.728000000000e+05,
         0.0},
        // BRDM00DLR_S_20230730000_01D_MN.rnx, C02 (GEO) 2023-03-14 00:00:00 BDT
        {"BRDM00DLR_S_2023_C02_0000",
         2,
         2023,
         3,
         14,
         0,
         0,
         0,
         172800.0,
         -8.628059877083e-04,
         2.442668289859e-11,
         0.0,
         1.0,
         -4.503281250000e+02,
         -5.857743998550e-09,
         -2.256691008330e+00,
         -1.454679295421e-05,
         1.124578644522e-03,
         -1.988373696804e-07,
         6.493397073746e+03,
         1.728000000000e+05,
         8.800998330116e-08,
         -2.795776774045e+00,
         -2.067536115646e-07,
         9.075676927516e-02,
         5.156250000000e+00,
         2.721080555813e-01,
         6.934574567151e-09,
         4.985921969377e-10,
         897.0,
         2.0,
         0.0,
         1.200000000000e-09,
         -1.390000000000e-08,
         1.728000000000e+05,
         0.0},
        // AREG00PER_R_20201690000_01D_MN.rnx, C11 (MEO) 2020-06-17 03:00:00 BDT
        {"AREG00PER_R_2020_C11_0300",
         11,
         2020,
         6,
         17,
         3,
         0,
         0,
         270000.0,
         -4.332371754572e-04,
         -2.399858090030e-11,
         -1.355252715607e-20,
         3.0,
         -9.331250000000e+01,
         3.061556097529e-09,
         -1.408719506982e+00,
         -4.551373422146e-06,
         1.835979637690e-03,
         7.297843694687e-06,
         5.282607902527e+03,
         2.700000000000e+05,
         4.190951585770e-08,
         2.006438035992e+00,
         4.703179001808e-08,
         9.899887314044e-01,
         2.262031250000e+02,
         -2.129047482368e+00,
         -6.571345151474e-09,
         -1.053615315878e-10,
         754.0,
         2.0,
         0.0,
         4.000000000000e-09,
         1.100000000000e-09,
         2.700180000000e+05,
         2.0},
        // AREG00PER_R_20201690000_01D_MN.rnx, C14 (MEO) 2020-06-17 05:00:00 BDT
        {"AREG00PER_R_2020_C14_0500",
         14,
         2020,
         6,
         17,
         5,
         0,
         0,
         277200.0,
         5.434873746708e-04,
         4.992273261450e-11,
         5.285485590867e-19,
         10.0,
         -4.968750000000e+00,
         4.280535444340e-09,
         2.339916278882e+00,
         -3.031454980373e-07,
         1.544769853354e-03,
         4.877336323261e-06,
         5.282610448837e+03,
         2.772000000000e+05,
         6.472691893578e-08,
         -2.206910774875e+00,
         7.636845111847e-08,
         9.607243850212e-01,
         2.609843750000e+02,
         -6.819706159107e-01,
         -7.028149893511e-09,
         2.039370662260e-10,
         754.0,
         2.0,
         0.0,
         6.000000000000e-09,
         9.000000000000e-10,
         2.785680000000e+05,
         8.0},
    };
    return samples;
}

// The sample of that name; throws when there is none.
inline const BeidouSample& beidou_named(const std::string& name) {
    for (const BeidouSample& s : beidou_samples()) {
        if (s.name == name) {
            return s;
        }
    }
    throw std::runtime_error("no sample " + name);
}

// BDSA / BDSB of the header of BRDM00DLR_S_20230730000_01D_MN.rnx.
inline synth::BeidouIonoValues beidou_sample_iono() {
    // Four alpha and four beta values of five significant digits each, the precision of the header
    // lines; both sets hold negative terms.
    synth::BeidouIonoValues iono;
    iono.alpha = {3.3528e-08, 6.7055e-08, -1.0133e-06, 1.6093e-06};
    iono.beta = {1.1878e+05, 3.2768e+04, 7.8643e+05, -7.8643e+05};
    return iono;
}

inline synth::BeidouEphemerisValues beidou_values_of(const BeidouSample& r) {
    synth::BeidouEphemerisValues v;
    // The shared helper is handed the whole record for the clock and orbit members. The lines
    // after it set what is particular to BeiDou or needs a cast, because the file writes week,
    // aode, sat_h1 and aodc in floating point.
    synth::copy_clock_and_orbit(r, v);
    v.week = static_cast<int>(r.week);
    v.toc = r.toc;
    v.aode = static_cast<int>(r.aode);
    // The encoder takes an accuracy index and not metres, so the 2.0 m of a sample is turned into
    // its index here.
    v.urai = synth::urai_from_meters(r.accuracy);
    v.sat_h1 = static_cast<int>(r.sat_h1);
    v.tgd1 = r.tgd1;
    v.tgd2 = r.tgd2;
    v.aodc = static_cast<int>(r.aodc);
    return v;
}

}  // namespace vtx_test
