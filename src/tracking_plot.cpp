// Tracking plot: the written epochs gathered into at most MAX_COLUMNS columns of time, and the
// SVG picture drawn from them. A column starts one measurement period wide; when the epochs no
// longer fit, neighbouring columns are merged in pairs and the width doubles, so memory is one
// row of columns per satellite seen and one per constellation, whatever the length of the log.
#include "tracking_plot.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "epoch_satellites.h"
#include "obs.h"
#include "output_staging.h"
#include "rinex.h"

namespace {

// On a plot area of 1000 pixels, 2000 columns are half a pixel each, so merging starts only once
// columns are finer than the picture shows. It is also the fixed length of P.columns and of each
// measured satellite's cells, so a column index must stay below it.
constexpr int MAX_COLUMNS = 2000;
// Column width when the first epoch gives no measurement period.
constexpr std::int64_t DEFAULT_COLUMN_MS = 1000;
constexpr std::size_t NUM_SYSTEMS = EPOCH_CONSTELLATIONS.size();

constexpr const char* OPEN_ERROR_FORMAT = "Plot file %s open error\n";
constexpr const char* WRITE_ERROR_FORMAT = "Plot file %s write error\n";
constexpr const char* PLOT_WORD = "-plot";
// As every option whose value is missing is refused.
constexpr const char* MISSING_NAME_FORMAT = "convert_veltrox_raw: %s needs a value\n";
constexpr const char* SHARED_FILE_FORMAT = "Plot file %s would overwrite another output file\n";
constexpr const char* OVERWRITE_ERROR_FORMAT = "Output file %s would overwrite the raw file\n";
constexpr const char* NO_FOLDER_FORMAT =
    "convert_veltrox_raw: %s: \"%s\" is no file name in an existing folder\n";
constexpr const char* CREATE_WHAT = "cannot create";
constexpr const char* OVERWRITE_WHY = "the plot would replace the raw log itself";
constexpr const char* SHARED_WHY = "the plot would replace another output file of the run";
constexpr const char* WRITE_WHAT = "cannot write";
// A value longer than this is not repeated in a message.
constexpr std::size_t MAX_QUOTED = 60;

// ---- Picture geometry, pixels ----
constexpr double WIDTH = 1100;
constexpr double LEFT = 64;  // satellite labels
// The plot area ends at x = 1064, which leaves 36 pixels on the right for the half of a centred
// tick label that sticks out past the last grid line.
constexpr double PLOT_W = 1000;
constexpr double TITLE_H = 52;
constexpr double ROW_H = 12;
constexpr double BAR_Y = 2;  // bar inside its row
constexpr double BAR_H = 8;
constexpr double GROUP_GAP = 6;
constexpr double AXIS_H = 44;  // tick labels and axis title under the rows
constexpr double PANEL_H = 110;
constexpr double PANEL_GAP = 28;  // panel title above the panel
constexpr double PANEL_AXIS_H = 26;
constexpr double LEGEND_H = 56;
constexpr double MIN_LLI_W = 1.2;
constexpr double LINE_APART =
    2.0;  // between the panel's lines  // a loss-of-lock mark stays visible in a narrow column

// C/N0 classes of the first signal: below 20 dB-Hz, 5 dB-Hz steps, 50 and above; then "no
// C/N0" (only other signals measured). A colour-blind-safe sequential scale, dark is weak.
constexpr int CN0_CLASSES = 8;
// The class without C/N0 comes right after the numbered classes, so the colour and label tables
// need CN0_CLASSES + 1 entries and loops over the classes run to k <= CN0_CLASSES.
constexpr int NO_CN0_CLASS = CN0_CLASSES;
constexpr int CN0_LOWEST = 20;
constexpr int CN0_STEP = 5;
// Indexed by the result of cn0_class. draw_style turns entry k into the style class .k0 to .k8,
// which draw_row and draw_legend refer to by number.
constexpr std::array<const char*, CN0_CLASSES + 1> CLASS_COLOURS = {
    "#440154", "#472d7b", "#3b528b", "#2c728e", "#21918c",
    "#28ae80", "#5ec962", "#addc30", "#b8b8b8"};
// These go into the picture as they stand, without xml_text, so markup characters must already be
// written as entities here.
constexpr std::array<const char*, CN0_CLASSES + 1> CLASS_LABELS = {
    "&lt;20", "20", "25", "30", "35", "40", "45", "&#8805;50", "no C/N0"};
constexpr const char* LLI_COLOUR = "#e8000b";
// Line colours of the constellations in the panel, in the order of EPOCH_CONSTELLATIONS.
constexpr std::array<const char*, NUM_SYSTEMS> SYSTEM_COLOURS = {"#1f77b4", "#d62728", "#9467bd",
                                                                 "#ff7f0e", "#2ca02c", "#8c564b"};
constexpr std::array<const char*, NUM_SYSTEMS> SYSTEM_NAMES = {"GPS",    "GLONASS", "Galileo",
                                                               "BeiDou", "QZSS",    "SBAS"};

// Tick steps of the time axis, milliseconds; the smallest that gives at most MAX_TICKS.
constexpr std::array<std::int64_t, 22> TICK_STEPS_MS = {
    1000,     2000,     5000,      10000,     15000,      30000,     60000,    120000,
    300000,   600000,   900000,    1800000,   3600000,    7200000,   10800000, 21600000,
    43200000, 86400000, 172800000, 604800000, 1209600000, 2419200000};
// This limits the intervals between ticks, not the ticks: a span of exactly ten steps that starts
// on a multiple of the step gets eleven.
constexpr int MAX_TICKS = 10;
constexpr std::int64_t MS_PER_DAY = 86400000;

// One satellite in one column. The fields are plain sums, so two cells merge by addition and the
// mean C/N0 is worked out only when drawing. There are no default values: new cells must be made
// with Cell{} to start at zero.
struct Cell {
    U32 epochs;
    U32 cn0_count;  // epochs with the first signal
    U32 lli_epochs;
    std::uint64_t cn0_sum;
};

// One column over all constellations. The arrays follow the order of EPOCH_CONSTELLATIONS. With
// epochs 0 the minimum and maximum mean nothing, so code that reads or merges them must test
// epochs first.
struct Column {
    U32 epochs;
    std::array<U32, NUM_SYSTEMS> sat_sum;  // satellites over the column's epochs
    std::array<U16, NUM_SYSTEMS> sat_min;
    std::array<U16, NUM_SYSTEMS> sat_max;
};

struct PlotState {
    // Set by Plot_set_file as soon as the name is accepted; Plot_check_name and Plot_open do
    // nothing without it.
    S16 requested = 0;  // "-plot" was given
    // Set at the end of a successful Plot_open, when the stream and the columns exist. Plot_write
    // goes by this one, not by the request.
    S16 enabled = 0;
    std::FILE* fp = nullptr;
    std::string path;
    std::string title;
    // Per constellation, per internal number n at n - 1: the satellite's columns, empty until
    // the satellite is first measured.
    std::array<std::vector<std::vector<Cell>>, NUM_SYSTEMS> sats;
    // Holds MAX_COLUMNS entries after Plot_open. The satellites' cells use the same column
    // indices, so whatever moves or merges entries here must do the same to them.
    std::vector<Column> columns;
    // Start of column 0. Column c covers the times from origin_ms + c * width_ms up to, but not
    // including, the start of column c + 1. After a shift it can lie before first_ms, because it
    // moves by whole columns.
    std::int64_t origin_ms = 0;
    std::int64_t width_ms = DEFAULT_COLUMN_MS;
    // Columns in use, counted from column 0. Entries from here on are zero, which lets column_of
    // extend the range without clearing anything.
    int ncols = 0;
    // While this is zero, the next epoch sets the origin and the column width.
    U32 epochs = 0;
    std::int64_t first_ms = 0;  // earliest and latest epoch time
    std::int64_t last_ms = 0;
};

PlotState P;

// Two output names that reach the same file (through links, or by two spellings) give the same
// text: the target's absolute path, its folder's links resolved too.
std::string same_file_key(const std::string& name) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(Stage_resolve_link(name), ec);
    const std::filesystem::path w = std::filesystem::weakly_canonical(p, ec);
    return (ec ? p : w).lexically_normal().string();
}

void merge_cell(Cell& into, const Cell& c) {
    into.epochs += c.epochs;
    into.cn0_count += c.cn0_count;
    into.lli_epochs += c.lli_epochs;
    into.cn0_sum += c.cn0_sum;
}

void merge_column(Column& into, const Column& c) {
    // An empty column holds minimum 0 without having seen an epoch. Merging it like the others
    // would pull the minimum to 0 and draw a dropout that did not happen, so an empty side is
    // skipped or overwritten.
    if (c.epochs == 0) {
        return;
    }
    if (into.epochs == 0) {
        into = c;
        return;
    }
    into.epochs += c.epochs;
    for (std::size_t s = 0; s < NUM_SYSTEMS; ++s) {
        into.sat_sum[s] += c.sat_sum[s];
        into.sat_min[s] = std::min(into.sat_min[s], c.sat_min[s]);
        into.sat_max[s] = std::max(into.sat_max[s], c.sat_max[s]);
    }
}

// Columns 2k and 2k + 1 become column k, of twice the width.
template <class T, class Merge>
void halve(std::vector<T>& v, int ncols, Merge merge) {
    // Working upwards in place is sound because the target k / 2 is never ahead of the source k.
    // With 5 columns, 0 and 1 go to 0, 2 and 3 to 1, and 4 is copied alone to 2.
    for (int k = 0; k < ncols; ++k) {
        const auto from = static_cast<std::size_t>(k);
        const auto to = static_cast<std::size_t>(k / 2);
        if (k % 2 == 0) {
            v[to] = v[from];
        } else {
            merge(v[to], v[from]);
        }
    }
    // Clears the old entries behind the merged ones, keeping everything from the new column count
    // on at zero. With 5 columns these are entries 3 and 4.
    std::fill(v.begin() + (ncols + 1) / 2, v.begin() + ncols, T{});
}

// Moves every column s places later (the log went back in time before its first epoch).
template <class T>
void shift(std::vector<T>& v, int ncols, int s) {
    // Copies from the last column down, since source and target overlap when s is less than ncols.
    // The caller must make sure that ncols + s does not exceed the length of the vector.
    std::copy_backward(v.begin(), v.begin() + ncols, v.begin() + ncols + s);
    std::fill(v.begin(), v.begin() + s, T{});
}

// The origin stays, the width doubles and an odd last column keeps its place without a partner.
// ncols and width_ms change last, because each halve call needs the old count.
void merge_columns() {
    halve(P.columns, P.ncols, merge_column);
    for (auto& system : P.sats) {
        for (std::vector<Cell>& cells : system) {
            // A satellite not yet measured has no cells, and halve would index past the end of its
            // empty vector. Nothing is lost: its cells start at zero when they are created,
            // whatever the width is by then.
            if (!cells.empty()) {
                halve(cells, P.ncols, merge_cell);
            }
        }
    }
    P.ncols = (P.ncols + 1) / 2;
    P.width_ms *= 2;
}

// Makes room for s earlier columns at the front. The origin moves back by the same s columns, so
// each stored column still stands for the same stretch of time.
void shift_columns(int s) {
    shift(P.columns, P.ncols, s);
    for (auto& system : P.sats) {
        for (std::vector<Cell>& cells : system) {
            if (!cells.empty()) {
                shift(cells, P.ncols, s);
            }
        }
    }
    P.ncols += s;
    P.origin_ms -= static_cast<std::int64_t>(s) * P.width_ms;
}

// The column of an epoch time, after merging or shifting the columns until it fits.
std::size_t column_of(std::int64_t t_ms) {
    // Each pass either returns, shifts the time into range or doubles the width. Doubling shrinks
    // both the column count and the distance in columns, so the loop ends however far the time
    // lies from the origin.
    for (;;) {
        if (t_ms < P.origin_ms) {
            // Rounds up to whole columns. With origin 10000, width 1000 and time 7500, s = (2500 +
            // 999) / 1000 = 3; the origin becomes 7000 and the next pass finds column 0.
            const std::int64_t s = (P.origin_ms - t_ms + P.width_ms - 1) / P.width_ms;
            if (P.ncols + s <= MAX_COLUMNS) {
                shift_columns(static_cast<int>(s));
            } else {
                merge_columns();
            }
            continue;
        }
        // With 1 s columns, a time 2000 s after the origin gives column 2000, which does not fit.
        // One merge makes the columns 2 s wide, and the same time then falls into column 1000.
        const std::int64_t col = (t_ms - P.origin_ms) / P.width_ms;
        if (col < MAX_COLUMNS) {
            P.ncols = std::max(P.ncols, static_cast<int>(col) + 1);
            return static_cast<std::size_t>(col);
        }
        merge_columns();
    }
}

// Adds one epoch of one satellite to its cell. Loss of lock counts once per epoch however many
// signals report it, while C/N0 is taken from the first signal alone.
void add_satellite(Cell& cell, const EPOCH_SATELLITE_T& sat) {
    ++cell.epochs;
    bool lost = false;
    Epoch_for_each_signal(sat, [&](const OBS_VALUES_T& v) {
        lost = lost || v.lli != 0;
        if (v.signal_type == EPOCH_FIRST_SIGNAL) {
            ++cell.cn0_count;
            // The sum is unsigned, so a negative C/N0 counts as 0 instead of wrapping to a huge
            // value.
            cell.cn0_sum += static_cast<std::uint64_t>(std::max<S16>(v.cn0, 0));
        }
    });
    if (lost) {
        ++cell.lli_epochs;
    }
}

// ---- Drawing ----

[[gnu::format(printf, 2, 3)]] void put(std::string& out, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    // The measuring pass uses up ap, so the writing pass needs its own copy of the arguments.
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
        const std::size_t at = out.size();
        // One byte more than the text, because vsnprintf ends with a zero byte; the second resize
        // drops it again.
        out.resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<std::size_t>(n) + 1, fmt, again);
        out.resize(at + static_cast<std::size_t>(n));
    }
    va_end(again);
}

// Text for an XML text node: markup characters escaped, bytes outside printable ASCII replaced,
// so that no file name can make the picture ill-formed.
std::string xml_text(const std::string& s) {
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c < 0x20 || c > 0x7E) {
            out += '?';
        } else {
            out += ch;
        }
    }
    return out;
}

std::string calendar_text(std::int64_t gps_ms) {
    const UTC_TIME_T t = Epoch_calendar(gps_ms);
    std::string s;
    put(s, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
        static_cast<int>(t.sec));
    return s;
}

double span_ms() {
    return static_cast<double>(P.ncols) * static_cast<double>(P.width_ms);
}

// Left edge of a column; the right edge of column c is x_of_col(c + 1). With 500 columns, column
// 250 starts at 64 + 1000 * 250 / 500 = 564. The lower limit of 1 avoids a division by zero before
// the first epoch.
double x_of_col(int col) {
    return LEFT + PLOT_W * col / std::max(P.ncols, 1);
}

// Uses the same scale as x_of_col, so ticks line up with the columns they fall in.
double x_of_time(std::int64_t t_ms) {
    return LEFT + PLOT_W * static_cast<double>(t_ms - P.origin_ms) / std::max(span_ms(), 1.0);
}

int cn0_class(const Cell& c) {
    if (c.cn0_count == 0) {
        return NO_CN0_CLASS;
    }
    const double mean = static_cast<double>(c.cn0_sum) / c.cn0_count;
    if (mean < CN0_LOWEST) {
        return 0;
    }
    return std::min(CN0_CLASSES - 1, 1 + static_cast<int>((mean - CN0_LOWEST) / CN0_STEP));
}

void draw_style(std::string& out) {
    out +=
        "<style>text{font-family:DejaVu Sans,Verdana,sans-serif;font-size:10px;fill:#222}"
        ".t{font-size:14px;font-weight:bold}.s{font-size:11px}.m{font-family:DejaVu Sans "
        "Mono,monospace}.g{stroke:#dddddd;stroke-width:1}.a{stroke:#555555;stroke-width:1}"
        ".p{fill-opacity:0.45}";
    for (int k = 0; k <= CN0_CLASSES; ++k) {
        put(out, ".k%d{fill:%s}", k, CLASS_COLOURS[static_cast<std::size_t>(k)]);
    }
    put(out, ".l{fill:%s}</style>\n", LLI_COLOUR);
}

// The time axis: grid lines from top to bottom and labelled ticks at y_labels.
std::vector<std::int64_t> tick_times(std::int64_t* step_p) {
    const double span = span_ms();
    std::int64_t step = TICK_STEPS_MS.back();
    // The table must stay in ascending order, since the first step that fits is taken. A span of
    // one hour needs 12 steps of 5 minutes, which is too many, and 6 steps of 10 minutes, which
    // fits.
    for (const std::int64_t s : TICK_STEPS_MS) {
        if (span / static_cast<double>(s) <= MAX_TICKS) {
            step = s;
            break;
        }
    }
    *step_p = step;
    std::vector<std::int64_t> ticks;
    // The first tick is the first multiple of the step that is not before the origin. For
    // 10-minute steps and an origin at 12:03 GPS time, the division gives 12:00 and the correction
    // 12:10.
    std::int64_t t = P.origin_ms / step * step;
    if (t < P.origin_ms) {
        t += step;
    }
    const auto end = P.origin_ms + static_cast<std::int64_t>(span);
    // The size limit matters when even the largest step, 28 days, is too small, that is for spans
    // above 280 days; the list then stops at 13 ticks.
    for (; t <= end && ticks.size() <= MAX_TICKS + 2; t += step) {
        ticks.push_back(t);
    }
    return ticks;
}

std::string tick_label(std::int64_t t_ms, std::int64_t step) {
    const UTC_TIME_T c = Epoch_calendar(t_ms);
    std::string s;
    // A tick at midnight shows the date instead of 00:00 when the picture spans more than a day,
    // so that the days can be told apart.
    if (step >= MS_PER_DAY || (t_ms % MS_PER_DAY == 0 && span_ms() > MS_PER_DAY)) {
        put(s, "%02d-%02d", c.month, c.day);
    } else if (step < 60000) {
        put(s, "%02d:%02d:%02d", c.hour, c.minute, static_cast<int>(c.sec));
    } else {
        put(s, "%02d:%02d", c.hour, c.minute);
    }
    return s;
}

// Called once for the satellite rows and once for the panel with the same ticks, which keeps the
// two grids aligned. With no ticks, just the horizontal axis line is drawn.
void draw_time_axis(std::string& out, double top, double bottom, double y_axis,
                    const std::vector<std::int64_t>& ticks, std::int64_t step) {
    for (const std::int64_t t : ticks) {
        const double x = x_of_time(t);
        put(out, "<line class=\"g\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", x, top, x,
            bottom);
        put(out, "<line class=\"a\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", x, y_axis,
            x, y_axis + 4);
        put(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n", x, y_axis + 15,
            tick_label(t, step).c_str());
    }
    put(out, "<line class=\"a\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", LEFT, y_axis,
        LEFT + PLOT_W, y_axis);
}

struct Row {
    std::size_t system;
    std::size_t index;
};

// The order is by constellation, then by internal number. Plot_render relies on it: it finds the
// groups by comparing each row with the one before.
std::vector<Row> rows_to_draw() {
    std::vector<Row> rows;
    for (std::size_t s = 0; s < NUM_SYSTEMS; ++s) {
        for (std::size_t i = 0; i < P.sats[s].size(); ++i) {
            if (!P.sats[s][i].empty()) {
                rows.push_back({s, i});
            }
        }
    }
    return rows;
}

// One row: each run of columns of the same colour (and coverage) is a rectangle; the rectangles
// of one colour go into one path, which keeps the picture small. The loss-of-lock marks follow.
void draw_row(std::string& out, const std::vector<Cell>& cells, double y) {
    // Path data per colour class, whole and partly tracked.
    std::array<std::string, 2 * (CN0_CLASSES + 1)> paths;
    auto add_box = [](std::string& d, double x0, double x1, double top, double h) {
        const double w = x1 - x0;
        // The box is drawn with relative moves: right by w, down by h, back by w, then closed.
        put(d, "M%.1f %.1fh%.2fv%.0fh%.2fz", x0, top, w, h, -w);
    };
    int c = 0;
    while (c < P.ncols) {
        const Cell& cell = cells[static_cast<std::size_t>(c)];
        if (cell.epochs == 0) {
            ++c;
            continue;
        }
        const int k = cn0_class(cell);
        // The satellite was measured in fewer epochs than were written in this column. Such boxes
        // go into a separate path, drawn half transparent.
        const bool partial = cell.epochs < P.columns[static_cast<std::size_t>(c)].epochs;
        int end = c + 1;
        while (end < P.ncols) {
            const Cell& next = cells[static_cast<std::size_t>(end)];
            const bool next_partial = next.epochs < P.columns[static_cast<std::size_t>(end)].epochs;
            if (next.epochs == 0 || cn0_class(next) != k || next_partial != partial) {
                break;
            }
            ++end;
        }
        // Each colour class has two paths, whole at 2k and partial at 2k + 1. The output loop
        // below turns the index back into the class with i / 2 and into the \"p\" style with i %
        // 2.
        add_box(paths[static_cast<std::size_t>(k) * 2 + (partial ? 1 : 0)], x_of_col(c),
                x_of_col(end), y + BAR_Y, BAR_H);
        c = end;
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!paths[i].empty()) {
            put(out, "<path class=\"k%zu%s\" d=\"%s\"/>\n", i / 2, i % 2 != 0 ? " p" : "",
                paths[i].c_str());
        }
    }
    std::string marks;
    for (c = 0; c < P.ncols; ++c) {
        if (cells[static_cast<std::size_t>(c)].lli_epochs == 0) {
            continue;
        }
        int end = c + 1;
        while (end < P.ncols && cells[static_cast<std::size_t>(end)].lli_epochs != 0) {
            ++end;
        }
        const double x0 = x_of_col(c);
        // In a picture of 2000 columns, a single marked column is 0.5 pixels wide and is widened
        // to 1.2. The mark spans the full row height, so it sticks out above and below the bar,
        // and it is written last to lie on top.
        add_box(marks, x0, x0 + std::max(x_of_col(end) - x0, MIN_LLI_W), y, ROW_H);
        c = end;
    }
    if (!marks.empty()) {
        put(out, "<path class=\"l\" d=\"%s\"/>\n", marks.c_str());
    }
}

struct StepPoint {
    double x;
    double y;
};

// A step line over consecutive columns: one horizontal piece per run of equal values.
void add_step(std::vector<StepPoint>& pts, double x0, double x1, double y) {
    // Exact comparison of the coordinates is intended: equal counts come out of the same
    // calculation, and the end of one column and the start of the next are the same x_of_col
    // value. A run of equal columns thus needs just two points.
    if (!pts.empty() && pts.back().y == y && pts.back().x == x0) {
        pts.back().x = x1;
        return;
    }
    pts.push_back({x0, y});
    pts.push_back({x1, y});
}

// With first_is_move false, the points continue a path that has already begun, which is how the
// band's lower edge is joined to its upper edge.
void put_points(std::string& out, const std::vector<StepPoint>& pts, bool first_is_move) {
    for (std::size_t i = 0; i < pts.size(); ++i) {
        put(out, "%s%.1f %.1f", (i == 0 && first_is_move) ? "M" : "L", pts[i].x, pts[i].y);
    }
}

bool has_satellites(std::size_t s) {
    for (const std::vector<Cell>& cells : P.sats[s]) {
        if (!cells.empty()) {
            return true;
        }
    }
    return false;
}

// Satellites per epoch: per constellation the mean of each column as a line, and the band from
// its fewest to its most satellites, so that a dropout inside a wide column still shows.
void draw_panel(std::string& out, double top) {
    int ymax = 1;
    for (int c = 0; c < P.ncols; ++c) {
        for (const U16 m : P.columns[static_cast<std::size_t>(c)].sat_max) {
            ymax = std::max<int>(ymax, m);
        }
    }
    // The rounding below goes to the next multiple above the count, even if the count is a
    // multiple itself. A largest count of 11 gives step 2 and a scale to 12; a count of 12 gives a
    // scale to 14.
    const int ystep = ymax <= 5 ? 1 : ymax <= 12 ? 2 : ymax <= 30 ? 5 : 10;
    ymax = (ymax + ystep) / ystep * ystep;  // room above the largest count
    const double bottom = top + PANEL_H;
    auto y_of = [&](double n) { return bottom - PANEL_H * n / ymax; };

    for (int n = 0; n <= ymax; n += ystep) {
        put(out, "<line class=\"g\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", LEFT,
            y_of(n), LEFT + PLOT_W, y_of(n));
        put(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%d</text>\n", LEFT - 6,
            y_of(n) + 3.5, n);
    }

    double legend_x = LEFT + PLOT_W;
    std::size_t drawn = 0;
    std::size_t to_draw = 0;
    for (std::size_t s = 0; s < NUM_SYSTEMS; ++s) {
        // The number of lines must be known before the first is drawn, to centre their offsets.
        // The condition has to match the one that skips constellations in the loop below.
        to_draw += Epoch_is_written(EPOCH_CONSTELLATIONS[s].gnss_type) && has_satellites(s);
    }
    // Runs backwards because the names are placed from the right edge leftwards, so they read in
    // the order of EPOCH_CONSTELLATIONS. The first constellation is also drawn last and lies on
    // top.
    for (std::size_t s = NUM_SYSTEMS; s-- > 0;) {
        if (!Epoch_is_written(EPOCH_CONSTELLATIONS[s].gnss_type) || !has_satellites(s)) {
            continue;
        }
        // Lines of equal counts would hide each other: each is drawn a little apart.
        const double apart =
            (static_cast<double>(drawn++) - static_cast<double>(to_draw - 1) / 2.0) * LINE_APART;
        std::vector<StepPoint> mean;
        std::vector<StepPoint> most;
        std::vector<StepPoint> fewest;
        auto flush = [&]() {
            if (!mean.empty()) {
                std::string band;
                put_points(band, most, true);
                // The outline runs along the highest counts from left to right and returns along
                // the lowest from right to left. Without the reversal the band would cross itself.
                std::reverse(fewest.begin(), fewest.end());
                put_points(band, fewest, false);
                put(out, "<path d=\"%sZ\" fill=\"%s\" fill-opacity=\"0.18\"/>\n", band.c_str(),
                    SYSTEM_COLOURS[s]);
                std::string line;
                put_points(line, mean, true);
                put(out,
                    "<path d=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" "
                    "stroke-linejoin=\"round\"/>\n",
                    line.c_str(), SYSTEM_COLOURS[s]);
            }
            mean.clear();
            most.clear();
            fewest.clear();
        };
        for (int c = 0; c < P.ncols; ++c) {
            const Column& col = P.columns[static_cast<std::size_t>(c)];
            if (col.epochs == 0) {
                // A column without epochs ends the current line and band, so a gap in the log
                // shows as a gap instead of a line drawn across it. The call after the loop draws
                // the last piece.
                flush();
                continue;
            }
            const double x0 = x_of_col(c);
            const double x1 = x_of_col(c + 1);
            add_step(mean, x0, x1, y_of(static_cast<double>(col.sat_sum[s]) / col.epochs) + apart);
            add_step(most, x0, x1, y_of(col.sat_max[s]));
            add_step(fewest, x0, x1, y_of(col.sat_min[s]));
        }
        flush();
        // Names at the panel's top right, from the right edge leftwards.
        legend_x -= 8.0 * static_cast<double>(std::char_traits<char>::length(SYSTEM_NAMES[s])) + 30;
        put(out,
            "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
            "stroke-width=\"2\"/><text x=\"%.1f\" y=\"%.1f\">%s</text>\n",
            legend_x, top - 10, legend_x + 16, top - 10, SYSTEM_COLOURS[s], legend_x + 20,
            top - 6.5, SYSTEM_NAMES[s]);
    }
    put(out,
        "<text class=\"s\" x=\"%.1f\" y=\"%.1f\">Satellites per epoch (line: mean of a "
        "column, band: fewest to most)</text>\n",
        LEFT, top - 6.5);
    put(out, "<line class=\"a\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", LEFT, top,
        LEFT, bottom);
}

void draw_legend(std::string& out, double top) {
    put(out, "<text class=\"s\" x=\"%.1f\" y=\"%.1f\">C/N0 of the first signal, dB-Hz</text>\n",
        LEFT, top + 12);
    double x = LEFT;
    const double y = top + 20;
    for (int k = 0; k <= CN0_CLASSES; ++k) {
        const double w = k == NO_CN0_CLASS ? 56 : 40;
        if (k == NO_CN0_CLASS) {
            x += 12;
        }
        // The number stands at the left edge of its box because it is the lower limit of that
        // class. The box without C/N0 has no limit, so its label is centred.
        put(out,
            "<rect class=\"k%d\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.0f\"/><text "
            "x=\"%.1f\" y=\"%.1f\"%s>%s</text>\n",
            k, x, y, w, BAR_H + 2, x + (k == NO_CN0_CLASS ? w / 2 : 0), y + BAR_H + 14,
            k == NO_CN0_CLASS ? " text-anchor=\"middle\"" : "",
            CLASS_LABELS[static_cast<std::size_t>(k)]);
        x += w;
    }
    x += 24;
    // Class k5 serves as a sample colour; the \"p\" style is the same one that draw_row gives to
    // partly tracked columns.
    put(out,
        "<rect class=\"k5 p\" x=\"%.1f\" y=\"%.1f\" width=\"40\" height=\"%.0f\"/><text x=\"%.1f\" "
        "y=\"%.1f\">tracked in part of a column</text>\n",
        x, y, BAR_H + 2, x + 46, y + BAR_H);
    x += 210;
    put(out,
        "<rect class=\"l\" x=\"%.1f\" y=\"%.1f\" width=\"3\" height=\"%.0f\"/><text x=\"%.1f\" "
        "y=\"%.1f\">loss of lock</text>\n",
        x, y - 1, ROW_H, x + 9, y + BAR_H);
}

}  // namespace

// Checks the name and keeps it, returning 1 if it was accepted and 0 after a message. No file is
// created here; that is left to Plot_open.
S16 Plot_set_file(const char* plot_path) {
    if (plot_path == nullptr) {
        std::fprintf(stderr, MISSING_NAME_FORMAT, PLOT_WORD);
        return 0;
    }
    // The picture is written after the whole log: a name whose folder is missing is refused
    // now, not after an hour of conversion.
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string path = plot_path;
    const fs::path folder = fs::path(path).parent_path();
    // A name without a folder part is checked against the current directory. A query that fails
    // reports no directory, so a folder that cannot be examined is refused like a missing one.
    if (path.empty() || path.back() == '/' || fs::is_directory(path, ec) ||
        !fs::is_directory(folder.empty() ? fs::path(".") : folder, ec)) {
        std::fprintf(stderr, NO_FOLDER_FORMAT, PLOT_WORD,
                     path.size() <= MAX_QUOTED ? path.c_str() : "the value");
        return 0;
    }
    P.requested = 1;
    P.path = plot_path;
    return 1;
}

S16 Plot_check_name(const char* log_name) {
    if (P.requested == 0) {
        return 1;
    }
    const std::string log = log_name != nullptr ? log_name : "";
    // The picture's name is the user's, so it may be the raw log itself (by spelling or through
    // a link): creating it would destroy the log.
    std::error_code ec;
    // The text comparison also works where equivalent cannot, such as when neither file exists. If
    // equivalent fails, it returns false and the names count as different here.
    if (P.path == log || std::filesystem::equivalent(P.path, log, ec)) {
        std::printf(OVERWRITE_ERROR_FORMAT, P.path.c_str());
        Stage_report_refusal(P.path, OVERWRITE_WHY);
        return 0;
    }
    // Renamed over the observation or navigation file, the picture would replace it.
    std::string obs;
    std::string nav;
    RINXE_get_output_names(log_name, &obs, &nav);
    // The observation and navigation files may not exist yet, so equivalent would be no help; the
    // resolved names are compared instead.
    const std::string plot = same_file_key(P.path);
    if (plot == same_file_key(obs) || plot == same_file_key(nav)) {
        std::printf(SHARED_FILE_FORMAT, P.path.c_str());
        Stage_report_refusal(P.path, SHARED_WHY);
        return 0;
    }
    return 1;
}

// Opens the output and sets up the empty columns. It has to succeed before the first
// Plot_add_epoch, which indexes P.columns without a check of its own.
S16 Plot_open(const char* log_name) {
    if (P.requested == 0) {
        return 1;
    }
    const std::string log = log_name != nullptr ? log_name : "";
    const std::size_t slash = log.find_last_of('/');
    P.title = slash == std::string::npos ? log : log.substr(slash + 1);
    std::string write_name;
    if (Stage_output(P.path, &write_name) != 0) {
        P.fp = std::fopen(write_name.c_str(), "wb");
    }
    if (P.fp == nullptr) {
        // Taken before the message is printed, since printf may change errno.
        const int err = errno;
        std::printf(OPEN_ERROR_FORMAT, P.path.c_str());
        Stage_report_error(CREATE_WHAT, P.path, err);
        return 0;
    }
    for (std::size_t s = 0; s < NUM_SYSTEMS; ++s) {
        // One empty entry per possible satellite. The cells themselves are allocated when a
        // satellite is first measured, and a non-empty entry is what marks it as seen.
        P.sats[s].assign(Epoch_satellite_places(EPOCH_CONSTELLATIONS[s].gnss_type), {});
    }
    P.columns.assign(MAX_COLUMNS, Column{});
    P.enabled = 1;
    return 1;
}

S16 Plot_is_enabled() {
    return P.enabled;
}

void Plot_add_epoch() {
    S32 wn = 0;
    D64 tow = 0.0;
    U16 period = 0;
    Obs_get_meas_time(&wn, &tow, &period);
    const std::int64_t t_ms = Epoch_gps_ms(wn, tow);
    if (P.epochs == 0) {
        P.origin_ms = t_ms;
        P.first_ms = t_ms;
        P.last_ms = t_ms;
        P.width_ms = period != 0 ? period : DEFAULT_COLUMN_MS;
    }
    // The span of the picture, whatever the order of the times.
    P.first_ms = std::min(P.first_ms, t_ms);
    P.last_ms = std::max(P.last_ms, t_ms);
    ++P.epochs;
    // This must come before any reference into the columns is taken, because it may merge or shift
    // them and so change what an index stands for.
    const std::size_t col = column_of(t_ms);
    Column& column = P.columns[col];
    // Must be read before the count goes up. The first epoch of a column sets the minimum and
    // maximum directly; compared with the initial 0, the minimum would stay at 0 for good.
    const bool first_of_column = column.epochs == 0;
    ++column.epochs;

    for (std::size_t s = 0; s < NUM_SYSTEMS; ++s) {
        const S16 type = EPOCH_CONSTELLATIONS[s].gnss_type;
        if (!Epoch_is_written(type)) {
            continue;
        }
        std::vector<std::vector<Cell>>& sats = P.sats[s];
        U16 n = 0;
        Epoch_for_each_satellite(type, [&](const EPOCH_SATELLITE_T& sat) {
            // An svid of 0 becomes a huge unsigned index, so the single comparison below rejects
            // numbers that are too small as well as too large. Rejected satellites are left out of
            // the count n too.
            const auto index = static_cast<std::size_t>(sat.svid - 1);
            if (index >= sats.size()) {
                return;
            }
            if (sats[index].empty()) {
                sats[index].assign(MAX_COLUMNS, Cell{});
            }
            add_satellite(sats[index][col], sat);
            ++n;
        });
        // Also done when n is 0, so an epoch in which a constellation has no satellites lowers its
        // mean and its minimum.
        column.sat_sum[s] += n;
        column.sat_min[s] = first_of_column ? n : std::min(column.sat_min[s], n);
        column.sat_max[s] = first_of_column ? n : std::max(column.sat_max[s], n);
    }
}

// Builds the whole picture as text from the collected columns without changing them. Positions run
// from top to bottom, each section starting where the one above ends; without satellites the rows
// take 12 pixels and the total height is 52 + 12 + 44 + 28 + 110 + 26 + 56 = 328.
std::string Plot_render() {
    const std::vector<Row> rows = rows_to_draw();
    std::size_t groups = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        groups += (i == 0 || rows[i].system != rows[i - 1].system) ? 1 : 0;
    }
    const double rows_top = TITLE_H;
    const double rows_h =
        std::max<double>(static_cast<double>(rows.size()) * ROW_H +
                             static_cast<double>(groups > 0 ? groups - 1 : 0) * GROUP_GAP,
                         ROW_H);
    const double rows_bottom = rows_top + rows_h;
    const double panel_top = rows_bottom + AXIS_H + PANEL_GAP;
    const double panel_bottom = panel_top + PANEL_H;
    const double legend_top = panel_bottom + PANEL_AXIS_H;
    const double height = legend_top + LEGEND_H;

    std::string out;
    out.reserve(1 << 16);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    put(out,
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
        "viewBox=\"0 0 %.0f %.0f\">\n",
        WIDTH, height, WIDTH, height);
    draw_style(out);
    put(out, "<rect width=\"%.0f\" height=\"%.0f\" fill=\"#ffffff\"/>\n", WIDTH, height);
    put(out, "<text class=\"t\" x=\"%.1f\" y=\"20\">Tracking: %s</text>\n", LEFT,
        xml_text(P.title).c_str());
    if (P.epochs == 0) {
        put(out, "<text class=\"s\" x=\"%.1f\" y=\"38\">No epochs written.</text>\n", LEFT);
    } else {
        put(out,
            "<text class=\"s\" x=\"%.1f\" y=\"38\">%s to %s GPS time, %u epochs, %u "
            "satellites, columns of %.3f s</text>\n",
            LEFT, calendar_text(P.first_ms).c_str(), calendar_text(P.last_ms).c_str(),
            static_cast<unsigned>(P.epochs), static_cast<unsigned>(rows.size()),
            static_cast<double>(P.width_ms) / 1000.0);
    }
    put(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#f6f6f6\"/>\n",
        LEFT, rows_top, PLOT_W, rows_h);

    std::int64_t step = 0;
    const std::vector<std::int64_t> ticks =
        P.epochs != 0 ? tick_times(&step) : std::vector<std::int64_t>{};
    draw_time_axis(out, rows_top, rows_bottom, rows_bottom + 2, ticks, step);

    double y = rows_top;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        if (i > 0 && r.system != rows[i - 1].system) {
            y += GROUP_GAP;
        }
        const EPOCH_CONSTELLATION_T& c = EPOCH_CONSTELLATIONS[r.system];
        // The label shows the RINEX number, which is converted from the internal number, that is
        // the index plus 1.
        put(out, "<text class=\"m\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%c%02d</text>\n",
            LEFT - 6, y + ROW_H - 2.5, c.letter,
            Obs_convert_internal_svid_to_rinex_svid(c.gnss_type, static_cast<S16>(r.index + 1)));
        draw_row(out, P.sats[r.system][r.index], y);
        y += ROW_H;
    }
    put(out, "<text class=\"s\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">GPS time</text>\n",
        LEFT + PLOT_W / 2, rows_bottom + 36);

    draw_time_axis(out, panel_top, panel_bottom, panel_bottom, ticks, step);
    draw_panel(out, panel_top);
    draw_legend(out, legend_top);
    out += "</svg>\n";
    return out;
}

S16 Plot_write() {
    if (P.enabled == 0) {
        return 1;
    }
    const std::string svg = Plot_render();
    // Cleared so that an old error from elsewhere is not reported as the reason for a failed
    // write. If a failure sets no errno, EIO is reported instead.
    errno = 0;
    bool ok = P.fp != nullptr && std::fwrite(svg.data(), 1, svg.size(), P.fp) == svg.size();
    if (P.fp != nullptr) {
        // The call stands left of && so that it runs even after a failed write; the stream has to
        // be closed in any case. Buffered data may fail to reach the disk only here, so both
        // results count.
        ok = std::fflush(P.fp) == 0 && ok;
        ok = std::fclose(P.fp) == 0 && ok;
        // Keeps Plot_reset from closing the stream a second time. It also means one write per
        // Plot_open: another call would find no stream and report an error.
        P.fp = nullptr;
    }
    if (!ok) {
        const int err = errno != 0 ? errno : EIO;
        std::printf(WRITE_ERROR_FORMAT, P.path.c_str());
        Stage_report_error(WRITE_WHAT, P.path, err);
        return 0;
    }
    return 1;
}

// Returns to the state before Plot_set_file, request and name included, so a further plot has to
// be requested again. A stream still open is closed first, because the assignment would lose its
// pointer.
void Plot_reset() {
    if (P.fp != nullptr) {
        std::fclose(P.fp);
    }
    P = PlotState{};
}
