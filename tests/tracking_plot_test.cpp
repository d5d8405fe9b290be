// The tracking picture of -plot: well-formed XML, drawn by a real renderer (librsvg's
// rsvg-convert) into a picture of the size it declares that is not blank; one row per satellite
// with its loss-of-lock marks; at most 2000 columns and a small file for a day of 10 Hz epochs;
// the option's value taken as a file name, and the default output unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#ifdef VTX_HAVE_ZLIB
#include <zlib.h>
#endif

#include "log_builder.h"
#include "obs.h"
#include "rinex.h"
#include "run_support.h"
#include "tracking_plot.h"

namespace vtx_test {
namespace {

namespace fs = std::filesystem;

constexpr U16 WEEK = 2400;
constexpr U32 TOW0_MS = 345600000;
constexpr U08 GPS = 0, GLO = 2;
constexpr U16 LOSS_OF_LOCK = 0x0008;

E5Record e5(U08 gnss, U08 svid, U08 cn0, U16 ch_indicator = 0) {
    return {gnss, 0, svid, 0, 3, cn0, 20000000.0 + svid, 1.0e8, 100.0F, 1, 2, 3, ch_indicator};
}

// ---- Well-formed XML ----

// Checks the subset of XML a picture uses: a declaration, elements with quoted attributes,
// text with the predefined and numeric entities, one root. Returns an empty string when the
// text is well-formed, else what is wrong.
std::string xml_fault(const std::string& x) {
    std::vector<std::string> open;
    int roots = 0;
    std::size_t i = 0;
    auto name_at = [&](std::size_t& p) {
        const std::size_t start = p;
        while (p < x.size() && (std::isalnum(static_cast<unsigned char>(x[p])) != 0 ||
                                x[p] == '-' || x[p] == ':' || x[p] == '_')) {
            ++p;
        }
        return x.substr(start, p - start);
    };
    auto entity_ok = [&](std::size_t p) {
        const std::size_t semi = x.find(';', p);
        if (semi == std::string::npos || semi - p > 10) {
            return false;
        }
        const std::string e = x.substr(p + 1, semi - p - 1);
        if (e == "lt" || e == "gt" || e == "amp" || e == "quot" || e == "apos") {
            return true;
        }
        if (e.size() >= 2 && e[0] == '#') {
            const bool hex = e[1] == 'x';
            for (std::size_t k = hex ? 2 : 1; k < e.size(); ++k) {
                if ((hex ? std::isxdigit(static_cast<unsigned char>(e[k]))
                         : std::isdigit(static_cast<unsigned char>(e[k]))) == 0) {
                    return false;
                }
            }
            return true;
        }
        return false;
    };
    if (x.rfind("<?xml ", 0) == 0) {
        i = x.find("?>");
        if (i == std::string::npos) {
            return "unterminated declaration";
        }
        i += 2;
    }
    while (i < x.size()) {
        if (x[i] == '<') {
            if (x.compare(i, 2, "</") == 0) {
                std::size_t p = i + 2;
                const std::string name = name_at(p);
                if (open.empty() || open.back() != name || p >= x.size() || x[p] != '>') {
                    return "unexpected end tag </" + name + "> at " + std::to_string(i);
                }
                open.pop_back();
                i = p + 1;
                continue;
            }
            std::size_t p = i + 1;
            const std::string name = name_at(p);
            if (name.empty()) {
                return "bad tag at " + std::to_string(i);
            }
            if (open.empty() && ++roots > 1) {
                return "second root element at " + std::to_string(i);
            }
            std::set<std::string> attrs;
            for (;;) {
                while (p < x.size() && std::isspace(static_cast<unsigned char>(x[p])) != 0) {
                    ++p;
                }
                if (p >= x.size()) {
                    return "unterminated tag <" + name;
                }
                if (x[p] == '>' || x.compare(p, 2, "/>") == 0) {
                    break;
                }
                const std::string attr = name_at(p);
                if (attr.empty() || !attrs.insert(attr).second || p + 1 >= x.size() ||
                    x[p] != '=' || x[p + 1] != '"') {
                    return "bad attribute in <" + name + "> at " + std::to_string(p);
                }
                const std::size_t end = x.find('"', p + 2);
                if (end == std::string::npos) {
                    return "unterminated attribute";
                }
                for (std::size_t k = p + 2; k < end; ++k) {
                    if (x[k] == '<' || (x[k] == '&' && !entity_ok(k))) {
                        return "bad character in attribute at " + std::to_string(k);
                    }
                }
                p = end + 1;
            }
            if (x[p] == '>') {
                open.push_back(name);
                i = p + 1;
            } else {
                i = p + 2;
            }
            continue;
        }
        if (x[i] == '&' && !entity_ok(i)) {
            return "bad entity at " + std::to_string(i);
        }
        if (open.empty() && std::isspace(static_cast<unsigned char>(x[i])) == 0) {
            return "text outside the root at " + std::to_string(i);
        }
        ++i;
    }
    if (!open.empty()) {
        return "unclosed <" + open.back() + ">";
    }
    return roots == 1 ? "" : "no root element";
}

TEST(XmlCheckTest, FindsTheFaultsItLooksFor) {
    EXPECT_EQ(xml_fault("<svg a=\"1\"><g/><text>x &amp; &#8805;</text></svg>\n"), "");
    for (const char* bad : {"<svg><g></svg>", "<svg a=1/>", "<svg>&nbsp;</svg>", "<svg/><svg/>",
                            "<svg>a < b</svg>", "<svg a=\"1\" a=\"2\"/>", "<svg>"}) {
        EXPECT_NE(xml_fault(bad), "") << bad;
    }
}

// ---- The picture's attributes and its rendering ----

double svg_attribute(const std::string& svg, const char* name) {
    const std::size_t root = svg.find("<svg ");
    const std::string key = std::string(" ") + name + "=\"";
    const std::size_t at = svg.find(key, root);
    return at == std::string::npos ? -1.0 : std::atof(svg.c_str() + at + key.size());
}

bool have_rsvg() {
    return std::system("command -v rsvg-convert >/dev/null 2>&1") == 0;
}

struct Png {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::array<unsigned char, 3>> pixels;  // empty without zlib
};

unsigned be32(const std::string& s, std::size_t at) {
    return (static_cast<unsigned>(static_cast<unsigned char>(s[at])) << 24) |
           (static_cast<unsigned>(static_cast<unsigned char>(s[at + 1])) << 16) |
           (static_cast<unsigned>(static_cast<unsigned char>(s[at + 2])) << 8) |
           static_cast<unsigned>(static_cast<unsigned char>(s[at + 3]));
}

// The size from the header chunk and, with zlib, the pixels (8-bit RGB or RGBA, the forms
// rsvg-convert writes) through the five scanline filters.
Png read_png(const std::string& data) {
    Png png;
    if (data.size() < 33 || data.compare(1, 3, "PNG") != 0) {
        return png;
    }
    png.width = be32(data, 16);
    png.height = be32(data, 20);
#ifdef VTX_HAVE_ZLIB
    const int depth = static_cast<unsigned char>(data[24]);
    const int colour = static_cast<unsigned char>(data[25]);
    const int interlace = static_cast<unsigned char>(data[28]);
    if (depth != 8 || (colour != 2 && colour != 6) || interlace != 0) {
        return png;
    }
    const std::size_t bpp = colour == 6 ? 4 : 3;
    std::string idat;
    for (std::size_t at = 8; at + 8 <= data.size();) {
        const unsigned len = be32(data, at);
        const std::string type = data.substr(at + 4, 4);
        if (type == "IDAT") {
            idat += data.substr(at + 8, len);
        }
        at += 12 + len;
    }
    const std::size_t stride = png.width * bpp;
    std::vector<unsigned char> raw((stride + 1) * png.height);
    uLongf raw_len = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &raw_len, reinterpret_cast<const Bytef*>(idat.data()),
                   static_cast<uLong>(idat.size())) != Z_OK ||
        raw_len != raw.size()) {
        return png;
    }
    std::vector<unsigned char> prev(stride, 0);
    std::vector<unsigned char> cur(stride);
    for (unsigned y = 0; y < png.height; ++y) {
        const unsigned char* line = raw.data() + y * (stride + 1);
        const int filter = line[0];
        for (std::size_t k = 0; k < stride; ++k) {
            const int a = k >= bpp ? cur[k - bpp] : 0;
            const int b = prev[k];
            const int c = k >= bpp ? prev[k - bpp] : 0;
            int pred = 0;
            switch (filter) {
                case 1:
                    pred = a;
                    break;
                case 2:
                    pred = b;
                    break;
                case 3:
                    pred = (a + b) / 2;
                    break;
                case 4: {
                    const int p = a + b - c;
                    const int pa = std::abs(p - a);
                    const int pb = std::abs(p - b);
                    const int pc = std::abs(p - c);
                    pred = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
                    break;
                }
                default:
                    break;
            }
            cur[k] = static_cast<unsigned char>(line[k + 1] + pred);
        }
        for (unsigned x = 0; x < png.width; ++x) {
            png.pixels.push_back({cur[x * bpp], cur[x * bpp + 1], cur[x * bpp + 2]});
        }
        std::swap(prev, cur);
    }
#endif
    return png;
}

// ---- Conversions ----

struct Plotted {
    RunResult run;
    std::string svg;
    std::string obs;
    std::string dir;
};

Plotted convert_and_plot(const LogBuilder& log, std::vector<std::string> options) {
    Plotted p;
    p.dir = make_temp_dir();
    log.write(p.dir + "/log.dat");
    std::vector<std::string> args{p.dir + "/log.dat", "-plot", p.dir + "/track.svg"};
    args.insert(args.end(), options.begin(), options.end());
    p.run = run_in_process(args);
    p.svg = read_file(p.dir + "/track.svg");
    p.obs = read_file(p.dir + "/log.obs");
    return p;
}

// 1 Hz: G03 throughout, R01 from second 3 with a loss of lock at second 5, G07 up to second 4;
// seconds 6 and 7 missing.
LogBuilder tracking_log() {
    LogBuilder log;
    for (int s = 0; s < 12; ++s) {
        if (s == 6 || s == 7) {
            continue;
        }
        std::vector<E5Record> recs{e5(GPS, 3, static_cast<U08>(30 + s))};
        if (s <= 4) {
            recs.push_back(e5(GPS, 7, 48));
        }
        if (s >= 3) {
            recs.push_back(e5(GLO, 1, 22, s == 5 ? LOSS_OF_LOCK : 0));
        }
        log.frame(msg_e5(1, static_cast<U08>(s), WEEK, TOW0_MS + 1000 * s, 1000, 0, recs));
    }
    return log;
}

TEST(TrackingPlotTest, PictureOfAHandMadeLog) {
    const Plotted p = convert_and_plot(tracking_log(), {});
    ASSERT_EQ(p.run.exit_status, 0) << p.run.out;
    EXPECT_EQ(xml_fault(p.svg), "");
    // One labelled row per satellite, grouped by constellation in the file's order.
    const std::size_t g03 = p.svg.find(">G03</text>");
    const std::size_t g07 = p.svg.find(">G07</text>");
    const std::size_t r01 = p.svg.find(">R01</text>");
    ASSERT_NE(g03, std::string::npos);
    ASSERT_NE(g07, std::string::npos);
    ASSERT_NE(r01, std::string::npos);
    EXPECT_LT(g03, g07);
    EXPECT_LT(g07, r01);
    EXPECT_NE(p.svg.find("10 epochs, 3 satellites, columns of 1.000 s"), std::string::npos);
    // The only loss-of-lock mark is R01's, in its row.
    const std::size_t mark = p.svg.find("<path class=\"l\"");
    ASSERT_NE(mark, std::string::npos);
    EXPECT_GT(mark, r01);
    EXPECT_EQ(p.svg.find("<path class=\"l\"", mark + 1), std::string::npos);
    // The axis is labelled in GPS time.
    EXPECT_NE(p.svg.find(">00:00:00</text>"), std::string::npos);
    EXPECT_NE(p.svg.find(">GPS time</text>"), std::string::npos);
    // The picture changes nothing else: the observation file is the one of a run without it.
    setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
    const Plotted again = convert_and_plot(tracking_log(), {});
    const std::string dir = make_temp_dir();
    tracking_log().write(dir + "/log.dat");
    const RunResult plain = run_in_process({dir + "/log.dat"});
    unsetenv("SOURCE_DATE_EPOCH");
    EXPECT_EQ(again.obs, read_file(dir + "/log.obs"));
    EXPECT_EQ(again.run.out, plain.out);
    fs::remove_all(dir);
    fs::remove_all(p.dir);
    fs::remove_all(again.dir);
}

TEST(TrackingPlotTest, RendererDrawsThePictureAtItsSize) {
    if (!have_rsvg()) {
        GTEST_SKIP() << "rsvg-convert not found: install the Debian package librsvg2-bin "
                        "(.ci/run does)";
    }
    for (const char* example : {"example.dat", "example_2023.dat"}) {
        SCOPED_TRACE(example);
        const std::string dir = make_temp_dir();
        fs::copy_file(std::string(VTX_SOURCE_DIR) + "/examples/" + example, dir + "/log.dat");
        const RunResult r = run_program({dir + "/log.dat", "-plot", dir + "/track.svg"});
        ASSERT_EQ(r.exit_status, 0) << r.out;
        const std::string svg = read_file(dir + "/track.svg");
        EXPECT_EQ(xml_fault(svg), "");
        const std::string cmd = "rsvg-convert -o '" + dir + "/track.png' '" + dir + "/track.svg'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const Png png = read_png(read_file(dir + "/track.png"));
        fs::remove_all(dir);
        EXPECT_EQ(static_cast<double>(png.width), svg_attribute(svg, "width"));
        EXPECT_EQ(static_cast<double>(png.height), svg_attribute(svg, "height"));
        EXPECT_GT(png.height, 300U);
#ifdef VTX_HAVE_ZLIB
        ASSERT_EQ(png.pixels.size(), static_cast<std::size_t>(png.width) * png.height);
        // Not blank: a good part of the picture is drawn, in many colours (the C/N0 scale, the
        // constellation lines, the text).
        std::size_t drawn = 0;
        std::set<unsigned> colours;
        for (const auto& px : png.pixels) {
            drawn += (px[0] != 255 || px[1] != 255 || px[2] != 255) ? 1 : 0;
            colours.insert((px[0] << 16) | (px[1] << 8) | px[2]);
        }
        EXPECT_GT(drawn, png.pixels.size() / 5);
        EXPECT_GT(colours.size(), 20U);
#else
        std::printf("zlib not found: the rendered picture's pixels are not examined\n");
#endif
    }
}

// The picture in the documents is the one the program draws of the bundled example.
TEST(TrackingPlotTest, DocumentsShowTheExamplesPicture) {
    const std::string dir = make_temp_dir();
    fs::copy_file(std::string(VTX_SOURCE_DIR) + "/examples/example.dat", dir + "/example.dat");
    const RunResult r = run_program({dir + "/example.dat", "-plot", dir + "/track.svg"});
    ASSERT_EQ(r.exit_status, 0);
    const std::string drawn = read_file(dir + "/track.svg");
    fs::remove_all(dir);
    EXPECT_EQ(read_file(std::string(VTX_SOURCE_DIR) + "/docs/tracking_example.svg"), drawn)
        << "redraw it: build/release/convert_veltrox_raw examples/example.dat -plot "
           "docs/tracking_example.svg";
    EXPECT_NE(
        read_file(std::string(VTX_SOURCE_DIR) + "/README.md").find("](docs/tracking_example.svg)"),
        std::string::npos);
}

// ---- Columns: driven through the store, as the dispatcher does ----

class PlotColumnsTest : public testing::Test {
  protected:
    void SetUp() override {
        reset_all_units();
        dir_ = make_temp_dir();
        Obs_init(FREQ_MODE_L1_ONLY);
        Obs_set_and_check_meas_type(OBS_TYPE_EXTENDED);
        RINEX_set_output_measurement(GNSS_TYPE_GPS);
        RINEX_set_output_measurement(GNSS_TYPE_GLO);
        Plot_set_file((dir_ + "/track.svg").c_str());
        ASSERT_EQ(Plot_open("log.dat"), 1);
    }
    void TearDown() override {
        reset_all_units();
        fs::remove_all(dir_);
    }

    // One epoch at t_ms after the week's start, the satellites given as (constellation, number,
    // C/N0), then the plot's read of it.
    void epoch(std::int64_t t_ms, const std::vector<std::array<int, 3>>& sats) {
        const U08 iod = ++iod_;
        Obs_set_meas_time(iod, WEEK, static_cast<D64>(t_ms) / 1000.0, 100);
        for (const auto& s : sats) {
            OBS_MEAS_T m{};
            m.gnss_type = static_cast<S16>(s[0]);
            m.svid = static_cast<S16>(s[1]);
            m.values.cn0 = static_cast<S16>(s[2]);
            m.values.pr = 2.0e7;
            Obs_set_measurement_record(iod, m);
        }
        Plot_add_epoch();
        Obs_reset_all_measurement();
    }

    // The column width the picture states, seconds.
    static double column_seconds(const std::string& svg) {
        const std::size_t at = svg.find("columns of ");
        return at == std::string::npos ? -1.0 : std::atof(svg.c_str() + at + 11);
    }

    std::string dir_;
    U08 iod_ = 0;
};

// A day at 10 Hz: 864000 epochs end in at most 2000 columns and a small file.
TEST_F(PlotColumnsTest, DayOfTenHertzEpochs) {
    constexpr std::int64_t EPOCHS = 864000;
    for (std::int64_t k = 0; k < EPOCHS; ++k) {
        std::vector<std::array<int, 3>> sats = {{GNSS_TYPE_GPS, 3, 45}};
        if (k % 36000 < 30000) {  // sets for 10 minutes of every hour
            sats.push_back({GNSS_TYPE_GPS, 12, static_cast<int>(30 + (k / 36000) % 20)});
        }
        if (k % 5000 != 0) {  // a short dropout every 500 s
            sats.push_back({GNSS_TYPE_GLO, 4, 38});
        }
        epoch(k * 100, sats);
    }
    const std::string svg = Plot_render();
    EXPECT_EQ(xml_fault(svg), "");
    const double width = column_seconds(svg);
    ASSERT_GT(width, 0.0);
    EXPECT_LE(EPOCHS * 0.1 / width, 2000.0);
    EXPECT_GT(EPOCHS * 0.1 / width, 1000.0);
    EXPECT_LT(svg.size(), 200000U);
    EXPECT_NE(svg.find("864000 epochs, 3 satellites"), std::string::npos);
    // The dropouts show as columns tracked in part.
    EXPECT_NE(svg.find(" p\" d="), std::string::npos);
}

// Times that go back before the first epoch, or jump a year ahead, still land in the columns.
TEST_F(PlotColumnsTest, TimesOutOfOrderAndFarApart) {
    epoch(100000, {{GNSS_TYPE_GPS, 3, 40}});
    epoch(101000, {{GNSS_TYPE_GPS, 3, 40}});
    epoch(50000, {{GNSS_TYPE_GPS, 5, 40}});
    epoch(0, {{GNSS_TYPE_GPS, 5, 40}});
    epoch(std::int64_t{52} * 604800000, {{GNSS_TYPE_GLO, 2, 40}});
    const std::string svg = Plot_render();
    EXPECT_EQ(xml_fault(svg), "");
    EXPECT_NE(svg.find("5 epochs, 3 satellites"), std::string::npos);
    EXPECT_LE(52 * 604800.0 / column_seconds(svg), 2000.0);
}

TEST_F(PlotColumnsTest, NoEpochs) {
    const std::string svg = Plot_render();
    EXPECT_EQ(xml_fault(svg), "");
    EXPECT_NE(svg.find("No epochs written."), std::string::npos);
}

// ---- The option ----

// The value of -plot is a file name: a name that is also an option word is not one.
TEST(PlotOptionTest, ValueIsAFileName) {
    ScopedWorkDir wd;
    tracking_log().write("log.dat");
    const RunResult r = run_in_process({"log.dat", "-plot", "G"});
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_TRUE(file_exists("G"));
    EXPECT_NE(r.out.find("GPS\nQZSS\nSBAS\nGLONASS\nBeiDou\n"), std::string::npos) << r.out;

    const RunResult help = run_in_process({"log.dat", "-plot", "help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_TRUE(file_exists("help"));
    EXPECT_EQ(help.out.find("Usage: <options>"), std::string::npos);

    const RunResult dual = run_in_process({"log.dat", "-plot", "-dual_freq", "C"});
    EXPECT_TRUE(file_exists("-dual_freq"));
    EXPECT_NE(dual.out.find("include:\nBeiDou\n\n"), std::string::npos) << dual.out;
}

// A picture named like the observation file would overwrite it: the file stays the observation
// file and the run ends with a failure.
TEST(PlotOptionTest, NameOfAnotherOutput) {
    setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
    ScopedWorkDir wd;
    tracking_log().write("log.dat");
    const RunResult plain = run_in_process({"log.dat"});
    const std::string obs = read_file("log.obs");
    const RunResult r = run_in_process({"log.dat", "-plot", "log.obs"});
    unsetenv("SOURCE_DATE_EPOCH");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.out.find("Plot file log.obs would overwrite another output file\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_file("log.obs"), obs);
    EXPECT_EQ(plain.exit_status, 0);
}

// A -plot without a name is refused like every option without its value: before any file is
// opened, with the usage status.
TEST(PlotOptionTest, NoName) {
    ScopedWorkDir wd;
    tracking_log().write("log.dat");
    const RunResult r = run_in_process({"log.dat", "-summary", "-plot"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(list_dir("."), std::vector<std::string>{"log.dat"});
    EXPECT_EQ(r.out.find("Raw file parsing results"), std::string::npos);
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

class PlotRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(PlotRefusalTest, RunStopsWithAMessage) {
    ScopedWorkDir wd;
    tracking_log().write("log.dat");
    const std::string before = read_file("log.dat");
    const RunResult r = run_in_process(GetParam().args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.out.find(GetParam().message), std::string::npos) << r.out;
    EXPECT_EQ(read_file("log.dat"), before);
    EXPECT_EQ(r.out.find("Raw file parsing results"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, PlotRefusalTest,
    testing::Values(RefusalCase{"TheLogItself",
                                {"log.dat", "-plot", "./log.dat"},
                                "Output file ./log.dat would overwrite the raw file\n"},
                    // A folder where no file can be created, whoever runs the program.
                    RefusalCase{"FolderWithoutNewFiles",
                                {"log.dat", "-plot", "/proc/track.svg"},
                                "Plot file /proc/track.svg open error\n"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vtx_test
