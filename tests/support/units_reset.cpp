/*
 * Runs the reset of one converter unit after another, so that tests sharing a process, such as the
 * plot column tests that call it before and after each test, start without state left by an
 * earlier one.
 */
#include "decode_binmsg.h"
#include "ephemeris.h"
#include "epoch_window.h"
#include "log_input.h"
#include "nav.h"
#include "obs.h"
#include "obs_summary.h"
#include "output_compression.h"
#include "output_staging.h"
#include "rinex.h"
#include "rinex_211.h"
#include "rinex_long_names.h"
#include "rinex_nav_format.h"
#include "rinex_split.h"
#include "rinex_version.h"
#include "run_options.h"
#include "run_support.h"
#include "signal_scan.h"
#include "subframe.h"
#include "tracking_plot.h"

namespace vtx_test {

// A unit that gains state outliving a run needs its reset added to this list.
void reset_all_units() {
    RINEX_reset();
    RINEX_reset_version();
    RINEX_reset_long_names();
    RINEX_nav_reset();
    RINEX_reset_split();
    RINEX_211_reset();
    Decode_reset();
    Obs_reset_module();
    Nav_reset();
    SF_reset();
    Eph_reset();
    Signal_scan_reset();
    Opt_reset();
    Epoch_reset();
    Summary_reset();
    Plot_reset();
    Stage_reset();
    Log_input_reset();
    Compress_reset();
}

}  // namespace vtx_test
