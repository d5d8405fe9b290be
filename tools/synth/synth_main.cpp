// synth: writes a receiver log synthesised from broadcast ephemerides (see log_synth.h).
//
//   synth --example NAME --source DIR --out FILE     one of the bundled example scenarios
//   synth --nav FILE [--nav FILE ...] --lat DEG --lon DEG --height M
//         --start YYYY-MM-DDTHH:MM:SS --duration S [--period-ms MS] [--meas e5|dd] [--b2i]
//         [--systems GRCJ] [--mask DEG] [--seed N] [--todays-sky] --out FILE
//   add --visible to print the satellites of the first epoch instead of writing a log.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "example_scenarios.h"
#include "log_synth.h"

namespace {

constexpr const char* USAGE =
    "usage: synth --example NAME [--source DIR] --out FILE\n"
    "       synth --nav FILE... --lat DEG --lon DEG --height M --start YYYY-MM-DDTHH:MM:SS\n"
    "             --duration S [--period-ms MS] [--meas e5|dd] [--b2i] [--systems GRCJ]\n"
    "             [--mask DEG] [--seed N] [--todays-sky] [--visible] --out FILE\n";

// Succeeds only when all six numbers are read in order; the seconds may carry a fraction. A
// failure can leave *t partly filled, so the return value alone tells whether a start was given.
bool parse_start(const char* text, synth::NavEpoch* t) {
    double sec = 0;
    if (std::sscanf(text, "%d-%d-%dT%d:%d:%lf", &t->year, &t->month, &t->day, &t->hour, &t->minute,
                    &sec) != 6)
        return false;
    t->second = sec;
    return true;
}

// Runs a synthesis shortened to one period, for example 200 ms as 0.2 s, because the satellite
// list, ephemerides and receiver position are taken from its result. The log bytes go to memory
// and are dropped on return.
int print_visible(const synth::SynthConfig& cfg) {
    synth::SynthConfig one = cfg;
    one.duration_s = one.period_ms / 1000.0;
    std::vector<unsigned char> bytes;
    synth::FrameWriter w(&bytes);
    synth::SynthResult res;
    std::string error;
    if (!synth::synthesise_log(one, w, &res, &error)) {
        std::fprintf(stderr, "synth: %s\n", error.c_str());
        return 1;
    }
    for (const synth::SynthSatellite& s : res.satellites) {
        double pr, el;
        // Called for the elevation only; pr is an output the call requires but the listing does
        // not use.
        synth::model_pseudorange(cfg, res.nav, s, res.receiver,
                                 synth::seconds_since_gps_origin(cfg.start), 0, &pr, &el);
        std::printf("%c%02d elevation %5.1f deg\n", s.sys, s.prn, el * 180 / 3.141592653589793);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    synth::SynthConfig cfg;
    std::string out_path, example, source_dir = ".";
    bool visible = false, have_start = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        // Moves i onto the value, so a branch may call it just once; the loop's own ++i then goes
        // to the next option. With --lat at index 3 it returns argv[4], and the loop goes on at 5.
        auto value = [&]() { return argv[++i]; };
        if (a == "--visible") {
            visible = true;
        } else if (a == "--b2i") {
            cfg.beidou_b2i = true;
        } else if (a == "--todays-sky") {
            cfg.todays_sky = true;
        } else if (!has_value) {
            // The three flags without a value are matched before this test, so they may stand last
            // on the command line. The branches below can rely on argv[i + 1] being there.
            std::fputs(USAGE, stderr);
            return 2;
        } else if (a == "--example") {
            example = value();
        } else if (a == "--source") {
            source_dir = value();
        } else if (a == "--out") {
            out_path = value();
        } else if (a == "--nav") {
            cfg.nav_files.push_back(value());
        } else if (a == "--lat") {
            cfg.lat_deg = std::atof(value());
        } else if (a == "--lon") {
            cfg.lon_deg = std::atof(value());
        } else if (a == "--height") {
            cfg.height_m = std::atof(value());
        } else if (a == "--start") {
            have_start = parse_start(value(), &cfg.start);
        } else if (a == "--duration") {
            cfg.duration_s = std::atof(value());
        } else if (a == "--period-ms") {
            // atoi gives 0 for text without a number, which the period check below rejects.
            cfg.period_ms = std::atoi(value());
        } else if (a == "--meas") {
            // Only dd selects ORIGINAL; any other word gives EXTENDED.
            cfg.meas = std::strcmp(value(), "dd") == 0 ? synth::MeasKind::ORIGINAL
                                                       : synth::MeasKind::EXTENDED;
        } else if (a == "--systems") {
            cfg.systems = value();
        } else if (a == "--mask") {
            cfg.mask_deg = std::atof(value());
        } else if (a == "--seed") {
            cfg.seed = static_cast<std::uint32_t>(std::strtoul(value(), nullptr, 10));
        } else {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    if (!example.empty()) {
        bool found = false;
        for (const synth::ExampleScenario& s : synth::example_scenarios(source_dir + "/"))
            if (s.name == example) {
                // Replaces the whole configuration, so options such as --seed or --mask have no
                // effect beside --example, wherever they stand. out_path and visible are separate
                // variables and survive.
                cfg = s.config;
                found = true;
            }
        if (!found) {
            std::fprintf(stderr, "synth: no example named %s\n", example.c_str());
            return 2;
        }
        have_start = true;
    }
    // Checked after the example is loaded, so both ways of configuring a run pass the same tests.
    // --visible needs no output path.
    if (!have_start || cfg.nav_files.empty() || cfg.period_ms <= 0 ||
        (out_path.empty() && !visible)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    if (visible)
        return print_visible(cfg);

    std::FILE* fp = std::fopen(out_path.c_str(), "wb");
    if (fp == nullptr) {
        std::fprintf(stderr, "synth: cannot create %s\n", out_path.c_str());
        return 1;
    }
    synth::SynthResult res;
    std::string error;
    bool ok;
    {
        // The inner block ends the writer's life before fclose, so it does not outlive the open
        // stream it was given.
        synth::FrameWriter w(fp);
        ok = synth::synthesise_log(cfg, w, &res, &error);
    }
    // fclose comes first in the condition so that the stream is closed even after a failed
    // synthesis. It also flushes, so a full disk may show up only here; testing ok keeps an
    // earlier message from being overwritten.
    if (std::fclose(fp) != 0 && ok) {
        ok = false;
        error = "write error";
    }
    if (!ok) {
        std::fprintf(stderr, "synth: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %d epochs, %llu bytes, GPS week %d\n", out_path.c_str(), res.epochs,
                static_cast<unsigned long long>(res.bytes), res.gps_week);
    for (const synth::SynthSatellite& s : res.satellites)
        std::printf("  %c%02d  %4d epochs  %4d navigation messages\n", s.sys, s.prn, s.epochs,
                    s.nav_messages);
    return 0;
}
