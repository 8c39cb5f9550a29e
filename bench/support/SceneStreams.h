#pragma once
// Streams for the scene file benchmarks: one that counts what a save writes and keeps none, one
// that reads from bytes in memory; and the peak of the process's resident memory over a stretch.

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <ios>
#include <streambuf>
#include <string>

// Counts the bytes written to it and keeps none. It goes back and forth as a file does (a binary
// save goes back to write the length of a plug-in value it has just written): `count` is the size
// such a file would have.
class CountingBuffer : public std::streambuf {
public:
    std::size_t count = 0;

protected:
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof())
            advance(1);
        return c;
    }
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        advance(std::size_t(n));
        return n;
    }
    pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode) override
    {
        const off_type base = from == std::ios_base::beg ? 0 : from == std::ios_base::cur ? off_type(position_) : off_type(count);
        if (base + offset < 0)
            return pos_type(off_type(-1));
        position_ = std::size_t(base + offset);
        return pos_type(off_type(position_));
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override
    {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }

private:
    void advance(std::size_t n)
    {
        position_ += n;
        count = std::max(count, position_);
    }
    std::size_t position_ = 0;
};

// Reads from bytes that it does not own.
class MemoryBuffer : public std::streambuf {
public:
    explicit MemoryBuffer(const std::string& bytes)
    {
        char* begin = const_cast<char*>(bytes.data());
        setg(begin, begin, begin + bytes.size());
    }
};

// The process's resident memory in bytes now (current) or at its peak since the last reset.
inline std::size_t residentBytes(bool peak)
{
    std::ifstream status("/proc/self/status");
    const std::string key = peak ? "VmHWM:" : "VmRSS:";
    for (std::string word; status >> word;)
        if (word == key) {
            std::size_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
    return 0;
}

// How far resident memory rises above where it is at construction, up to the peak read by
// growth(). Memory that the allocator kept is handed back first, so that it is not reused
// unseen; the kernel's peak is reset (Linux's clear_refs), so the peak is this stretch's alone.
class PeakGrowth {
public:
    PeakGrowth()
    {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        start_ = residentBytes(false);
    }
    std::size_t growth() const
    {
        const std::size_t peak = residentBytes(true);
        return peak > start_ ? peak - start_ : 0;
    }

private:
    std::size_t start_ = 0;
};
