// The converter's console texts as a test expects them: the selection report, the parse
// statistics with their "Msg cnt:" line, the help text, and a log written into a directory and
// converted in-process.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "data_type.h"

namespace vtx_test {

// Msg_cnt in the order of the count line: 0xDC to 0xE5.
using MsgCounts = std::array<U32, 10>;
// Index into MsgCounts of a message id in 0xDC..0xE5.
constexpr std::size_t msg_index(U08 id) {
    return static_cast<std::size_t>(id - 0xDC);
}
MsgCounts counts_with(std::initializer_list<std::pair<U08, U32>> id_counts);

struct FrameCounters {
    U32 iteration = 0;  // frame starts found ("total header number")
    U32 succeed = 0;
    U32 cks_error = 0;
    U32 tail_mismatch = 0;
};

// The "Msg cnt: ..." line with its newline.
std::string msg_cnt_line(const MsgCounts& counts);
// The statistics block printed when the parse stops, the count line included.
std::string parse_statistics(const FrameCounters& c, const MsgCounts& counts);
// The selection report for the named constellations ("GPS", "QZSS", "SBAS", "GLONASS",
// "BeiDou"), in the order given.
std::string selection_report(const std::vector<std::string>& names);
std::string selection_report_all();
std::string help_text();
std::string usage_text();

}  // namespace vtx_test
