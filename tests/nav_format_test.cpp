// Fixed-width number fields of the navigation file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "rinex_nav_format.h"

namespace {

using FormatFn = void (*)(double, char*);

struct Routine {
    const char* name;
    FormatFn fn;
    std::size_t width;
};

const Routine D19{"D19_12_format", D19_12_format, D19_12_WIDTH};
const Routine D12{"D12_04_format", D12_04_format, D12_04_WIDTH};
const Routine D17{"D17_10_format", D17_10_format, D17_10_WIDTH};
const Routine D16{"D16_09_format", D16_09_format, D16_09_WIDTH};

std::string field(const Routine& r, double x) {
    char buf[64];
    std::memset(buf, 'X', sizeof buf);
    r.fn(x, buf);
    return std::string(buf);
}

struct Example {
    const Routine* routine;
    double value;
    const char* expected;
};

// The reference examples of the four fields, each field shown whole.
const std::vector<Example> kExamples = {
    {&D19, 1.5, " 1.500000000000e+00"},
    {&D19, -1.5, "-1.500000000000e+00"},
    {&D19, 0.0, " 0.000000000000e+00"},
    {&D19, 1.234567890123456e-05, " 1.234567890123e-05"},
    {&D19, 0.999999999999995, " 1.000000000000e+00"},
    {&D19, 604800.0, " 6.048000000000e+05"},
    {&D12, 0.0, "   .0000e+00"},
    {&D12, 1.5, "   .1500e+01"},
    {&D12, -1.5, "  -.1500e+01"},
    {&D12, 1.1175870895385742e-08, "   .1118e-07"},
    {&D12, 2048.0, "   .2048e+04"},
    {&D12, -16384.0, "  -.1638e+05"},
    {&D17, 0.0, "  .0000000000E+01"},
    {&D17, 1.5, "  .1500000000E+01"},
    {&D17, -4.6566128730773926e-09, " -.4656612873E-08"},
    {&D17, 0.5, "  .5000000000E+00"},
    {&D16, 0.0, "  .000000000E+01"},
    {&D16, 1.5, "  .150000000E+01"},
    {&D16, 2.6645352591003757e-15, "  .266453526E-14"},
    // Negative zero is written as zero, with a blank sign.
    {&D19, -0.0, " 0.000000000000e+00"},
    {&D12, -0.0, "   .0000e+00"},
    {&D17, -0.0, "  .0000000000E+01"},
    {&D16, -0.0, "  .000000000E+01"},
    // Rounding that carries into the exponent.
    {&D12, 9.9996e-09, "   .1000e-07"},
    {&D19, -9.9999999999999e-10, "-1.000000000000e-09"},
    {&D17, 0.99999999999, "  .1000000000E+01"},
    {&D16, -9.9999999995e+02, " -.100000000E+04"},
    // Exponents at the edges of the two-digit range.
    {&D19, 1.0e99, " 1.000000000000e+99"},
    {&D19, 1.0e-99, " 1.000000000000e-99"},
    {&D12, 1.0e98, "   .1000e+99"},
    // Written exponents beyond two digits: the largest field of the sign, or zero.
    {&D19, 1.0e100, " 9.999999999999e+99"},
    {&D19, -2.5e200, "-9.999999999999e+99"},
    {&D19, 1.0e-100, " 0.000000000000e+00"},
    {&D12, 1.0e99, "   .9999e+99"},
    {&D17, -1.0e-101, "  .0000000000E+01"},
    {&D16, 5.0e120, "  .999999999E+99"},
    // Not numbers and infinities keep the width too.
    {&D19, std::numeric_limits<double>::quiet_NaN(), "                NaN"},
    {&D19, -std::numeric_limits<double>::infinity(), "               -Inf"},
    {&D12, std::numeric_limits<double>::infinity(), "         Inf"},
    {&D16, std::numeric_limits<double>::quiet_NaN(), "             NaN"},
};

TEST(NavNumberFormat, Examples) {
    for (const Example& ex : kExamples) {
        EXPECT_EQ(field(*ex.routine, ex.value), ex.expected)
            << ex.routine->name << "(" << ex.value << ")";
    }
}

// Every value of a wide sweep gives exactly the field width, with the sign, the exponent
// letter and a signed two-digit exponent where they belong.
TEST(NavNumberFormat, FixedWidthForEveryMagnitude) {
    const std::vector<const Routine*> routines = {&D19, &D12, &D17, &D16};
    std::vector<double> values = {0.0,
                                  -0.0,
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min()};
    for (int e = -120; e <= 120; e += 3) {
        values.push_back(std::pow(10.0, e) * 1.2345678901234567);
        values.push_back(-std::pow(10.0, e) * 9.9999999999999999);
    }
    for (const Routine* r : routines) {
        for (double v : values) {
            const std::string f = field(*r, v);
            ASSERT_EQ(f.size(), r->width) << r->name << "(" << v << ") = [" << f << "]";
            const char exp_char = (r == &D17 || r == &D16) ? 'E' : 'e';
            EXPECT_EQ(f[r->width - 4], exp_char) << r->name << "(" << v << ") = [" << f << "]";
            EXPECT_TRUE(f[r->width - 3] == '+' || f[r->width - 3] == '-') << f;
        }
    }
}

// The record field reads back as the value to within half a unit of its last digit.
TEST(NavNumberFormat, RecordFieldReadsBack) {
    const std::vector<double> values = {2.030883915722e-04, -3.865352482535e-12,
                                        5.153655818939e+03, -2.637111594763e+00,
                                        1.656180000000e+05, 7.0e-20};
    for (double v : values) {
        const std::string f = field(D19, v);
        const double back = std::strtod(f.c_str(), nullptr);
        EXPECT_NEAR(back, v, std::fabs(v) * 5e-13) << f;
    }
}

}  // namespace
