/*
 * Builds whole console texts as strings and prints nothing. Counts given as pairs of id and number
 * become a table in counts_with, msg_cnt_line turns such a table into one line, and
 * parse_statistics puts that line at the end of its block. The list of names in selection_report
 * is handled in the same spirit, one line a name. The other functions return the same text at each
 * call, and no state is kept between calls.
 */
#include "console_text.h"

#include <cstdio>

namespace vtx_test {

MsgCounts counts_with(std::initializer_list<std::pair<U08, U32>> id_counts) {
    // The whole table starts at zero, so an id that is not listed counts as 0.
    MsgCounts c{};
    for (const auto& [id, n] : id_counts) {
        // Id 0xDE lands at index 2. An id outside 0xDC..0xE5 makes at() throw instead of writing
        // beyond the table; if an id is listed twice, the later number wins.
        c.at(msg_index(id)) = n;
    }
    return c;
}

std::string msg_cnt_line(const MsgCounts& c) {
    // The longest line takes 9 characters for the title and 16 for each of the ten counts (name,
    // equals sign, ten digits, separator): 169 and the terminator fit.
    char line[256];
    std::snprintf(line, sizeof line,
                  "Msg cnt: 0xdc=%u 0xdd=%u 0xde=%u 0xdf=%u 0xe0=%u 0xe1=%u 0xe2=%u 0xe3=%u "
                  "0xe4=%u 0xe5=%u\n",
                  c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9]);
    return line;
}

std::string parse_statistics(const FrameCounters& f, const MsgCounts& counts) {
    // The double newline after tail_mismatch makes the blank line before the counts. The count
    // line ends with its own newline, so none is added here.
    return "\nRaw file parsing results: \n"
           "total header number = " +
           std::to_string(f.iteration) + "\n" +
           "succeed             = " + std::to_string(f.succeed) + "\n" +
           "cks_error           = " + std::to_string(f.cks_error) + "\n" +
           "tail_mismatch       = " + std::to_string(f.tail_mismatch) + "\n\n" +
           msg_cnt_line(counts);
}

std::string selection_report(const std::vector<std::string>& names) {
    // An empty list still gives the title and the closing blank line. Names are neither checked
    // nor sorted.
    std::string s = "\nOutput GNSS type include:\n";
    for (const std::string& n : names) {
        s += n + "\n";
    }
    return s + "\n";
}

std::string selection_report_all() {
    // The order is part of the text and differs from the order of the letters in help_text.
    return selection_report({"GPS", "QZSS", "SBAS", "GLONASS", "BeiDou"});
}

std::string help_text() {
    // Adjacent literals join with nothing between them, so a line of help ends only at a written
    // newline: the pieces "12h ", "or " and "1d" belong to one line.
    return "Usage: <options>\n"
           "\n"
           "options:\n"
           "\thelp, -h, --help - Show this help message.\n"
           "\t--version - Show the program's version.\n"
           "\tA - output all GNSS type.\n"
           "\tG - output GPS.\n"
           "\tR - output GLONASS.\n"
           "\tC - output BeiDou.\n"
           "\tJ - output QZSS.\n"
           "\tS - output SBAS. (not support nav yet)\n"
           "\t-dual_freq - output dual frequency observation. (BeiDou B2I only)\n"
           "\t-all_signals - output every signal of every GNSS type, Galileo included.\n"
           "\n"
           "\t-out_dir DIR - write both files into the folder DIR (created if missing, not its "
           "parents).\n"
           "\t-out_name NAME - name both files NAME.obs and NAME.nav.\n"
           "\t-start TIME - write no epoch before TIME (GPS time YYYY-MM-DDTHH:MM:SS[.fff]).\n"
           "\t-end TIME - write no epoch after TIME (GPS time YYYY-MM-DDTHH:MM:SS[.fff]).\n"
           "\t-interval SEC - write only the epochs whose GPS time is a multiple of SEC seconds "
           "(whole milliseconds).\n"
           "\t-marker NAME - MARKER NAME (up to 60 characters).\n"
           "\t-marker_number NUMBER - MARKER NUMBER (up to 20 characters).\n"
           "\t-marker_type TYPE - MARKER TYPE, such as GEODETIC (up to 20 characters).\n"
           "\t-observer NAME - OBSERVER (up to 20 characters).\n"
           "\t-agency NAME - AGENCY (up to 40 characters).\n"
           "\t-receiver NUMBER/TYPE/VERSION - REC # / TYPE / VERS (up to 20 characters each).\n"
           "\t-antenna NUMBER/TYPE - ANT # / TYPE (up to 20 characters each).\n"
           "\t-antenna_delta H/E/N - ANTENNA: DELTA H/E/N in metres.\n"
           "\t-position X/Y/Z - APPROX POSITION XYZ in metres (Earth-centred).\n"
           "\t-comment TEXT - one COMMENT line (up to 60 characters); may be given more than "
           "once.\n"
           "\t-rinex VERSION - write RINEX 3.02 (the default), 3.05, 4.00 or 2.11.\n"
           "\t-long_names ID - standard long file names for the station ID (such as REYK00ISL).\n"
           "\t-split PERIOD - one file pair per period of GPS time: 15m, 30m, 1h, 2h, 3h, 6h, 12h "
           "or "
           "1d.\n"
           "\n"
           "\t-crx - write the observation file in Compact RINEX (.crx instead of .obs).\n"
           "\t-gz - write every file gzip-compressed (.gz appended to its name).\n"
           "\t-summary - print an observation summary after the statistics.\n"
           "\t-plot FILE - draw a tracking plot of the epochs into the SVG file FILE.\n"
           "\n";
}

std::string usage_text() {
    return "Usage: convert_veltrox_raw raw_file system_type\n";
}

}  // namespace vtx_test
