// The navigation file in RINEX 3.05 and 4.00: header lines exactly for the parameters the log
// delivered, records in the documents' number format, the fourth GLONASS orbit line, the 4.00
// record kinds (EPH per message, ION and STO of the broadcasting satellite), the final header
// that outgrows the provisional one, and the values against the RINEX 3.02 file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "encode_beidou.h"
#include "encode_glonass.h"
#include "encode_gps.h"
#include "ephemeris.h"
#include "glo_bds_samples.h"
#include "gps_samples.h"
#include "log_builder.h"
#include "nav.h"
#include "nav_file_support.h"
#include "rinex.h"
#include "rinex_nav_format.h"
#include "rinex_version.h"
#include "run_support.h"

namespace vtx_test {
namespace {

using Lines = std::vector<std::string>;

// What a log carries besides the ephemerides of all five messages.
enum Part : unsigned {
    GPS_PAGE_18 = 1U << 0,   // from G01: GPS ionosphere, UTC, leap seconds
    QZSS_PAGE_18 = 1U << 1,  // from J02, data ID 3: QZSS's own set
    BDS_PAGE_10 = 1U << 2,   // D1 subframe 5 page 10 from C11: BeiDou UTC, leap seconds
    ALL_PARTS = GPS_PAGE_18 | QZSS_PAGE_18 | BDS_PAGE_10,
};

// Epochs of week 2253 with the navigation data of G01, J02, R01, C11 (D1, whose subframe 1
// carries the BeiDou ionosphere) and C01 (D2), and the parameter pages asked for.
LogBuilder every_system_log(unsigned parts, synth::GlonassEphemerisValues r01 = glonass_values_of(
                                                glonass_named("BRDM00DLR_S_2023_R01_0015"))) {
    const auto g01 = synth::encode_gps_ephemeris(gps_g01_2023_03_14());
    const auto j02 = synth::encode_gps_ephemeris(qzss_j02_2023_03_14());
    const auto r01_strings = synth::encode_glonass_strings(r01);
    const auto c11_sf = synth::encode_bd2_d1_ephemeris(
        beidou_values_of(beidou_named("AREG00PER_R_2020_C11_0300")), beidou_sample_iono(), 270018);
    const auto c01_pages = synth::encode_bd2_d2_subframe1(
        beidou_values_of(beidou_named("BRDM00DLR_S_2023_C01_0000")), 172800);

    LogBuilder log;
    NavLogEpochs epoch(log);
    epoch();
    for (U08 s = 1; s <= 3; ++s) {
        log.frame(msg_e0(1, s, g01[s - 1u].data()));
        log.frame(msg_e0(194, s, j02[s - 1u].data()));
    }
    epoch();
    for (U08 s = 1; s <= 5; ++s) {
        log.frame(msg_e1(65, s, r01_strings[s - 1u].data()));
    }
    for (U08 s = 1; s <= 3; ++s) {
        log.frame(msg_e2(211, s, c11_sf[s - 1u].data()));
    }
    for (const auto& page : c01_pages) {
        log.frame(msg_e3(201, 1, page.data()));
    }
    epoch();
    // Sent at 172812 s (TOW count 28803 counts to the next subframe).
    if ((parts & GPS_PAGE_18) != 0) {
        log.frame(msg_e0(
            1, 4, synth::encode_gps_subframe4_page18(gps_iono_utc_2023_03_14(), 28803).data()));
    }
    if ((parts & QZSS_PAGE_18) != 0) {
        log.frame(msg_e0(194, 4,
                         synth::encode_gps_subframe4_page18(qzss_iono_2023_03_14(), 28803).data()));
    }
    if ((parts & BDS_PAGE_10) != 0) {
        synth::BeidouUtcValues utc;
        utc.delta_t_ls = 4;
        utc.delta_t_lsf = 4;
        utc.wn_lsf = 897 % 256;  // BDT week of 2017-01-01
        utc.dn = 0;
        utc.a0 = -9.3132257462e-10;
        utc.a1 = 8.881784197e-16;
        log.frame(msg_e2(211, 5, synth::encode_bd2_d1_subframe5_page10(utc, 172800 - 14).data()));
    }
    epoch();
    return log;
}

// The records of a body: a record starts at every line whose first column is not blank, except
// the line after a RINEX 4.00 "> " line, which belongs to it.
std::vector<Lines> records_of(const Lines& body) {
    std::vector<Lines> records;
    for (const std::string& line : body) {
        const bool after_marker = !records.empty() && records.back().back()[0] == '>';
        if (!line.empty() && line[0] != ' ' && !after_marker) {
            records.emplace_back();
        }
        if (!records.empty()) {
            records.back().push_back(line);
        }
    }
    return records;
}

Lines lines_of(const NavFile& f) {
    Lines all = f.header;
    all.insert(all.end(), f.body.begin(), f.body.end());
    return all;
}

// The labels of the header lines between PGM / RUN BY / DATE and END OF HEADER, with the
// correction type of the IONOSPHERIC CORR and TIME SYSTEM CORR lines.
Lines parameter_lines(const NavFile& f) {
    Lines labels;
    for (const std::string& line : f.header) {
        const std::string label = line.size() > 60 ? line.substr(60) : "";
        if (label.rfind("IONOSPHERIC CORR", 0) == 0 || label.rfind("TIME SYSTEM CORR", 0) == 0) {
            labels.push_back(line.substr(0, 4));
        } else if (label.rfind("LEAP SECONDS", 0) == 0) {
            labels.push_back("LEAP " + line.substr(24, 3));
        }
    }
    return labels;
}

// All numbers of a record's lines after the first (and the three clock fields of the first);
// blank fields read as NaN.
std::vector<double> record_numbers(const Lines& record) {
    std::vector<double> values;
    for (std::size_t i = 0; i < record.size(); ++i) {
        const std::size_t first = i == 0 ? 23 : 4;
        for (std::size_t pos = first; pos + 19 <= record[i].size(); pos += 19) {
            const std::string field = record[i].substr(pos, 19);
            values.push_back(field.find_first_not_of(' ') == std::string::npos
                                 ? std::nan("")
                                 : std::strtod(field.c_str(), nullptr));
        }
    }
    return values;
}

using NavVersionsTest = NavConversionTest;

// The whole file of a log with every message and parameter page: the header of each version and
// one record of each system (GPS, QZSS, GLONASS, BeiDou D1 and D2), with 4.00's parameter records.
TEST_F(NavVersionsTest, GoldenFilesOfEveryMessage) {
    const LogBuilder log = every_system_log(ALL_PARTS);
    const Lines golden_305 = {
        "     3.05           N: GNSS NAV DATA    M: Mixed            RINEX VERSION / TYPE",
        "convert_veltrox_raw                     20251222 000000 UTC PGM / RUN BY / DATE",
        "convert_veltrox_raw 0.1                                     COMMENT",
        "GPSA   2.8871E-08  7.4506E-09 -1.1921E-07  0.0000E+00 A 01  IONOSPHERIC CORR",
        "GPSB   1.3312E+05  0.0000E+00 -2.6214E+05  1.3107E+05 A 01  IONOSPHERIC CORR",
        "QZSA   2.9802E-08 -2.2352E-08 -3.5763E-07 -2.3842E-07 A 02  IONOSPHERIC CORR",
        "QZSB   1.2083E+05 -6.5536E+04  9.8304E+05  3.2113E+06 A 02  IONOSPHERIC CORR",
        "BDSA   3.3528E-08  6.7055E-08 -1.0133E-06  1.6093E-06 D 11  IONOSPHERIC CORR",
        "BDSB   1.1878E+05  3.2768E+04  7.8643E+05 -7.8643E+05 D 11  IONOSPHERIC CORR",
        "GPUT -5.5879354477E-09-3.552713679E-15 405504 2253 G01    2 TIME SYSTEM CORR",
        "QZUT  2.7939677238E-09 1.687538997E-14 503808 2253 J02    6 TIME SYSTEM CORR",
        "BDUT -9.3132257462E-10 8.881784197E-16     14 2253 C11    7 TIME SYSTEM CORR",
        "GLUT -9.3132257462E-10 0.000000000E+00 172800 2253 R01    3 TIME SYSTEM CORR",
        "    18    18  2185     7GPS                                 LEAP SECONDS",
        "                                                            END OF HEADER",
        "G01 2023 03 14 00 00 00 2.030883915722E-04-3.865352482535E-12 0.000000000000E+00",
        "     1.200000000000E+01-7.940625000000E+01 3.783729036073E-09 2.407791404577E+00",
        "    -4.297122359276E-06 1.251155254431E-02 6.118789315224E-06 5.153655818939E+03",
        "     1.728000000000E+05-5.587935447693E-09-2.637111594763E+00-1.918524503708E-07",
        "     9.897955881820E-01 2.768750000000E+02 9.405539660537E-01-7.681391389355E-09",
        "    -1.153619481453E-10 1.000000000000E+00 2.253000000000E+03 0.000000000000E+00",
        "     2.400000000000E+00 0.000000000000E+00 4.656612873077E-09 1.200000000000E+01",
        "     1.656180000000E+05 4.000000000000E+00",
        "J02 2023 03 14 00 00 00-1.166015863419E-06-1.136868377216E-13 0.000000000000E+00",
        "     1.890000000000E+02 8.759375000000E+02 2.309381909312E-09 2.468086450964E+00",
        "     2.613849937916E-05 7.465222640894E-02 9.611248970031E-06 6.493654895782E+03",
        "     1.728000000000E+05 3.432855010033E-06 1.588643348046E+00-5.383044481277E-07",
        "     7.207620626787E-01-2.082187500000E+02-1.566264551834E+00-3.079413984238E-09",
        "     6.371693978058E-10 2.000000000000E+00 2.253000000000E+03 1.000000000000E+00",
        "     3.400000000000E+00 0.000000000000E+00 0.000000000000E+00 9.570000000000E+02",
        "     1.692060000000E+05 0.000000000000E+00",
        "R01 2023 03 14 00 15 00 2.470612525940E-05 0.000000000000E+00 1.728300000000E+05",
        "     5.763751464844E+03-1.299090385437E+00 0.000000000000E+00 0.000000000000E+00",
        "     1.183432617188E+04 2.693783760071E+00-9.313225746155E-10 1.000000000000E+00",
        "     2.185887109375E+04-1.114941596985E+00-2.793967723846E-09 0.000000000000E+00",
        "     1.000000000000E+00 0.000000000000E+00 0.000000000000E+00 0.000000000000E+00",
        "C11 2020 06 17 03 00 00-4.332371754572E-04-2.399858090030E-11-1.355252715607E-20",
        "     3.000000000000E+00-9.331250000000E+01 3.061556097529E-09-1.408719506982E+00",
        "    -4.551373422146E-06 1.835979637690E-03 7.297843694687E-06 5.282607902527E+03",
        "     2.700000000000E+05 4.190951585770E-08 2.006438035992E+00 4.703179001808E-08",
        "     9.899887314044E-01 2.262031250000E+02-2.129047482368E+00-6.571345151474E-09",
        "    -1.053615315878E-10                    7.540000000000E+02                   ",
        "     2.400000000000E+00 0.000000000000E+00 3.999999886872E-09 1.099999979992E-09",
        "     2.700180000000E+05 2.000000000000E+00",
        "C01 2023 03 14 00 00 00 9.046400664374E-04-2.554401135058E-12 0.000000000000E+00",
        "     1.000000000000E+00-3.750000000000E+02-5.073425614255E-09 1.683062668784E+00",
        "    -1.228973269463E-05 4.603102570400E-04 1.775566488504E-06 6.493347337723E+03",
        "     1.728000000000E+05 2.281740307808E-07-2.811183080328E+00-5.448237061501E-08",
        "     9.101733839176E-02-6.017187500000E+01-2.597370730254E+00 6.233831092658E-09",
        "     4.318037006431E-10                    8.970000000000E+02                   ",
        "     2.400000000000E+00 0.000000000000E+00-5.400000002709E-09-9.699999914403E-09",
        "     1.728270000000E+05 0.000000000000E+00",
    };
    EXPECT_EQ(lines_of(convert(RINEX_VERSION_305, log, {"G", "R", "C", "J"})), golden_305);
    const Lines golden_400 = {
        "     4.00           N: GNSS NAV DATA    M: Mixed            RINEX VERSION / TYPE",
        "convert_veltrox_raw                     20251222 000000 UTC PGM / RUN BY / DATE",
        "convert_veltrox_raw 0.1                                     COMMENT",
        "    18    18  2185     7GPS                                 LEAP SECONDS",
        "                                                            END OF HEADER",
        "> EPH G01 LNAV",
        "G01 2023 03 14 00 00 00 2.030883915722E-04-3.865352482535E-12 0.000000000000E+00",
        "     1.200000000000E+01-7.940625000000E+01 3.783729036073E-09 2.407791404577E+00",
        "    -4.297122359276E-06 1.251155254431E-02 6.118789315224E-06 5.153655818939E+03",
        "     1.728000000000E+05-5.587935447693E-09-2.637111594763E+00-1.918524503708E-07",
        "     9.897955881820E-01 2.768750000000E+02 9.405539660537E-01-7.681391389355E-09",
        "    -1.153619481453E-10 1.000000000000E+00 2.253000000000E+03 0.000000000000E+00",
        "     2.400000000000E+00 0.000000000000E+00 4.656612873077E-09 1.200000000000E+01",
        "     1.656180000000E+05 4.000000000000E+00",
        "> EPH J02 LNAV",
        "J02 2023 03 14 00 00 00-1.166015863419E-06-1.136868377216E-13 0.000000000000E+00",
        "     1.890000000000E+02 8.759375000000E+02 2.309381909312E-09 2.468086450964E+00",
        "     2.613849937916E-05 7.465222640894E-02 9.611248970031E-06 6.493654895782E+03",
        "     1.728000000000E+05 3.432855010033E-06 1.588643348046E+00-5.383044481277E-07",
        "     7.207620626787E-01-2.082187500000E+02-1.566264551834E+00-3.079413984238E-09",
        "     6.371693978058E-10 2.000000000000E+00 2.253000000000E+03 1.000000000000E+00",
        "     3.400000000000E+00 0.000000000000E+00 0.000000000000E+00 9.570000000000E+02",
        "     1.692060000000E+05 0.000000000000E+00",
        "> STO R01 FDMA",
        "    2023 03 14 00 00 00 GLUT                                  UTC(SU)           ",
        "     1.728300000000E+05-9.313225746155E-10 0.000000000000E+00 0.000000000000E+00",
        "> EPH R01 FDMA",
        "R01 2023 03 14 00 15 00 2.470612525940E-05 0.000000000000E+00 1.728300000000E+05",
        "     5.763751464844E+03-1.299090385437E+00 0.000000000000E+00 0.000000000000E+00",
        "     1.183432617188E+04 2.693783760071E+00-9.313225746155E-10 1.000000000000E+00",
        "     2.185887109375E+04-1.114941596985E+00-2.793967723846E-09 0.000000000000E+00",
        "     1.000000000000E+00 0.000000000000E+00 0.000000000000E+00 0.000000000000E+00",
        "> ION C11 D1D2",
        "    2020 06 17 03 00 18 3.352761268616E-08 6.705522537231E-08-1.013278961182E-06",
        "     1.609325408936E-06 1.187840000000E+05 3.276800000000E+04 7.864320000000E+05",
        "    -7.864320000000E+05 0.000000000000E+00",
        "> EPH C11 D1",
        "C11 2020 06 17 03 00 00-4.332371754572E-04-2.399858090030E-11-1.355252715607E-20",
        "     3.000000000000E+00-9.331250000000E+01 3.061556097529E-09-1.408719506982E+00",
        "    -4.551373422146E-06 1.835979637690E-03 7.297843694687E-06 5.282607902527E+03",
        "     2.700000000000E+05 4.190951585770E-08 2.006438035992E+00 4.703179001808E-08",
        "     9.899887314044E-01 2.262031250000E+02-2.129047482368E+00-6.571345151474E-09",
        "    -1.053615315878E-10                    7.540000000000E+02                   ",
        "     2.400000000000E+00 0.000000000000E+00 3.999999886872E-09 1.099999979992E-09",
        "     2.700180000000E+05 2.000000000000E+00",
        "> EPH C01 D2",
        "C01 2023 03 14 00 00 00 9.046400664374E-04-2.554401135058E-12 0.000000000000E+00",
        "     1.000000000000E+00-3.750000000000E+02-5.073425614255E-09 1.683062668784E+00",
        "    -1.228973269463E-05 4.603102570400E-04 1.775566488504E-06 6.493347337723E+03",
        "     1.728000000000E+05 2.281740307808E-07-2.811183080328E+00-5.448237061501E-08",
        "     9.101733839176E-02-6.017187500000E+01-2.597370730254E+00 6.233831092658E-09",
        "     4.318037006431E-10                    8.970000000000E+02                   ",
        "     2.400000000000E+00 0.000000000000E+00-5.400000002709E-09-9.699999914403E-09",
        "     1.728270000000E+05 0.000000000000E+00",
        "> ION G01 LNAV",
        "    2023 03 14 00 00 12 2.887099981308E-08 7.450580596924E-09-1.192092895508E-07",
        "     0.000000000000E+00 1.331200000000E+05 0.000000000000E+00-2.621440000000E+05",
        "     1.310720000000E+05 0.000000000000E+00",
        "> STO G01 LNAV",
        "    2023 03 16 16 38 24 GPUT                                  UTC(USNO)         ",
        "     1.728120000000E+05-5.587935447693E-09-3.552713678801E-15 0.000000000000E+00",
        "> ION J02 LNAV",
        "    2023 03 14 00 00 12 2.980232238770E-08-2.235174179077E-08-3.576278686523E-07",
        "    -2.384185791016E-07 1.208320000000E+05-6.553600000000E+04 9.830400000000E+05",
        "     3.211264000000E+06 1.000000000000E+00",
        "> STO J02 LNAV",
        "    2023 03 17 19 56 48 QZUT                                  UTC(NICT)         ",
        "     1.728120000000E+05 2.793967723846E-09 1.687538997430E-14 0.000000000000E+00",
        "> STO C11 D1D2",
        "    2023 03 12 00 00 00 BDUT                                  UTC(NTSC)         ",
        "     1.727860000000E+05-9.313225746155E-10 8.881784197001E-16 0.000000000000E+00",
    };
    EXPECT_EQ(lines_of(convert(RINEX_VERSION_400, log, {"G", "R", "C", "J"})), golden_400);
}

// A header line for each parameter set the log delivered of a selected constellation, and none
// for the others; LEAP SECONDS from the first of GPS, QZSS and BeiDou that delivered a count.
TEST_F(NavVersionsTest, HeaderLinesExactlyForWhatTheLogDelivered) {
    struct Case {
        const char* name;
        unsigned parts;
        std::vector<std::string> options;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"everything",
         ALL_PARTS,
         {"G", "R", "C", "J"},
         {"GPSA", "GPSB", "QZSA", "QZSB", "BDSA", "BDSB", "GPUT", "QZUT", "BDUT", "GLUT",
          "LEAP GPS"}},
        {"no QZSS page",
         GPS_PAGE_18 | BDS_PAGE_10,
         {"G", "R", "C", "J"},
         {"GPSA", "GPSB", "BDSA", "BDSB", "GPUT", "BDUT", "GLUT", "LEAP GPS"}},
        // The BeiDou ionosphere comes with the ephemeris (D1 subframe 1), its UTC with page 10.
        {"no page at all", 0, {"G", "R", "C", "J"}, {"BDSA", "BDSB", "GLUT"}},
        {"BeiDou leap seconds",
         BDS_PAGE_10,
         {"G", "R", "C", "J"},
         {"BDSA", "BDSB", "BDUT", "GLUT", "LEAP BDS"}},
        {"QZSS leap seconds in GPS time",
         QZSS_PAGE_18,
         {"J"},
         {"QZSA", "QZSB", "QZUT", "LEAP GPS"}},
        // Pages of constellations not selected: only the leap seconds, which hold for any file.
        {"GLONASS alone", ALL_PARTS, {"R"}, {"GLUT", "LEAP GPS"}},
        {"GPS alone", ALL_PARTS, {"G"}, {"GPSA", "GPSB", "GPUT", "LEAP GPS"}},
    };
    for (const Case& c : cases) {
        const NavFile f = convert(RINEX_VERSION_305, every_system_log(c.parts), c.options);
        EXPECT_EQ(parameter_lines(f), c.expected) << c.name;
        if (c.expected.back() == "LEAP BDS") {
            // The BeiDou count with its announced leap second: week 897 (2017-01-01) from the
            // 8 bits broadcast, day 0.
            EXPECT_EQ(f.header[f.header.size() - 2].substr(0, 27), "     4     4   897     0BDS");
        }
        // 4.00 keeps only LEAP SECONDS in its header; the sets become records.
        const NavFile g = convert(RINEX_VERSION_400, every_system_log(c.parts), c.options);
        Lines leap;
        for (const std::string& l : c.expected) {
            if (l.rfind("LEAP", 0) == 0) {
                leap.push_back(l);
            }
        }
        EXPECT_EQ(parameter_lines(g), leap) << c.name;
    }
}

// The satellite and time mark of an IONOSPHERIC CORR line name a satellite of the line's system;
// a set a QZSS satellite relays (GPS parameters, data ID 0) leaves them blank, while the TIME
// SYSTEM CORR line names the QZSS satellite in its source field.
TEST_F(NavVersionsTest, RelayedGpsParametersNameNoGpsSatellite) {
    synth::GpsIonoUtcValues relayed = gps_iono_utc_2023_03_14();
    relayed.data_id = 0;
    LogBuilder log;
    log.frame(msg_dc(1, 2253, 172800000, 1000));
    log.frame(msg_e0(194, 4, synth::encode_gps_subframe4_page18(relayed, 28801).data()));
    const NavFile f = convert(RINEX_VERSION_305, log, {"G", "J"});
    ASSERT_EQ(parameter_lines(f), (Lines{"GPSA", "GPSB", "GPUT", "LEAP GPS"}));
    EXPECT_EQ(f.header[3].substr(53), "       IONOSPHERIC CORR");
    EXPECT_EQ(f.header[5].substr(50, 10), " J02    2 ");
}

// RUN BY is the -agency value, in its 20 columns; the program's name and version, nothing of the
// receiver's firmware.
TEST_F(NavVersionsTest, ProgramLinesNameTheProgramAndTheAgency) {
    for (const RINEX_VERSION_T v : {RINEX_VERSION_305, RINEX_VERSION_400}) {
        const NavFile f =
            convert(v, every_system_log(0), {"G", "-agency", "Icelandic Met Office (IMO)"});
        ASSERT_GE(f.header.size(), 3U);
        EXPECT_EQ(f.header[1].substr(0, 40), "convert_veltrox_raw Icelandic Met Office");
        EXPECT_EQ(f.header[1].substr(60), "PGM / RUN BY / DATE");
        EXPECT_EQ(f.header[2].substr(0, 24), "convert_veltrox_raw 0.1 ");
        EXPECT_EQ(f.header[2].substr(60), "COMMENT");
        for (const std::string& line : f.header) {
            EXPECT_EQ(line.find("Veltrox"), std::string::npos) << line;
        }
    }
}

// The records hold the 3.02 file's values: the same numbers in the standard format, except the
// GLONASS health (the most significant bit of B_n in 3.05) and the BeiDou spare fields (blank).
TEST_F(NavVersionsTest, RecordValuesEqualThe302File) {
    const LogBuilder log = every_system_log(ALL_PARTS);
    const std::vector<Lines> old_records = records_of(convert(log, {"G", "R", "C", "J"}).body);
    const std::vector<Lines> new_records =
        records_of(convert(RINEX_VERSION_305, log, {"G", "R", "C", "J"}).body);
    ASSERT_EQ(old_records.size(), 5U);
    ASSERT_EQ(new_records.size(), 5U);
    for (std::size_t r = 0; r < old_records.size(); ++r) {
        ASSERT_EQ(old_records[r][0].substr(0, 3), new_records[r][0].substr(0, 3));
        const std::vector<double> old_values = record_numbers(old_records[r]);
        const std::vector<double> new_values = record_numbers(new_records[r]);
        const bool glonass = old_records[r][0][0] == 'R';
        // GLONASS: the fourth orbit line more in 3.05; the others as many.
        ASSERT_EQ(new_values.size(), old_values.size() + (glonass ? 4 : 0)) << r;
        for (std::size_t k = 0; k < old_values.size(); ++k) {
            const bool beidou_spare = old_records[r][0][0] == 'C' && (k == 20 || k == 22);
            if (beidou_spare) {
                EXPECT_TRUE(std::isnan(new_values[k])) << r << " field " << k;
                continue;
            }
            if (glonass && k == 6) {
                continue;  // health
            }
            if (old_records[r][0][0] == 'J' && k == 28) {
                // QZSS writes the fit interval flag: 0 for the four hours of the 3.02 file.
                EXPECT_EQ(old_values[k], 4.0);
                EXPECT_EQ(new_values[k], 0.0);
                continue;
            }
            EXPECT_EQ(new_values[k], old_values[k]) << old_records[r][0] << " field " << k;
        }
        // The epoch fields zero-padded, the satellite number too.
        EXPECT_EQ(new_records[r][0].substr(4, 19).find(' ', 4), 4U);
    }
}

// The fourth GLONASS orbit line of 3.05 from the strings: status flags (bits 0-1 M, 2-3 P, 4 P2,
// 5-6 P1, 7 P3, 8 P4), the L1/L2 group delay difference, F_T and the health flags (bit 2 l_n);
// the GLONASS-M fields are blank for a satellite that does not say it is one. The health of the
// first orbit line is the most significant bit of B_n.
TEST_F(NavVersionsTest, GlonassFourthOrbitLine) {
    struct Case {
        const char* name;
        int m, p, p1, p2, p3, p4, ln, bn, ft_code;
        double delta_tau_n;
        const char* line1_health;
        const char* line4;
    };
    const std::vector<Case> cases = {
        {"GLONASS-M, every flag", 1, 3, 3, 1, 1, 1, 1, 4, 7, 2.793967723846e-09,
         " 1.000000000000E+00",
         "     5.090000000000E+02 2.793967723846E-09 7.000000000000E+00 4.000000000000E+00"},
        {"GLONASS-M, P1 and l_n only", 1, 0, 1, 0, 0, 0, 1, 3, 2, -9.313225746155e-10,
         " 0.000000000000E+00",
         "     3.300000000000E+01-9.313225746155E-10 2.000000000000E+00 4.000000000000E+00"},
        {"GLONASS", 0, 3, 2, 1, 1, 1, 1, 0, 7, 2.793967723846e-09, " 0.000000000000E+00",
         "     2.080000000000E+02                                       0.000000000000E+00"},
    };
    for (const Case& c : cases) {
        synth::GlonassEphemerisValues v =
            glonass_values_of(glonass_named("BRDM00DLR_S_2023_R01_0015"));
        v.m = c.m;
        v.p = c.p;
        v.p1 = c.p1;
        v.p2 = c.p2;
        v.p3 = c.p3;
        v.p4 = c.p4;
        v.ln = c.ln;
        v.bn = c.bn;
        v.ft_code = c.ft_code;
        v.delta_tau_n = c.delta_tau_n;
        const NavFile f = convert(RINEX_VERSION_305, every_system_log(0, v), {"R"});
        const std::vector<Lines> records = records_of(f.body);
        ASSERT_EQ(records.size(), 1U) << c.name;
        ASSERT_EQ(records[0].size(), 5U) << c.name;
        EXPECT_EQ(records[0][1].substr(61), c.line1_health) << c.name;
        EXPECT_EQ(records[0][4], c.line4) << c.name;
    }
}

// RINEX 4.00 writes a parameter record when a set changes, naming the satellite that sent the
// change; the same set from another satellite, or again, writes none.
TEST_F(NavVersionsTest, Rinex400ParameterRecordsWhenASetChanges) {
    const auto g01 = synth::encode_gps_ephemeris(gps_g01_2023_03_14());
    synth::GpsIonoUtcValues changed = gps_iono_utc_2023_03_14();
    changed.alpha[0] = 3.7253E-08;
    LogBuilder log;
    log.frame(msg_dc(1, 2253, 172800000, 1000));
    log.frame(
        msg_e0(5, 4, synth::encode_gps_subframe4_page18(gps_iono_utc_2023_03_14(), 28801).data()));
    log.frame(
        msg_e0(7, 4, synth::encode_gps_subframe4_page18(gps_iono_utc_2023_03_14(), 28802).data()));
    log.frame(
        msg_e0(5, 4, synth::encode_gps_subframe4_page18(gps_iono_utc_2023_03_14(), 28926).data()));
    for (U08 s = 1; s <= 3; ++s) {
        log.frame(msg_e0(1, s, g01[s - 1u].data()));
    }
    log.frame(msg_e0(9, 4, synth::encode_gps_subframe4_page18(changed, 29051).data()));
    const NavFile f = convert(RINEX_VERSION_400, log, {"G"});
    Lines markers;
    for (const std::string& line : f.body) {
        if (line[0] == '>') {
            markers.push_back(line);
        }
    }
    EXPECT_EQ(markers,
              (Lines{"> ION G05 LNAV", "> STO G05 LNAV", "> EPH G01 LNAV", "> ION G09 LNAV"}));
    // The first set's transmission: TOW count 28801, the subframe began 6 s before 172806 s.
    ASSERT_GE(f.body.size(), 2U);
    EXPECT_EQ(f.body[1].substr(0, 23), "    2023 03 14 00 00 00");
    // The header has the 3.05 version's LEAP SECONDS line and nothing of the sets.
    EXPECT_EQ(parameter_lines(f), (Lines{"LEAP GPS"}));
    // No GPS selected: no record of its sets.
    const NavFile none = convert(RINEX_VERSION_400, log, {"R"});
    EXPECT_TRUE(none.body.empty()) << testing::PrintToString(none.body);
}

// The provisional header holds no parameter line: once the log delivered some, the final header
// is longer, and the records move behind it unchanged (through more than one chunk of the move).
TEST(NavHeaderInPlaceTest, FinalHeaderLongerThanTheProvisionalOneMovesTheRecords) {
    reset_all_units();
    RINEX_set_version(RINEX_VERSION_305);
    RINEX_set_output_measurement(GNSS_TYPE_GPS);
    const auto g01 = synth::encode_gps_ephemeris(gps_g01_2023_03_14());
    ASSERT_NE(Eph_gps_qzss_update(g01[0].data(), Eph_gps_qzss_get_reference(GNSS_TYPE_GPS, 1)), 0);
    std::FILE* fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    rinex_write_nav_header(fp);
    const long provisional = std::ftell(fp);
    // About 130 KiB of records: the move takes several chunks.
    for (int i = 0; i < 200; ++i) {
        rinex_write_nav_body(fp, 1, GNSS_TYPE_GPS);
    }
    const long records_end = std::ftell(fp);
    std::string records(static_cast<std::size_t>(records_end - provisional), '\0');
    std::fseek(fp, provisional, SEEK_SET);
    ASSERT_EQ(std::fread(records.data(), 1, records.size(), fp), records.size());

    const F32 a[4] = {1.0e-8F, 0.0F, 0.0F, 0.0F};
    const S32 b[4] = {100000, 0, 0, 0};
    Nav_set_iono_parameter(GNSS_TYPE_GPS, a, b);
    Nav_set_delta_t_ls(GNSS_TYPE_GPS, 18);
    std::fseek(fp, 0, SEEK_SET);
    rinex_write_nav_header(fp);
    std::fflush(fp);
    const std::string final_header = rinex_nav_305_header();
    // GPSA, GPSB and LEAP SECONDS added.
    EXPECT_EQ(final_header.size(), static_cast<std::size_t>(provisional) + 77 + 77 + 73);

    std::fseek(fp, 0, SEEK_END);
    const long end = std::ftell(fp);
    std::string text(static_cast<std::size_t>(end), '\0');
    std::fseek(fp, 0, SEEK_SET);
    ASSERT_EQ(std::fread(text.data(), 1, text.size(), fp), text.size());
    std::fclose(fp);
    EXPECT_EQ(text, final_header + records);
    EXPECT_EQ(RINEX_has_write_error(), 0);
    reset_all_units();
}

}  // namespace
}  // namespace vtx_test
