#pragma once
// A byte string with Maya's string API. Holds any bytes except NUL; length() counts bytes.
// Numbers become text with at most 15 significant digits and no trailing zeros ("10", "0.25").

#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <iosfwd>
#include <string>

class MStringArray;

class MString {
public:
    MString() = default;
    MString(const char* text);
    // The first charLength bytes of text; a negative length gives "".
    MString(const char* text, int charLength);

    const char* asChar() const { return text_.c_str(); }
    const char* asUTF8() const { return text_.c_str(); }
    unsigned int length() const { return static_cast<unsigned int>(text_.size()); }
    // Characters counted as UTF-8 code points.
    unsigned int numChars() const;

    MStatus set(const char* text);
    MStatus set(double value);
    // Fixed notation with `precision` (at most 60) digits after the point; negative fails.
    MStatus set(double value, int precision);

    MString& operator=(const char* text);
    MString& operator+=(const MString& other);
    MString& operator+=(const char* text);
    MString& operator+=(double value);
    MString& operator+=(float value);
    MString& operator+=(int value);
    MString& operator+=(unsigned int value);
    // As in Maya, `+` takes a string or a double: an int or a float becomes a double first.
    MString operator+(const MString& other) const;
    MString operator+(const char* text) const;
    MString operator+(double value) const;

    // Replaces every "^Ns" (N from 1 to 10) in fmt with argument N.
    MStatus format(const MString& fmt, const MString& arg1 = MString(),
                   const MString& arg2 = MString(), const MString& arg3 = MString(),
                   const MString& arg4 = MString(), const MString& arg5 = MString(),
                   const MString& arg6 = MString(), const MString& arg7 = MString(),
                   const MString& arg8 = MString(), const MString& arg9 = MString(),
                   const MString& arg10 = MString());

    // Replaces the array's contents with the parts between separators; empty parts are dropped.
    MStatus split(char separator, MStringArray& parts) const;

    // Bytes start to end, both inclusive; clamped to the string.
    MString substring(int start, int end) const;
    // Byte index of the first occurrence, or -1.
    int indexW(char c) const;
    int indexW(const MString& text) const;
    // In place; return the string.
    MString& toLowerCase();
    MString& toUpperCase();

    // Optional blanks, an optional sign, decimal digits, optional blanks; the value fits an int.
    bool isInt() const;
    // Optional blanks, a number as strtod reads it, optional blanks.
    bool isDouble() const;
    // The longest numeric prefix after blanks (strtol style, clamped to int), 0 when there is none.
    int asInt() const;
    // The longest numeric prefix after blanks (strtoul style, clamped), 0 when there is none.
    unsigned int asUnsigned() const;
    // The longest numeric prefix after blanks (strtod style), 0 when there is none.
    double asDouble() const;
    float asFloat() const;

    bool operator==(const MString& other) const { return text_ == other.text_; }
    bool operator!=(const MString& other) const { return text_ != other.text_; }
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }
    bool operator<(const MString& other) const { return text_ < other.text_; }

private:
    std::string text_;
};

MString operator+(const char* a, const MString& b);
inline bool operator==(const char* a, const MString& b) { return b == a; }
inline bool operator!=(const char* a, const MString& b) { return b != a; }
std::ostream& operator<<(std::ostream& out, const MString& text);
