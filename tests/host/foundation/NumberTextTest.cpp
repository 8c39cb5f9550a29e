// The fast double text against its definition: the first of "%.15g", "%.16g" and "%.17g" that
// strtod reads back as the same double. Scene files are compared byte for byte, so every double
// must come out exactly as the definition gives it, and text blocks written by several tasks
// exactly as one pass writes them.

#include "foundation/NumberText.h"

#include <host/Threads.h>

#include <maya/MStatus.h>
#include <maya/MThreadPool.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string definition(double value)
{
    char buffer[32];
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (std::strtod(buffer, nullptr) == value)
            break;
    }
    return buffer;
}

std::string fast(double value)
{
    char buffer[host::kDoubleTextBytes];
    return std::string(buffer, host::writeDoubleText(value, buffer));
}

double fromBits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

// Where the forms change: signs and zeros, whole numbers up to 1e15 and past it, the switch
// between fixed and exponent forms at 1e-5 and 1e15..1e17, values of 15, 16 and 17 digits, those
// whose 16-digit rounding does not read back though a 16-digit form does (just above a power of
// two), values halfway between two 16-digit decimals that both read back (rounded to even), the
// extremes.
TEST(NumberText, AwkwardDoublesAreWrittenAsTheirDefinitionWritesThem)
{
    const double cases[] = {
        0.0, -0.0, 1, -1, 0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3, -1.0 / 3, 0.1 + 0.2, 100, 1e15, 1e16, 1e17,
        123456789012345, 1234567890123456, 12345678901234567.0, 999999999999999, 9999999999999998,
        1e15 + 0.5, 1e-4, 1e-5, 0.00012345, 0.000012345, 9.9999e-5, 5e-324, 2.2250738585072014e-308,
        DBL_MIN, DBL_MAX, -DBL_MAX, DBL_EPSILON, 1 + DBL_EPSILON, 1 - DBL_EPSILON / 2, 0.05, 0.95, 1.05,
        9007199254740992.0, 9007199254740993.0, 4503599627370496.5, 0.6931471805599453, 2.718281828459045,
        3.141592653589793, 1.7976931348623157e308, 4.35e-10, 1e21, 1e22, 1e23, 5e-5, 0.00001, 123.456,
        std::ldexp(1.0, 60), std::ldexp(1.0, -60), std::nextafter(std::ldexp(1.0, 60), 0.0),
        std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), std::nextafter(0.1, 1.0),
        -999999999999999, 999999999999998, -123456789, 4503599627370497.0, -1e15, 1e15 - 0.5,
        600000000000000.25, 600000000000000.75, 999999999999999.75, 562949953421312.25,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
    };
    for (double value : cases)
        EXPECT_EQ(fast(value), definition(value));
}

// Random doubles of every kind: any bit pattern, short decimals as a scene holds them (weights,
// positions on a grid), and the doubles next to powers of two and ten.
TEST(NumberText, RandomDoublesAreWrittenAsTheirDefinitionWritesThem)
{
    std::mt19937_64 random(34);
    std::uniform_int_distribution<int> digits(1, 17), exponent(-30, 30), power(-1074, 1023);
    auto check = [](double value) {
        if (fast(value) != definition(value)) {
            ADD_FAILURE() << "the text of " << definition(value) << " is " << fast(value);
            return false;
        }
        return true;
    };
    for (int k = 0; k < 30000; ++k) {
        const double any = fromBits(random());
        const int n = digits(random);
        const double decimal = double(random() % uint64_t(std::pow(10.0, n))) * std::pow(10.0, exponent(random));
        const double nearPower = std::ldexp(1.0, power(random));
        const double nearTen = std::pow(10.0, exponent(random) * 10 % 308);
        const double values[] = {any,       decimal,  -decimal / 7, std::nextafter(nearPower, 0.0),
                                 nearPower, std::nextafter(nearPower, INFINITY), std::nextafter(nearTen, 0.0),
                                 std::nextafter(nearTen, INFINITY), double(float(decimal))};
        for (double value : values)
            if (!check(value))
                return;
    }
}

// Text, numbers and lists of numbers handed to TextBlocks reach the stream as one pass writing
// each in turn would write them, whether a block is written by the calling thread or by tasks of
// the pool: numbers across the ends of blocks (by their count and by their text's bytes), text and
// lists longer than a block, flushes between them, and every thread count.
TEST(TextBlocks, BlocksWrittenByTasksHoldWhatOnePassWrites)
{
    auto run = [](bool pool) {
        std::mt19937_64 random(8);
        std::ostringstream stream;
        std::string expected;
        {
            host::TextBlocks out(stream);
            const std::string longText(3 << 20, 'x');
            // The first 500000 steps fill blocks by their count of numbers; after them, blocks are
            // filled by their text, and text longer than a block and flushes come in between.
            for (int k = 0; k < 800000; ++k) {
                const bool second = k > 500000;
                const uint64_t pick = random() % 100;
                if (second && k % 100000 == 1) {
                    out.text(longText);
                    expected += longText;
                } else if (pick < 5 || (second && k % 100000 < 4)) {
                    // A setAttr's values, values on one line, whole numbers, points; now and then
                    // a list longer than a block holds.
                    const int form = int(random() % 4);
                    const bool whole = form == 2 || (form < 2 && pick % 2 == 0), lines = form == 0;
                    std::vector<double> values(3 * (pick < 5 ? random() % 14 : 100000));
                    std::vector<int> integers(values.size());
                    for (size_t v = 0; v < values.size(); ++v) {
                        integers[v] = int(random() % 2000) - 1000;
                        values[v] = whole ? integers[v] : double(random() % 100000) / 4096;
                    }
                    std::vector<host::Vec3> points;
                    for (size_t v = 0; v < values.size(); v += 3)
                        points.emplace_back(values[v], values[v + 1], values[v + 2]);
                    if (form == 3)
                        out.list(points.data(), points.size());
                    else if (form == 2)
                        out.list(integers.data(), integers.size());
                    else
                        out.list(values.data(), values.size(), whole, lines);
                    for (size_t v = 0; v < values.size(); ++v) {
                        expected += lines && v > 0 && v % 8 == 0 ? "\n\t\t" : " ";
                        expected += whole ? std::to_string(static_cast<long long>(values[v])) : fast(values[v]);
                    }
                } else if (pick < 25) {
                    const double value = k % 3 == 0 ? fromBits(random()) : double(random() % 100000) / 4096;
                    out.real(value);
                    expected += fast(value);
                } else if (pick < 60) {
                    const long long value = static_cast<long long>(random()) >> (random() % 64);
                    out.integer(value);
                    expected += std::to_string(value);
                } else if (pick < 99) {
                    const std::string text = second && pick == 98 ? std::string(2000, 'y')
                                             : k % 7 == 0         ? "\n\t\tsetAttr \".wl[" + std::to_string(k) + "]\""
                                                                  : " ";
                    out.text(text);
                    expected += text;
                } else {
                    out.character(';');
                    expected += ';';
                    if (second && k % 100000 < 2000)
                        out.flush();
                }
            }
        }
        EXPECT_TRUE(stream.str() == expected) << (pool ? "with" : "without") << " the pool";
    };
    run(false);
    ASSERT_TRUE(MThreadPool::init());
    for (unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        host::setThreadCount(threads);
        run(true);
    }
    host::setThreadCount(0);
    MThreadPool::release();
}
