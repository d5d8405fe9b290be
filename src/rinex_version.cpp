/*
 * Keeps the output version in one process-wide variable, so a change affects only later reads.
 */
#include "rinex_version.h"

namespace {

RINEX_VERSION_T Rinex_version = RINEX_VERSION_302;

}  // namespace

void RINEX_set_version(RINEX_VERSION_T version) {
    Rinex_version = version;
}

RINEX_VERSION_T RINEX_get_version() {
    return Rinex_version;
}

void RINEX_reset_version() {
    // Must stay equal to the variable's initialiser.
    Rinex_version = RINEX_VERSION_302;
}
