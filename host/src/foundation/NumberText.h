#pragma once
// The text of a double in scene files and argument lists: the shortest of its "%.15g", "%.16g"
// and "%.17g" forms that reads back as the same double.

#include "foundation/Vec3.h"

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
    void real(double value) { number(Number::Real).real = value; }
    void integer(long long value) { number(Number::Whole).whole = value; }
    // Values each after a blank; with lines (a setAttr's values), every eighth after the first
    // instead on a line of its own after two tabs; with whole, each as its integer part.
    void list(const double* values, size_t count, bool whole, bool lines = true);
    // Whole numbers each after a blank.
    void list(const int* values, size_t count);
    // The coordinates of points each after a blank.
    void list(const Vec3* points, size_t count);
    void flush();

    // A number, or a piece of a list of them, where its text goes in the block.
    struct Number {
        enum Kind : uint8_t { Real, Whole, List, WholeList };
        union {
            double real;
            long long whole;
            struct {
                uint32_t first, count; // in the block's listed values
            } list;
        };
        uint32_t at;
        Kind kind;
        // A piece of a list: whether it has line breaks, and whether it follows an earlier piece
        // of its list (pieces of a list with line breaks start at multiples of 8 values, where a
        // line would start).
        bool lines, follows;
    };

private:
    void write(std::string_view text);
    template <typename Fill>
    void pieces(size_t count, bool whole, bool lines, size_t most, Fill fill);
    void room(size_t bytes)
    {
        if (fill_ + bytes > kBlockBytes)
            flush();
    }
    Number& number(Number::Kind kind)
    {
        if (count_ == kBlockNumbers)
            flush();
        Number& n = numbers_[count_++];
        n.at = uint32_t(fill_);
        n.kind = kind;
        return n;
    }

    static constexpr size_t kBlockBytes = size_t(1) << 20;
    static constexpr size_t kBlockNumbers = size_t(1) << 17;
    static constexpr size_t kBlockListed = size_t(1) << 18;
    static constexpr size_t kPieceValues = 4096; // a list's values in one entry at most
    static_assert(kPieceValues % 8 == 0, "a piece of a list starts where a line would");
    std::ostream& out_;
    std::unique_ptr<char[]> block_; // the text between the numbers
    size_t fill_ = 0;
    std::unique_ptr<Number[]> numbers_;
    size_t count_ = 0;
    std::unique_ptr<double[]> listed_; // the values of the block's lists
    size_t listedCount_ = 0;
    std::unique_ptr<char[]> written_; // the block with its numbers, in the tasks' stretches
    size_t writtenRoom_ = 0;
};

} // namespace host
