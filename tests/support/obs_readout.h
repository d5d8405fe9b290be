// What the observation store's copying readout (Obs_get_measurement) hands out for one
// satellite, into arrays that start zeroed: a slot without a measurement stays zero, as it does
// for a caller that clears its arrays first.
#pragma once

#include <array>

#include "obs.h"

namespace vtx_test {

struct StoreReadout {
    S16 ok = 0;
    std::array<U08, OBS_NUM_FREQ> signal_type{};
    std::array<S16, OBS_NUM_FREQ> cn0{};
    std::array<U08, OBS_NUM_FREQ> lli{};
    std::array<D64, OBS_NUM_FREQ> pr{};
    std::array<D64, OBS_NUM_FREQ> carr_phase{};
    std::array<F32, OBS_NUM_FREQ> doppler{};
};

inline StoreReadout store_readout(S16 gnss_type, S16 svid) {
    StoreReadout r;
    r.ok = Obs_get_measurement(gnss_type, svid, r.signal_type.data(), r.cn0.data(), r.lli.data(),
                               r.pr.data(), r.carr_phase.data(), r.doppler.data());
    return r;
}

}  // namespace vtx_test
