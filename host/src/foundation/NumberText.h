#pragma once
// The text of a double in scene files and argument lists: the shortest of its "%.15g", "%.16g"
// and "%.17g" forms that reads back as the same double.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace host {

// Room that writeDoubleText needs at `out`.
constexpr std::size_t kDoubleTextBytes = 32;

// Writes the text of value at out (no terminating zero) and returns where it ends.
char* writeDoubleText(double value, char* out);

// Text on its way to a stream in blocks, for the long runs of numbers of a scene's values. The
// numbers are kept as values where their text goes and written out with the text around them
// when a block is full, at flush or at destruction; a large block is written by several tasks of
// the host thread pool, each a stretch of the block into its own buffer, the buffers then going
// to the stream in order, so the bytes are those one pass would write.
class TextBlocks {
public:
    explicit TextBlocks(std::ostream& out);
    TextBlocks(const TextBlocks&) = delete;
    TextBlocks& operator=(const TextBlocks&) = delete;
    ~TextBlocks();

    void text(std::string_view text)
    {
        room(text.size());
        if (text.size() > kBlockBytes) {
            write(text);
            return;
        }
        std::memcpy(block_.get() + fill_, text.data(), text.size());
        fill_ += text.size();
    }
    void character(char c)
    {
        room(1);
        block_[fill_++] = c;
    }
    void real(double value) { number().real = value; }
    void integer(long long value)
    {
        Number& n = number();
        n.whole = value;
        n.isWhole = true;
    }
    void flush();

    // A number where its text goes in the block.
    struct Number {
        union {
            double real;
            long long whole;
        };
        uint32_t at;
        bool isWhole;
    };

private:
    void write(std::string_view text);
    void room(size_t bytes)
    {
        if (fill_ + bytes > kBlockBytes)
            flush();
    }
    Number& number()
    {
        if (count_ == kBlockNumbers)
            flush();
        Number& n = numbers_[count_++];
        n.at = uint32_t(fill_);
        n.isWhole = false;
        return n;
    }

    static constexpr size_t kBlockBytes = size_t(1) << 20;
    static constexpr size_t kBlockNumbers = size_t(1) << 18;
    std::ostream& out_;
    std::unique_ptr<char[]> block_; // the text between the numbers
    size_t fill_ = 0;
    std::unique_ptr<Number[]> numbers_;
    size_t count_ = 0;
    std::unique_ptr<char[]> written_; // the block with its numbers, in the tasks' stretches
};

} // namespace host
