// Real station observations replayed as extended measurement messages.
#include "reyk_replay.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vtx_test::reyk {
namespace {

constexpr double WEEK_SECONDS = 604800.0;

int own_number(char sys, int prn) {
    return sys == 'S' ? prn + 100 : prn;  // SBAS S23 is PRN 123
}

}  // namespace

std::string source_path(const char* name) {
    return std::string(VTX_SOURCE_DIR) + "/tests/data/reyk/" + name;
}

// The pseudorange decides whether the signal exists; phase, Doppler and strength may each be
// missing, which their has_ flags record. The indicators run parallel to the system's type list,
// so the phase's position in that list finds its indicator.
bool source_values(const spp::ObsFile& f, const spp::ObsSatellite& sat, const std::string& code,
                   SourceValues* v) {
    if (!spp::obs_value(f, sat, "C" + code, &v->c)) {
        return false;
    }
    v->has_l = spp::obs_value(f, sat, "L" + code, &v->l);
    v->has_d = spp::obs_value(f, sat, "D" + code, &v->d);
    v->has_s = spp::obs_value(f, sat, "S" + code, &v->s);
    const auto& types = f.types.at(sat.sys);
    for (std::size_t k = 0; k < types.size(); ++k) {
        if (types[k] == "L" + code) {
            v->lli = sat.lli[k];
        }
    }
    return true;
}

bool loss_of_lock(char lli) {
    return lli != ' ' && lli != '0';
}

Replay replay(const spp::ObsFile& f) {
    Replay r;
    std::map<int, int> k_num;
    for (const auto& [slot, k] : f.glonass_slots) {
        k_num[slot] = k;
    }
    U08 iod = 0;
    for (const spp::ObsEpoch& e : f.epochs) {
        const double t = spp::seconds_since_1980_jan_6(e.time);
        const auto wn = static_cast<U16>(std::floor(t / WEEK_SECONDS));
        // Rounded rather than truncated, because a fractional second in a double may lie just
        // below its millisecond. An epoch 172800 s into its week gives 172800000.
        const auto tow_ms = static_cast<U32>(std::llround((t - wn * WEEK_SECONDS) * 1000.0));
        std::vector<E5Record> records;
        for (const spp::ObsSatellite& sat : e.satellites) {
            for (const SignalMap& m : SIGNALS) {
                SourceValues v;
                // Signals outside the table are dropped, and the table's order sets the order of
                // one satellite's records.
                if (m.sys != sat.sys || !source_values(f, sat, m.source, &v)) {
                    continue;
                }
                E5Record rec{};
                rec.gnss_code = m.gnss_code;
                rec.signal_code = m.signal_code;
                rec.svid = static_cast<U08>(own_number(sat.sys, sat.prn));
                // A slot that the header does not list gets frequency number 0, since the map's
                // index operator inserts a zero.
                rec.k_num = static_cast<S16>(sat.sys == 'R' ? k_num[sat.prn] : 0);
                rec.cn0 = static_cast<U08>(std::lround(v.s));
                rec.pr = v.c;
                rec.carrier_cycle = v.l;
                rec.doppler_in_hz = static_cast<F32>(v.d);
                rec.ch_indicator = loss_of_lock(v.lli) ? 0x0008 : 0x0000;
                records.push_back(rec);
                // Noted only once a record exists, so the set holds just the codes the log really
                // carries.
                r.written_codes[sat.sys].insert(m.written);
            }
        }
        r.records += records.size();
        // An epoch of 150 records goes out as messages of 64, 64 and 22, all with the same iod,
        // week and time. An epoch without records sends none.
        for (std::size_t first = 0; first < records.size(); first += MAX_RECORDS) {
            const std::size_t n = std::min(MAX_RECORDS, records.size() - first);
            const std::vector<E5Record> part(records.begin() + static_cast<long>(first),
                                             records.begin() + static_cast<long>(first + n));
            r.log.frame(msg_e5(1, iod, wn, tow_ms, 30000, 0, part));
            ++r.messages;
        }
        // Advances once per epoch, not per message, so that the parts of one epoch share a value;
        // it wraps from 255 to 0.
        ++iod;
    }
    return r;
}

}  // namespace vtx_test::reyk
