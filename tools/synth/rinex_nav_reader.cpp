/*
 * Cuts a navigation file into header fields and ephemeris records by fixed column positions, not
 * by splitting on blanks, since neighbouring numbers may touch. read_rinex_nav drives the work:
 * header lines go one at a time to parse_header_line, and body lines collect in a buffer until a
 * line with a non-blank first character opens the next record. The finished buffer then goes to
 * the Kepler or GLONASS parser according to its first letter. Blank or missing number fields come
 * out as zero rather than as errors.
 */
#include "rinex_nav_reader.h"

#include <cstdlib>
#include <fstream>

namespace synth {
namespace {

constexpr std::size_t FIELD_WIDTH = 19;
constexpr std::size_t EPOCH_LINE_VALUES_AT = 23;
constexpr std::size_t ORBIT_LINE_VALUES_AT = 4;

// Returns what there is of a column range: nothing beyond the end of the line, and fewer
// characters than width if the line stops inside it. The test matters because substr throws when
// from lies past the end.
std::string column(const std::string& line, std::size_t from, std::size_t width) {
    if (from >= line.size())
        return std::string();
    return line.substr(from, width);
}

int parse_int(const std::string& field) {
    return static_cast<int>(std::strtol(field.c_str(), nullptr, 10));
}

// The values of one record in order: three of the epoch line, then four per orbit line.
std::vector<double> record_values(const std::vector<std::string>& lines) {
    std::vector<double> values;
    for (std::size_t k = 0; k < 3; ++k)
        values.push_back(parse_rinex_number(
            column(lines[0], EPOCH_LINE_VALUES_AT + k * FIELD_WIDTH, FIELD_WIDTH)));
    // Every orbit line has four slots; a writer may end a line early when its last fields are
    // spare, so a missing field reads as zero and the later fields keep their places.
    for (std::size_t n = 1; n < lines.size(); ++n)
        for (std::size_t k = 0; k < 4; ++k)
            values.push_back(parse_rinex_number(
                column(lines[n], ORBIT_LINE_VALUES_AT + k * FIELD_WIDTH, FIELD_WIDTH)));
    return values;
}

NavEpoch record_epoch(const std::string& line) {
    NavEpoch t;
    t.year = parse_int(column(line, 4, 4));
    t.month = parse_int(column(line, 9, 2));
    t.day = parse_int(column(line, 12, 2));
    t.hour = parse_int(column(line, 15, 2));
    t.minute = parse_int(column(line, 18, 2));
    t.second = parse_int(column(line, 21, 2));
    return t;
}

bool parse_kepler(const std::vector<std::string>& lines, KeplerRecord* r) {
    std::vector<double> v = record_values(lines);
    if (lines.size() < 8)
        return false;
    r->sys = lines[0][0];
    r->prn = parse_int(column(lines[0], 1, 2));
    r->toc_epoch = record_epoch(lines[0]);
    // The table follows the order of the values in the file, so its entries must keep their
    // places: toe is entry 11, the first slot of the third orbit line (3 + 2 * 4). The 29 entries
    // end at fit_interval, and the last two of the 31 values of an eight-line record are ignored.
    double* fields[] = {&r->af0,      &r->af1,  &r->af2,        &r->iode,        &r->crs,
                        &r->delta_n,  &r->m0,   &r->cuc,        &r->e,           &r->cus,
                        &r->sqrt_a,   &r->toe,  &r->cic,        &r->omega0,      &r->cis,
                        &r->i0,       &r->crc,  &r->omega,      &r->omega_dot,   &r->idot,
                        &r->codes_l2, &r->week, &r->l2p_flag,   &r->accuracy,    &r->health,
                        &r->tgd,      &r->iodc, &r->t_transmit, &r->fit_interval};
    constexpr std::size_t N_FIELDS = sizeof fields / sizeof fields[0];
    for (std::size_t k = 0; k < N_FIELDS && k < v.size(); ++k)
        *fields[k] = v[k];
    const std::string& last = lines.back();
    // An absent fit interval and a written 0 both parse as zero, so the flag looks at the text
    // itself, from column 23 of the last line on.
    r->has_fit_interval =
        lines.size() >= 8 &&
        last.find_first_not_of(' ', ORBIT_LINE_VALUES_AT + FIELD_WIDTH) != std::string::npos;
    return true;
}

bool parse_glonass(const std::vector<std::string>& lines, GlonassRecord* r) {
    std::vector<double> v = record_values(lines);
    if (lines.size() < 4)
        return false;
    r->slot = parse_int(column(lines[0], 1, 2));
    r->epoch = record_epoch(lines[0]);
    double* fields[] = {&r->clock_bias, &r->gamma_n, &r->frame_time, &r->x,  &r->vx,
                        &r->ax,         &r->health,  &r->y,          &r->vy, &r->ay,
                        &r->freq_num,   &r->z,       &r->vz,         &r->az, &r->age};
    // Needs no bound on v.size(): at least four lines passed the test above, which means at least
    // 15 values for the 15 entries. Values from further lines are ignored.
    for (std::size_t k = 0; k < sizeof fields / sizeof fields[0]; ++k)
        *fields[k] = v[k];
    return true;
}

void parse_four(const std::string& line, std::array<double, 4>* out) {
    for (std::size_t k = 0; k < 4; ++k)
        (*out)[k] = parse_rinex_number(column(line, 5 + 12 * k, 12));
}

void parse_header_line(const std::string& line, NavHeader* h) {
    std::string label = column(line, 60, 20);
    // Labels may be padded with blanks to 20 characters, and the exact comparisons below would
    // fail if the padding stayed.
    while (!label.empty() && label.back() == ' ')
        label.pop_back();
    std::string kind = column(line, 0, 4);
    if (label == "RINEX VERSION / TYPE") {
        h->version = parse_rinex_number(column(line, 0, 9));
    } else if (label == "IONOSPHERIC CORR") {
        // RINEX 3.04 may add a time mark and a satellite to BDSA/BDSB lines; the four
        // coefficients stay in columns 6 to 53, and only the first line of a kind is kept.
        if (kind == "GPSA" && !h->has_gps_iono)
            parse_four(line, &h->gps_alpha);
        // The flag rises on the B line, which follows its A line; raised on the A line it would
        // shut out the matching B line. Once it is up, further lines for this system are passed
        // over.
        if (kind == "GPSB" && !h->has_gps_iono) {
            parse_four(line, &h->gps_beta);
            h->has_gps_iono = true;
        }
        if (kind == "QZSA" && !h->has_qzs_iono)
            parse_four(line, &h->qzs_alpha);
        if (kind == "QZSB" && !h->has_qzs_iono) {
            parse_four(line, &h->qzs_beta);
            h->has_qzs_iono = true;
        }
        if (kind == "BDSA" && !h->has_bds_iono)
            parse_four(line, &h->bds_alpha);
        if (kind == "BDSB" && !h->has_bds_iono) {
            parse_four(line, &h->bds_beta);
            h->has_bds_iono = true;
        }
    } else if (label == "TIME SYSTEM CORR") {
        // Counted from 0, a0 fills columns 5 to 21 and a1 columns 22 to 37, with no gap between
        // them. Unlike the ionosphere lines, a later line of the same kind replaces the earlier
        // one.
        double a0 = parse_rinex_number(column(line, 5, 17));
        double a1 = parse_rinex_number(column(line, 22, 16));
        if (kind == "GPUT") {
            h->has_gput = true;
            h->gput_a0 = a0;
            h->gput_a1 = a1;
            h->gput_tot = parse_int(column(line, 38, 7));
            h->gput_week = parse_int(column(line, 45, 5));
        } else if (kind == "QZUT") {
            h->has_qzut = true;
            h->qzut_a0 = a0;
            h->qzut_a1 = a1;
            h->qzut_tot = parse_int(column(line, 38, 7));
            h->qzut_week = parse_int(column(line, 45, 5));
        } else if (kind == "BDUT") {
            h->has_bdut = true;
            h->bdut_a0 = a0;
            h->bdut_a1 = a1;
        } else if (kind == "GLUT") {
            h->has_glut = true;
            h->glut_a0 = a0;
        }
    } else if (label == "LEAP SECONDS") {
        h->has_leap_seconds = true;
        h->leap_seconds = parse_int(column(line, 0, 6));
    }
}

}  // namespace

// strtod does not know the D exponent and would stop there: 1.5D-04 would read as 1.5 instead of
// 0.00015.
double parse_rinex_number(const std::string& field) {
    std::string s = field;
    for (char& c : s)
        if (c == 'D' || c == 'd')
            c = 'E';
    return std::strtod(s.c_str(), nullptr);
}

bool read_rinex_nav(const std::string& path, NavFile* out, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    *out = NavFile();
    std::string line;
    bool in_header = true;
    std::vector<std::string> record;
    auto finish_record = [&]() {
        if (record.empty())
            return;
        char sys = record[0][0];
        if (sys == 'G' || sys == 'J' || sys == 'C') {
            KeplerRecord r;
            if (parse_kepler(record, &r))
                out->kepler.push_back(r);
        } else if (sys == 'R') {
            GlonassRecord r;
            if (parse_glonass(record, &r))
                out->glonass.push_back(r);
        }
        record.clear();
    };
    while (std::getline(in, line)) {
        // With CRLF line ends, a line holding only '\r' would count as having a non-blank first
        // character and end the record early.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (in_header) {
            parse_header_line(line, &out->header);
            if (line.find("END OF HEADER") != std::string::npos)
                in_header = false;
            continue;
        }
        if (line.empty())
            continue;
        if (line[0] != ' ')
            finish_record();
        record.push_back(line);
    }
    // No further line follows the last record to close it, so without this call it would be lost.
    finish_record();
    // A file without an END OF HEADER line or a version line fails here, the latter because
    // version stays 0. *out then still holds what was read.
    if (in_header || out->header.version < 3.0 || out->header.version >= 4.0) {
        *error = path + " is not a RINEX 3 navigation file";
        return false;
    }
    return true;
}

}  // namespace synth
