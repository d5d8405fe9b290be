// RINEX 4.00 observation writer. The observation file of 4.00 keeps the records of 3.05 and its
// header lines (4.00 adds only optional ones: DOI, LICENSE OF USE, STATION INFORMATION, none of
// which the log or the command line gives); the version line says 4.00.
#include "rinex_obs_writer.h"

namespace {

constexpr F32 RINEX_VERSION = 4.00F;

void header_400(HeaderText& h) {
    obs_std_put_version_line(h, RINEX_VERSION);
    obs_std_put_body_lines(h);
    obs_put_end_of_header(h);
}

void new_file_400() {}

}  // namespace

const OBS_WRITER_T RINEX_OBS_WRITER_400 = {header_400, obs_std_late_lines, obs_std_record,
                                           new_file_400};
