/*
 * Implements a byte string kept in the std::string text_, with number formatting and parsing,
 * searching, case change, splitting and ^Ns placeholder substitution. Null C strings count as
 * empty throughout. Positions and lengths are bytes, except in numChars. The asInt-style readers
 * take a numeric prefix, while isInt and isDouble require the whole text, apart from surrounding
 * blanks.
 */
#include <maya/MString.h>
#include <maya/MStringArray.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace {

std::string doubleText(double value)
{
    if (value == 0)
        return "0"; // also for -0
    char buffer[32];
    // %.15g keeps at most 15 significant digits and drops trailing zeros. For example, 0.1 prints
    // as 0.1 and 1e20 as 1e+20.
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

std::string floatText(float value)
{
    if (value == 0)
        return "0";
    char buffer[32];
    // %.7g suits float precision, so 0.1f prints as 0.1 rather than its double expansion.
    std::snprintf(buffer, sizeof buffer, "%.7g", value);
    return buffer;
}

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool onlyBlanksFrom(const char* p)
{
    while (isBlank(*p))
        ++p;
    return *p == '\0';
}

// strtoll of the text, clamped to [low, high]; 0 when there is no numeric prefix.
long long clampedPrefix(const char* text, long long low, long long high)
{
    // strtoll saturates at LLONG_MIN or LLONG_MAX on overflow, and the clamp then maps that to low
    // or high. With the int range, "99999999999" gives INT_MAX.
    long long value = std::strtoll(text, nullptr, 10);
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

} // namespace

MString::MString(const char* text) : text_(text ? text : "") {}

// A null text or a length of zero or less leaves the string empty. Otherwise exactly charLength
// bytes are copied, zero bytes included.
MString::MString(const char* text, int charLength)
{
    if (text && charLength > 0)
        text_.assign(text, static_cast<std::size_t>(charLength));
}

unsigned int MString::numChars() const
{
    unsigned int count = 0;
    for (char c : text_)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

MStatus MString::set(const char* text)
{
    text_ = text ? text : "";
    return MStatus::kSuccess;
}

MStatus MString::set(double value)
{
    text_ = doubleText(value);
    return MStatus::kSuccess;
}

MStatus MString::set(double value, int precision)
{
    if (precision < 0)
        return MStatus::kInvalidParameter;
    char buffer[400]; // fits any double in fixed notation with a sane precision
    // Precision is capped at 60. For example, set(3.14159, 2) gives "3.14".
    std::snprintf(buffer, sizeof buffer, "%.*f", precision > 60 ? 60 : precision, value);
    text_ = buffer;
    return MStatus::kSuccess;
}

MString& MString::operator=(const char* text)
{
    set(text);
    return *this;
}

MString& MString::operator+=(const MString& other)
{
    text_ += other.text_;
    return *this;
}

MString& MString::operator+=(const char* text)
{
    if (text)
        text_ += text;
    return *this;
}

MString& MString::operator+=(double value)
{
    text_ += doubleText(value);
    return *this;
}

MString& MString::operator+=(float value)
{
    text_ += floatText(value);
    return *this;
}

MString& MString::operator+=(int value)
{
    text_ += std::to_string(value);
    return *this;
}

MString& MString::operator+=(unsigned int value)
{
    text_ += std::to_string(value);
    return *this;
}

MStatus MString::format(const MString& fmt, const MString& arg1, const MString& arg2,
                        const MString& arg3, const MString& arg4, const MString& arg5,
                        const MString& arg6, const MString& arg7, const MString& arg8,
                        const MString& arg9, const MString& arg10)
{
    const MString* args[] = {&arg1, &arg2, &arg3, &arg4, &arg5,
                             &arg6, &arg7, &arg8, &arg9, &arg10};
    const std::string& in = fmt.text_;
    std::string out;
    std::size_t i = 0;
    while (i < in.size()) {
        // A placeholder is ^, then one or two digits, then s, and it names arg1 to arg10; "^2s"
        // inserts arg2. "^0s", "^11s", "^123s" and a lone ^ are copied as plain text.
        if (in[i] == '^') {
            std::size_t j = i + 1;
            unsigned int n = 0;
            while (j < in.size() && j < i + 3 && std::isdigit(static_cast<unsigned char>(in[j])))
                n = n * 10 + static_cast<unsigned int>(in[j++] - '0');
            if (j > i + 1 && j < in.size() && in[j] == 's' && n >= 1 && n <= 10) {
                out += args[n - 1]->text_;
                i = j + 1;
                continue;
            }
        }
        out += in[i++];
    }
    text_ = std::move(out); // fmt may be *this
    return MStatus::kSuccess;
}

MStatus MString::split(char separator, MStringArray& parts) const
{
    // Empty pieces are dropped. ",a,,b," gives "a" and "b", and an empty string gives no parts.
    parts.clear();
    std::size_t start = 0;
    // Using <= lets the piece after the last separator be taken before start moves past the end.
    while (start <= text_.size()) {
        std::size_t end = text_.find(separator, start);
        if (end == std::string::npos)
            end = text_.size();
        if (end > start)
            parts.append(MString(text_.data() + start, static_cast<int>(end - start)));
        start = end + 1;
    }
    return MStatus::kSuccess;
}

// start and end are inclusive byte positions clamped to the text. "hello".substring(1, 10) gives
// "ello", and a start beyond the end gives an empty string.
MString MString::substring(int start, int end) const
{
    if (start < 0)
        start = 0;
    if (end >= static_cast<int>(text_.size()))
        end = static_cast<int>(text_.size()) - 1;
    if (end < start)
        return MString();
    return MString(text_.data() + start, end - start + 1);
}

int MString::indexW(char c) const
{
    // Returns the byte position of the first match, or -1 when there is none.
    std::size_t at = text_.find(c);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int MString::indexW(const MString& text) const
{
    std::size_t at = text_.find(text.text_);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

MString& MString::toLowerCase()
{
    for (char& c : text_)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return *this;
}

MString& MString::toUpperCase()
{
    for (char& c : text_)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return *this;
}

// Accepts blanks, one optional sign, at least one digit, then only blanks. The range test then
// rejects values outside int, such as "3000000000".
bool MString::isInt() const
{
    const char* p = asChar();
    while (isBlank(*p))
        ++p;
    const char* number = p;
    if (*p == '+' || *p == '-')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    while (std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    if (!onlyBlanksFrom(p))
        return false;
    errno = 0;
    long long value = std::strtoll(number, nullptr, 10);
    return errno != ERANGE && value >= INT_MIN && value <= INT_MAX;
}

bool MString::isDouble() const
{
    const char* text = asChar();
    char* end = nullptr;
    // strtod must consume at least one character and only blanks may follow. So "1e3 " passes
    // while "" and "1x" fail.
    std::strtod(text, &end);
    return end != text && onlyBlanksFrom(end);
}

// Reads only a leading integer: "12abc" gives 12 and "abc" gives 0.
int MString::asInt() const
{
    return static_cast<int>(clampedPrefix(asChar(), INT_MIN, INT_MAX));
}

unsigned int MString::asUnsigned() const
{
    // Negative text clamps to 0 rather than wrapping, so "-5" gives 0.
    return static_cast<unsigned int>(clampedPrefix(asChar(), 0, UINT_MAX));
}

// Text with no numeric prefix gives 0.0. There is no clamping, so overflow yields plus or minus
// HUGE_VAL.
double MString::asDouble() const { return std::strtod(asChar(), nullptr); }

float MString::asFloat() const { return static_cast<float>(asDouble()); }

// A null pointer compares equal to an empty MString.
bool MString::operator==(const char* text) const { return text_ == (text ? text : ""); }

// Each + appends to a copy of the left operand with +=, so the number formatting of += applies.
MString MString::operator+(const MString& other) const { return MString(*this) += other; }
MString MString::operator+(const char* text) const { return MString(*this) += text; }
MString MString::operator+(double value) const { return MString(*this) += value; }
// A null C string on the left is treated as empty by the MString constructor.
MString operator+(const char* a, const MString& b) { return MString(a) += b; }

std::ostream& operator<<(std::ostream& out, const MString& text) { return out << text.asChar(); }
