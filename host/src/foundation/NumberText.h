#pragma once
// The text of a double in scene files and argument lists: the shortest of its "%.15g", "%.16g"
// and "%.17g" forms that reads back as the same double.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace host {

// Room that writeDoubleText needs at `out`.
constexpr std::size_t kDoubleTextBytes = 32;

// Writes the text of value at out (no terminating zero) and returns where it ends.
char* writeDoubleText(double value, char* out);

// Text on its way to a stream in blocks of some tens of KB, numbers written in place: for the long
// runs of numbers of a scene's values. What is left goes out at flush or destruction.
class TextBlocks {
public:
    explicit TextBlocks(std::ostream& out);
    TextBlocks(const TextBlocks&) = delete;
    TextBlocks& operator=(const TextBlocks&) = delete;
    ~TextBlocks();

    void text(std::string_view text)
    {
        room(text.size());
        if (text.size() > kBlockBytes)
            write(text);
        else
            block_.append(text.data(), text.size());
    }
    void character(char c)
    {
        room(1);
        block_.push_back(c);
    }
    void real(double value)
    {
        room(kDoubleTextBytes);
        const size_t at = block_.size();
        block_.resize(at + kDoubleTextBytes);
        block_.resize(size_t(writeDoubleText(value, &block_[at]) - block_.data()));
    }
    void integer(long long value);
    void flush();

private:
    void write(std::string_view text);
    void room(size_t bytes)
    {
        if (block_.size() + bytes > kBlockBytes)
            flush();
    }

    static constexpr size_t kBlockBytes = size_t(64) << 10;
    std::ostream& out_;
    std::string block_;
};

} // namespace host
