// Structural checks of a converted observation and navigation file: every line has the width the
// file format gives it, the header has its lines in their order, the records are whole and the
// counts they carry match what follows. Used by the robustness tests and by the fuzz target, so
// nothing here depends on the test framework.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vtx_test {

// The constellations and frequency mode of a run, as the command line selects them.
struct RunSelection {
    bool gps = true;
    bool qzss = true;
    bool sbas = true;
    bool glonass = true;
    bool beidou = true;
    bool dual_freq = false;
};

// The selection that the converter makes from its arguments (the log name first; every argument
// takes part in the scan for system letters and for "-dual_freq").
RunSelection selection_from_args(const std::vector<std::string>& args);

struct ObsFileCheck {
    std::string error;  // empty when every rule holds; otherwise the first broken rule
    std::size_t header_lines = 0;
    std::size_t epochs = 0;
    std::size_t satellite_lines = 0;
    std::size_t glonass_slots = 0;  // count field of the first GLONASS SLOT / FRQ # line
    bool ok() const { return error.empty(); }
};

// Header: every line 80 characters and a newline, labels in their order, the system text and the
// observation types of the selection, the slot group consistent with its count, TIME OF FIRST
// OBS and TIME OF LAST OBS equal to the first and last epoch (zeros or two dates in order when
// there is none).
// Records: epoch lines of 56 characters whose count field equals the satellite lines that follow;
// satellite lines of 67 characters (131 for BeiDou in dual-frequency mode), only of selected
// constellations, grouped G, R, C, J, S with ascending numbers; the file ends after a record.
ObsFileCheck check_obs_file(const std::string& text, const RunSelection& sel);

// The rules every observation file keeps, in every mode and with every option: header lines of
// 80 characters up to END OF HEADER, a receiver position that is a number (or star-filled), TIME
// OF FIRST / LAST OBS zeros or a date that exists; epoch lines of 56 characters (35 without the
// clock field of the later versions) with a date that exists (no month 13, day 0, hour 24 or '*')
// and as many satellite lines as their count says, each of a system the header lists, as wide as
// its observation types, every value a number or blank (no "nan", no "inf").
ObsFileCheck check_obs_file_any_mode(const std::string& text);

// The rule every navigation file keeps, of every version: each record's epoch (and each epoch
// line of a 4.00 parameter record) is a date that exists; empty when it holds.
std::string check_nav_dates_any_version(const std::string& text);

struct NavFileCheck {
    std::string error;
    std::size_t header_lines = 0;
    std::size_t gps_records = 0;
    std::size_t qzss_records = 0;
    std::size_t glonass_records = 0;
    std::size_t beidou_records = 0;
    bool ok() const { return error.empty(); }
    std::size_t records() const {
        return gps_records + qzss_records + glonass_records + beidou_records;
    }
};

// Header: the lines of the selection in their order, each of its label's width (RINEX VERSION /
// TYPE 80, PGM / RUN BY / DATE 79, COMMENT 67, IONOSPHERIC CORR 76, TIME SYSTEM CORR 76, LEAP
// SECONDS 72, END OF HEADER 73). Records: an 80-character first line, then six lines of 80 and
// one of 42 for GPS, QZSS and BeiDou, or three lines of 80 for GLONASS, only of selected
// constellations with numbers in range; the file ends after a record.
// With any_header the header is only searched for its END OF HEADER (options that fill header
// lines), and the records are checked alike.
NavFileCheck check_nav_file(const std::string& text, const RunSelection& sel,
                            bool any_header = false);

}  // namespace vtx_test
