#include "example_scenarios.h"

namespace synth {

std::vector<ExampleScenario> example_scenarios(const std::string& source_dir) {
    std::vector<ExampleScenario> all;

    // GPS, GLONASS and BeiDou MEO from the ephemerides that station AREG (Arequipa, Peru)
    // received on 2020-06-17, seen from that station.
    ExampleScenario a;
    a.name = "example";
    a.log_file = source_dir + "examples/example.dat";
    a.config.nav_files = {source_dir + "tools/data/AREG00PER_R_20201690000_01D_MN_cut.rnx"};
    a.config.lat_deg = -16.4655;
    a.config.lon_deg = -71.4930;
    a.config.height_m = 2488.9;
    a.config.start = {2020, 6, 17, 8, 3, 47.0};
    a.config.duration_s = 320;
    a.config.meas = MeasKind::EXTENDED;
    a.config.beidou_b2i = true;
    a.config.systems = "GRC";
    a.config.seed = 20200617;
    all.push_back(a);

    // QZSS and the BeiDou GEO satellites from the DLR merged broadcast file of 2023-03-14,
    // seen from Tokyo, in the 0xDC + 0xDD form.
    ExampleScenario b;
    b.name = "example_2023";
    b.log_file = source_dir + "examples/example_2023.dat";
    b.config.nav_files = {source_dir + "tools/data/BRDM00DLR_S_20230730000_01D_MN.rnx"};
    b.config.lat_deg = 35.6762;
    b.config.lon_deg = 139.6503;
    b.config.height_m = 40.0;
    b.config.start = {2023, 3, 14, 1, 2, 0.0};
    b.config.duration_s = 300;
    b.config.meas = MeasKind::ORIGINAL;
    b.config.systems = "GRCJ";
    b.config.seed = 20230314;
    all.push_back(b);
    return all;
}

}  // namespace synth
