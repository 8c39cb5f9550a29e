#include "foundation/NumberText.h"

#include <maya/MStatus.h>
#include <maya/MThreadPool.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

namespace host {
namespace {

// The significant digits and decimal exponent of a scientific form "[-]d[.ddd]e±XX".
struct Digits {
    char digits[24];
    int count = 0;
    int exponent = 0;
    bool negative = false;
};

// to_chars' scientific form has one digit before the point and an exponent of two or three
// digits, so the exponent is read from the end and the digits are those around the point.
Digits parseScientific(const char* begin, const char* end)
{
    Digits d;
    const char* p = begin;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    const char* e = end[-4] == 'e' ? end - 4 : end - 5;
    d.digits[0] = *p;
    d.count = 1;
    if (e - p > 1) {
        std::memcpy(d.digits + 1, p + 2, size_t(e - p - 2));
        d.count += int(e - p - 2);
    }
    while (d.count > 1 && d.digits[d.count - 1] == '0')
        --d.count;
    int magnitude = 0;
    for (const char* x = e + 2; x < end; ++x)
        magnitude = magnitude * 10 + (*x - '0');
    d.exponent = e[1] == '-' ? -magnitude : magnitude;
    return d;
}

// The digits laid out as "%.<precision>g" lays out a number with those significant digits, its
// trailing zeros left out.
char* layOut(const Digits& d, int precision, char* out)
{
    if (d.negative)
        *out++ = '-';
    const int x = d.exponent;
    if (x < -4 || x >= precision) {
        *out++ = d.digits[0];
        if (d.count > 1) {
            *out++ = '.';
            std::memcpy(out, d.digits + 1, size_t(d.count - 1));
            out += d.count - 1;
        }
        *out++ = 'e';
        *out++ = x < 0 ? '-' : '+';
        const int magnitude = x < 0 ? -x : x;
        if (magnitude < 10)
            *out++ = '0';
        return std::to_chars(out, out + 4, magnitude).ptr;
    }
    if (x < 0) {
        *out++ = '0';
        *out++ = '.';
        for (int k = -1; k > x; --k)
            *out++ = '0';
        std::memcpy(out, d.digits, size_t(d.count));
        return out + d.count;
    }
    const int whole = x + 1;
    for (int k = 0; k < whole; ++k)
        *out++ = k < d.count ? d.digits[k] : '0';
    if (d.count > whole) {
        *out++ = '.';
        std::memcpy(out, d.digits + whole, size_t(d.count - whole));
        out += d.count - whole;
    }
    return out;
}

} // namespace

// The shortest form that reads back (std::to_chars without a precision) decides: when it has at
// most 15 digits, the 15-digit rounding of the value is those digits (a decimal of 15 digits
// survives its way through a double), so "%.15g" gives them. With 17 digits, only "%.17g" reads
// back, and its rounding is the shortest form. With 16, "%.16g" reads back exactly when its
// rounding is the shortest form; otherwise "%.17g" is the text. The shortest form is the one
// nearest the value among those that read back, ties to even as printf rounds; where the doubles
// around the value lie equally far on both sides, the 16-digit rounding is nearer still and reads
// back too, so it is the shortest form. Only a power of two, whose lower neighbour is nearer than
// its upper one, needs the rounding made. Whole numbers below 1e15 are their digits. Subnormal
// doubles, whose precision is below 15 digits, and infinities and NaNs go the slow way of the
// definition.
char* writeDoubleText(double value, char* out)
{
    if (value > -1e15 && value < 1e15) {
        const long long whole = static_cast<long long>(value);
        if (static_cast<double>(whole) == value && (whole != 0 || !std::signbit(value)))
            return std::to_chars(out, out + kDoubleTextBytes, whole).ptr;
    }
    if (!std::isnormal(value) && value != 0) {
        char buffer[kDoubleTextBytes];
        for (int precision = 15; precision <= 17; ++precision) {
            std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
            if (std::strtod(buffer, nullptr) == value)
                break;
        }
        const size_t n = std::strlen(buffer);
        std::memcpy(out, buffer, n);
        return out + n;
    }
    char text[40];
    const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    const Digits shortest = parseScientific(text, end);
    if (shortest.count <= 15)
        return layOut(shortest, 15, out);
    if (shortest.count == 16) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        if ((bits & ((uint64_t(1) << 52) - 1)) != 0)
            return layOut(shortest, 16, out);
        end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 15).ptr;
        const Digits rounded = parseScientific(text, end);
        if (rounded.count == shortest.count && rounded.exponent == shortest.exponent &&
            std::memcmp(rounded.digits, shortest.digits, size_t(shortest.count)) == 0)
            return layOut(shortest, 16, out);
        return std::to_chars(out, out + kDoubleTextBytes, value, std::chars_format::general, 17).ptr;
    }
    return layOut(shortest, 17, out);
}

namespace {

// A stretch of a block: numbers first .. last - 1 with the text from `from` up to `to`, written at
// out; end is where its text ends.
struct Stretch {
    const char* text;
    const TextBlocks::Number* numbers;
    const double* listed;
    size_t first, last, from, to;
    size_t offset; // of out in the block's buffer
    char* out;
    char* end;
};

char* writeNumber(double value, bool whole, char* out)
{
    return whole ? std::to_chars(out, out + kDoubleTextBytes, static_cast<long long>(value)).ptr
                 : writeDoubleText(value, out);
}

MThreadRetVal writeStretch(void* data)
{
    Stretch& s = *static_cast<Stretch*>(data);
    char* out = s.out;
    size_t at = s.from;
    for (size_t k = s.first; k < s.last; ++k) {
        const TextBlocks::Number& n = s.numbers[k];
        std::memcpy(out, s.text + at, n.at - at);
        out += n.at - at;
        at = n.at;
        switch (n.kind) {
        case TextBlocks::Number::Real:
            out = writeDoubleText(n.real, out);
            break;
        case TextBlocks::Number::Whole:
            out = std::to_chars(out, out + kDoubleTextBytes, n.whole).ptr;
            break;
        default: {
            const bool whole = n.kind == TextBlocks::Number::WholeList;
            const double* values = s.listed + n.list.first;
            for (uint32_t v = 0; v < n.list.count; ++v) {
                if (n.lines && (v > 0 || n.follows) && v % 8 == 0) {
                    std::memcpy(out, "\n\t\t", 3);
                    out += 3;
                } else {
                    *out++ = ' ';
                }
                out = writeNumber(values[v], whole, out);
            }
        }
        }
    }
    std::memcpy(out, s.text + at, s.to - at);
    s.end = out + (s.to - at);
    return nullptr;
}

void writeStretches(void* data, MThreadRootTask* root)
{
    for (Stretch& s : *static_cast<std::vector<Stretch>*>(data))
        MThreadPool::createTask(writeStretch, &s, root);
    MThreadPool::executeAndJoin(root);
}

// Below this many numbers a block is written in one pass on the calling thread.
constexpr size_t kNumbersPerTask = 4096;
constexpr size_t kMaxTasks = 16;
// The longest a list's value takes: its separator and its text.
constexpr size_t kListedTextBytes = 3 + kDoubleTextBytes;

bool single(const TextBlocks::Number& n)
{
    return n.kind == TextBlocks::Number::Real || n.kind == TextBlocks::Number::Whole;
}

} // namespace

TextBlocks::TextBlocks(std::ostream& out)
    : out_(out), block_(new char[kBlockBytes]), numbers_(new Number[kBlockNumbers]), listed_(new double[kBlockListed])
{
}

TextBlocks::~TextBlocks() { flush(); }

// A list goes in pieces of at most `most` values, so that a block of long lists still splits
// into stretches of about equal size; fill(first, count, at) puts the list's values first ..
// first + count - 1 at `at`.
template <typename Fill>
void TextBlocks::pieces(size_t count, bool whole, bool lines, size_t most, Fill fill)
{
    for (size_t done = 0; done < count;) {
        const size_t piece = std::min(most, count - done);
        if (listedCount_ + piece > kBlockListed)
            flush();
        Number& n = number(whole ? Number::WholeList : Number::List);
        n.list.first = uint32_t(listedCount_);
        n.list.count = uint32_t(piece);
        n.lines = lines;
        n.follows = done > 0;
        fill(done, piece, listed_.get() + listedCount_);
        listedCount_ += piece;
        done += piece;
    }
}

void TextBlocks::list(const double* values, size_t count, bool whole, bool lines)
{
    pieces(count, whole, lines, kPieceValues,
           [values](size_t first, size_t n, double* at) { std::copy(values + first, values + first + n, at); });
}

void TextBlocks::list(const int* values, size_t count)
{
    pieces(count, true, false, kPieceValues,
           [values](size_t first, size_t n, double* at) { std::copy(values + first, values + first + n, at); });
}

// Pieces of whole points.
void TextBlocks::list(const Vec3* points, size_t count)
{
    pieces(3 * count, false, false, kPieceValues / 3 * 3, [points](size_t first, size_t n, double* at) {
        for (const Vec3* p = points + first / 3; n != 0; ++p, n -= 3) {
            *at++ = p->x;
            *at++ = p->y;
            *at++ = p->z;
        }
    });
}

// The block is cut into stretches of about equal numbers of values (a list counts its values and
// one more); each stretch has room for its text and the longest text of each of its values.
void TextBlocks::flush()
{
    if (count_ == 0) {
        write(std::string_view(block_.get(), fill_));
        fill_ = 0;
        return;
    }
    const size_t values = count_ + listedCount_;
    const size_t tasks = std::min(kMaxTasks, values / kNumbersPerTask);
    std::vector<Stretch> stretches;
    stretches.reserve(std::max<size_t>(tasks, 1));
    size_t room = 0;
    for (size_t first = 0, k = 0, done = 0; first < count_; first = k) {
        const size_t t = stretches.size() + 1;
        const size_t until = t >= std::max<size_t>(tasks, 1) ? values : values * t / tasks;
        size_t bytes = 0;
        for (; k < count_ && (done < until || k == first); ++k) {
            const Number& n = numbers_[k];
            done += single(n) ? 1 : 1 + n.list.count;
            bytes += single(n) ? kDoubleTextBytes : n.list.count * kListedTextBytes;
        }
        Stretch s;
        s.text = block_.get();
        s.numbers = numbers_.get();
        s.listed = listed_.get();
        s.first = first;
        s.last = k;
        s.from = first == 0 ? 0 : numbers_[first].at;
        s.to = k == count_ ? fill_ : numbers_[k].at;
        s.offset = room;
        room += (s.to - s.from) + bytes;
        stretches.push_back(s);
    }
    if (room > writtenRoom_) {
        written_.reset(new char[room]);
        writtenRoom_ = room;
    }
    for (Stretch& s : stretches)
        s.out = written_.get() + s.offset;
    if (stretches.size() < 2 || !MThreadPool::newParallelRegion(writeStretches, &stretches))
        for (Stretch& s : stretches)
            writeStretch(&s);
    for (const Stretch& s : stretches)
        write(std::string_view(s.out, size_t(s.end - s.out)));
    fill_ = 0;
    count_ = 0;
    listedCount_ = 0;
}

void TextBlocks::write(std::string_view text)
{
    if (!text.empty())
        out_.write(text.data(), std::streamsize(text.size()));
}

} // namespace host
