// Loading an ASCII scene: its statements, read one at a time, run through the script tokenizer and
// the built-in createNode, setAttr and connectAttr commands. Each bad statement is logged and skipped; nothing
// here can stop the rest from loading.

#include "scene/SceneReader.h"

#include <host/Scene.h>
#include <host/Tokenizer.h>

#include "commands/ArgListAccess.h"
#include "commands/DataValues.h"
#include "commands/ShownText.h"
#include "geometry/MeshData.h"
#include "graph/Graph.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace host {
namespace {

bool isFlag(const Token& token) { return token.kind == TokenKind::Flag; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads a statement's text in the plain forms a save writes: words, quoted names without
// escapes, and numbers that the tokenizer reads as numbers and ArgConvert converts as from_chars
// does, each token after blanks and before a blank or the ';' that ends the text. Any other text
// (a comment, an escape, a '+' sign, a number out of range) fails a step, and the statement is
// then read by the tokenizer as it always is.
class PlainText {
public:
    explicit PlainText(std::string_view text) : text_(text) {}

    // The word, after blanks (none before the statement's first).
    bool word(std::string_view word)
    {
        if (!blanks() && at_ != 0)
            return false;
        if (text_.compare(at_, word.size(), word) != 0)
            return false;
        at_ += word.size();
        return ends();
    }

    bool quoted(std::string_view& quoted)
    {
        if (!blanks() || at_ == text_.size() || text_[at_] != '"')
            return false;
        const size_t open = ++at_;
        if (!toClosingQuote())
            return false;
        quoted = text_.substr(open, at_++ - open);
        return ends();
    }

    // A finite double; or an int or unsigned int in whole decimal digits within its range.
    template <typename Number>
    bool number(Number& value)
    {
        const char* const end = text_.data() + text_.size();
        const char* at = text_.data() + at_;
        const char* const start = at;
        while (at != end && isBlank(*at))
            ++at;
        if (at == start || !numberAt(at, end, value))
            return false;
        at_ = size_t(at - text_.data());
        return true;
    }

    // The numbers, each as number() takes it, up to the ';' that ends the text; false when
    // something else comes first.
    bool numbersToEnd(std::vector<double>& numbers)
    {
        const char* const end = text_.data() + text_.size();
        const char* at = text_.data() + at_;
        while (true) {
            const char* const start = at;
            while (at != end && isBlank(*at))
                ++at;
            if (end - at == 1 && *at == ';')
                break;
            double value = 0;
            if (at == start || !numberAt(at, end, value))
                return false;
            numbers.push_back(value);
        }
        at_ = size_t(at - text_.data());
        return true;
    }

    // A whole number's text, as the tokenizer keeps it; when there is none, nothing is taken.
    bool integer(std::string_view& digits)
    {
        const size_t start = at_;
        if (!blanks() || at_ == text_.size())
            return false;
        const size_t from = at_;
        if (text_[at_] == '-')
            ++at_;
        const size_t first = at_;
        while (at_ < text_.size() && isDigit(text_[at_]))
            ++at_;
        digits = text_.substr(from, at_ - from);
        if (at_ > first && ends())
            return true;
        at_ = start;
        return false;
    }

    // A brace list of quoted strings without escapes, "," between them.
    bool strings(std::vector<ArgItem>& items)
    {
        if (!blanks() || at_ == text_.size() || text_[at_] != '{')
            return false;
        ++at_;
        blanks();
        if (at_ < text_.size() && text_[at_] == '}') {
            ++at_;
            return ends();
        }
        while (true) {
            blanks();
            if (at_ == text_.size() || text_[at_] != '"')
                return false;
            const size_t open = ++at_;
            if (!toClosingQuote())
                return false;
            items.push_back(ArgItem{ArgKind::String, std::string(text_.substr(open, at_++ - open))});
            blanks();
            if (at_ == text_.size())
                return false;
            if (text_[at_] == '}') {
                ++at_;
                return ends();
            }
            if (text_[at_++] != ',')
                return false;
        }
    }

    // Whether only blanks and the ';' that ends the text are left.
    bool atEnd() const
    {
        size_t at = at_;
        while (at < text_.size() && isBlank(text_[at]))
            ++at;
        return at + 1 == text_.size() && text_[at] == ';';
    }

    // At most how many more numbers the text can hold: each takes a blank and a digit.
    size_t roomFor() const { return (text_.size() - at_) / 2; }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // The number at `at` (not a blank), which must end at a blank, a ';' or the text's end; at is
    // moved past it.
    template <typename Number>
    static bool numberAt(const char*& at, const char* end, Number& value)
    {
        if (at == end)
            return false;
        // A number starts as the tokenizer's do: a digit, or a sign or point before one.
        if (!isDigit(at[0])) {
            const char next = at + 1 != end ? at[1] : '\0';
            if ((at[0] != '-' && at[0] != '.') || !(isDigit(next) || next == '.'))
                return false;
        }
        const std::from_chars_result read = std::from_chars(at, end, value);
        if (read.ec != std::errc() || !std::isfinite(double(value)))
            return false;
        at = read.ptr;
        return at == end || isBlank(*at) || *at == ';';
    }

    bool blanks()
    {
        const size_t from = at_;
        while (at_ < text_.size() && isBlank(text_[at_]))
            ++at_;
        return at_ > from;
    }

    // From inside a string to its closing quote; false when the string has an escape, a line end
    // or a NUL before it, or has none.
    bool toClosingQuote()
    {
        const char* begin = text_.data() + at_;
        const void* quote = std::memchr(begin, '"', text_.size() - at_);
        if (!quote)
            return false;
        const size_t length = size_t(static_cast<const char*>(quote) - begin);
        for (const char stop : {'\\', '\n', '\0'})
            if (std::memchr(begin, stop, length))
                return false;
        at_ += length;
        return true;
    }

    // A token ends at a blank or a ';'.
    bool ends() const { return at_ == text_.size() || isBlank(text_[at_]) || text_[at_] == ';'; }

    std::string_view text_;
    size_t at_ = 0;
};

// A logical index in a plug's name: one to ten decimal digits, below kNoIndex (every index an
// array can have).
bool logicalIndex(std::string_view digits, unsigned int& index)
{
    if (digits.empty() || digits.size() > 10)
        return false;
    unsigned long long value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + unsigned(c - '0');
    }
    if (value >= kNoIndex)
        return false;
    index = unsigned(value);
    return true;
}

// `setAttr "PLUG" NUMBER...;`: the plug's text and its finite numbers.
bool readNumberRun(std::string_view text, std::string_view& plug, std::vector<double>& numbers)
{
    PlainText in(text);
    if (!in.word("setAttr") || !in.quoted(plug))
        return false;
    numbers.clear();
    return in.numbersToEnd(numbers) && !numbers.empty();
}

// `setAttr "PLUG" -type "TYPE" VALUE...;` with values of whole numbers and brace lists of strings
// (a layer value: its version, byte count and base64 chunks): the plug's text, the type and the
// values as setAttr hands them to the type's reader.
bool readDataStatement(std::string_view text, std::string_view& plug, std::string_view& type,
                       std::vector<ArgEntry>& values)
{
    PlainText in(text);
    if (!in.word("setAttr") || !in.quoted(plug) || !in.word("-type") || !in.quoted(type))
        return false;
    values.clear();
    while (!in.atEnd()) {
        ArgEntry value;
        std::string_view digits;
        if (in.integer(digits)) {
            value.kind = ArgKind::Number;
            value.text = std::string(digits);
        } else if (in.strings(value.items)) {
            value.kind = ArgKind::List;
        } else {
            return false;
        }
        values.push_back(std::move(value));
    }
    return true;
}

// The tables of a mesh's ASCII form (DataValues.h).
struct MeshTables {
    std::vector<Vec3> points;
    std::vector<int> counts, connects, uvIds;
    std::vector<float> u, v;
};

// `setAttr "PLUG" -type "mesh" points ... faces ... connects ... [uvs ... uvIds ...];`: the plug's
// text and the tables, each section's count within what the text can hold.
bool readMeshStatement(std::string_view text, std::string_view& plug, MeshTables& mesh)
{
    PlainText in(text);
    std::string_view type;
    if (!in.word("setAttr") || !in.quoted(plug) || !in.word("-type") || !in.quoted(type) || type != "mesh")
        return false;
    auto section = [&](std::string_view word, size_t perItem, size_t& count) {
        unsigned int n = 0;
        if (!in.word(word) || !in.number(n) || size_t(n) * perItem > in.roomFor())
            return false;
        count = n;
        return true;
    };
    auto integers = [&](std::string_view word, std::vector<int>& out) {
        size_t count = 0;
        if (!section(word, 1, count))
            return false;
        out.resize(count);
        for (int& value : out)
            if (!in.number(value))
                return false;
        return true;
    };
    size_t count = 0;
    if (!section("points", 3, count))
        return false;
    mesh.points.resize(count);
    for (Vec3& p : mesh.points)
        if (!in.number(p.x) || !in.number(p.y) || !in.number(p.z))
            return false;
    if (!integers("faces", mesh.counts) || !integers("connects", mesh.connects))
        return false;
    if (in.atEnd())
        return true;
    if (!section("uvs", 2, count))
        return false;
    mesh.u.resize(count);
    mesh.v.resize(count);
    for (size_t k = 0; k < count; ++k) {
        double u = 0, v = 0;
        if (!in.number(u) || !in.number(v))
            return false;
        mesh.u[k] = float(u);
        mesh.v[k] = float(v);
    }
    return integers("uvIds", mesh.uvIds) && in.atEnd();
}

// A statement's text, with room after it that a read can fill in place. The room grows four
// times over once it holds a read block (a layer value's chunks), twice before; room of 2 MB and
// more is offered as huge pages, so that filling it costs one page fault per 2 MB, not per 4 KB.
class StatementText {
public:
    StatementText() = default;
    StatementText(const StatementText&) = delete;
    StatementText& operator=(const StatementText&) = delete;
    ~StatementText() { std::free(data_); }

    void swap(StatementText& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    const char* data() const { return data_; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    operator std::string_view() const { return std::string_view(data_, size_); }

    void assign(size_t count, char c)
    {
        size_ = 0;
        std::memset(roomFor(count), c, count);
        size_ = count;
    }
    void append(const char* bytes, size_t count)
    {
        std::memcpy(roomFor(count), bytes, count);
        size_ += count;
    }
    // Room for count more bytes after the text, written there by the caller and then taken in
    // with resize.
    char* roomFor(size_t count)
    {
        if (!data_ || size_ + count > capacity_)
            reallocate(std::max(size_ + count,
                                capacity_ >= kLargeBytes ? capacity_ * 4 : std::max<size_t>(capacity_ * 2, 256)));
        return data_ + size_;
    }
    void reserve(size_t capacity)
    {
        if (capacity > capacity_)
            reallocate(capacity);
    }
    // To at most the size of the text and its room.
    void resize(size_t size) { size_ = size; }

private:
    static constexpr size_t kLargeBytes = size_t(1) << 20;

    void reallocate(size_t bytes)
    {
        char* room = static_cast<char*>(std::malloc(bytes));
        if (!room)
            throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        // Advised before the text is copied in, so that the copy already lands on huge pages.
        constexpr uintptr_t kHugePageBytes = uintptr_t(2) << 20;
        if (bytes >= kHugePageBytes) {
            const uintptr_t first = (reinterpret_cast<uintptr_t>(room) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
            const uintptr_t end = (reinterpret_cast<uintptr_t>(room) + bytes) & ~(kHugePageBytes - 1);
            if (end > first)
                madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
        }
#endif
        if (size_ != 0)
            std::memcpy(room, data_, size_);
        std::free(data_);
        data_ = room;
        capacity_ = bytes;
    }

    char* data_ = nullptr;
    size_t size_ = 0, capacity_ = 0;
};

// The text of a scene's statements, one at a time, read from a stream buffer in blocks: a
// statement ends at a ';' outside strings and comments, as the tokenizer ends it, so that only the
// statement being run is held, never the whole file.
class StatementTexts {
public:
    StatementTexts(const std::string& head, std::streambuf& source) : source_(source), block_(head) {}

    // The next statement's text up to its ';' (the rest of the file when it has none), after as
    // many blanks as its first byte stands from its line's start, so that the tokenizer's columns
    // are the file's; and the line and column of its first byte. False at the end.
    bool next(StatementText& text, int& line, int& column)
    {
        line = line_;
        column = column_;
        text.assign(size_t(column - 1), ' ');
        const size_t padding = text.size();
        while (true) {
            if (at_ == block_.size()) {
                // A statement longer than a block (a layer value) reads the rest of itself
                // straight into its text, not through the block.
                if (text.size() >= kBlockBytes)
                    return readInto(text) || text.size() > padding;
                if (!refill())
                    return text.size() > padding;
            }
            const size_t from = at_;
            const bool ended = scan(block_.data(), block_.size(), at_);
            text.append(block_.data() + from, at_ - from);
            track(block_.data() + from, block_.data() + at_);
            if (ended)
                return true;
        }
    }

private:
    bool refill()
    {
        block_.resize(kBlockBytes);
        const std::streamsize got = source_.sgetn(&block_[0], std::streamsize(kBlockBytes));
        block_.resize(got > 0 ? size_t(got) : 0);
        at_ = 0;
        return !block_.empty();
    }

    // Reads blocks onto the end of text until its statement ends (true; the bytes read after its
    // ';' become the block) or the source does (false; the block is empty).
    bool readInto(StatementText& text)
    {
        block_.clear();
        at_ = 0;
        // When the source can say how much it has left (a file, bytes in memory), the room for
        // all of it, up to 1 GB, is made at once: the text is then not copied as it grows.
        const std::streamsize left = source_.in_avail();
        if (left > 0)
            text.reserve(text.size() + std::min(size_t(left), kAheadBytes) + kBlockBytes);
        while (true) {
            const size_t from = text.size();
            const std::streamsize got = source_.sgetn(text.roomFor(kBlockBytes), std::streamsize(kBlockBytes));
            if (got <= 0)
                return false;
            text.resize(from + size_t(got));
            size_t at = from;
            const bool ended = scan(text.data(), text.size(), at);
            track(text.data() + from, text.data() + at);
            if (ended) {
                block_.assign(text.data() + at, text.size() - at);
                text.resize(at);
                return true;
            }
        }
    }

    // Takes the bytes [at, size) up to the ';' that ends the statement (true, at after it) or to
    // their end (false). Runs of bytes that cannot change the state are passed over whole.
    bool scan(const char* text, size_t size, size_t& at)
    {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
        while (at < size) {
            if (!escaped_) {
                const size_t from = at;
                at = size_t(firstStop(bytes + at, bytes + size, kStops[int(state_)]) - bytes);
                if (at > from)
                    previous_ = char(bytes[at - 1]);
                if (at == size)
                    return false;
            }
            if (step(char(bytes[at++])))
                return true;
        }
        return false;
    }

    // The line and column after the bytes [begin, end).
    void track(const char* begin, const char* end)
    {
        const char* lastEnd = nullptr;
        for (const char* at = begin; (at = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)))); ++at) {
            ++line_;
            lastEnd = at;
        }
        column_ = lastEnd ? int(end - lastEnd) : column_ + int(end - begin);
    }

    // Takes one byte; true when it is the ';' that ends the statement.
    bool step(char c)
    {
        const char before = previous_;
        previous_ = c;
        switch (state_) {
        case State::String:
            if (escaped_)
                escaped_ = false;
            else if (c == '\\')
                escaped_ = true;
            else if (c == '"' || c == '\n') // a line end inside a string is the tokenizer's error
                state_ = State::Code;
            return false;
        case State::LineComment:
            if (c == '\n')
                state_ = State::Code;
            return false;
        case State::BlockComment:
            if (before == '*' && c == '/') {
                state_ = State::Code;
                previous_ = '\0'; // "*/*" does not open another
            }
            return false;
        case State::Code:
            break;
        }
        if (c == '"') {
            state_ = State::String;
        } else if (before == '/' && (c == '/' || c == '*')) {
            state_ = c == '/' ? State::LineComment : State::BlockComment;
            previous_ = '\0'; // "/*/" does not close it
        }
        return c == ';';
    }

    static constexpr size_t kBlockBytes = size_t(1) << 20;
    static constexpr size_t kAheadBytes = size_t(1) << 30;
    enum class State { Code, String, LineComment, BlockComment };
    // By state, the bytes that step does more with than take them over (a state with fewer than
    // four repeats one): in code quotes, slashes, stars and ';'; in a string its quote, the
    // backslash and the line end; the line end of a line comment; the slash that may close a
    // block comment.
    static constexpr unsigned char kStops[4][4] = {
        {'"', '/', '*', ';'}, {'"', '\\', '\n', '\n'}, {'\n', '\n', '\n', '\n'}, {'/', '/', '/', '/'}};

    // The first byte in [from, end) that is one of the four stops; end when there is none.
    static const unsigned char* firstStop(const unsigned char* from, const unsigned char* end,
                                          const unsigned char (&stops)[4])
    {
#if defined(__SSE2__)
        const __m128i a = _mm_set1_epi8(char(stops[0])), b = _mm_set1_epi8(char(stops[1]));
        const __m128i c = _mm_set1_epi8(char(stops[2])), d = _mm_set1_epi8(char(stops[3]));
        for (; end - from >= 16; from += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, a), _mm_cmpeq_epi8(bytes, b)),
                                             _mm_or_si128(_mm_cmpeq_epi8(bytes, c), _mm_cmpeq_epi8(bytes, d)));
            if (const int mask = _mm_movemask_epi8(hit))
                return from + __builtin_ctz(unsigned(mask));
        }
#endif
        for (; from < end; ++from)
            if (*from == stops[0] || *from == stops[1] || *from == stops[2] || *from == stops[3])
                return from;
        return end;
    }
    std::streambuf& source_;
    std::string block_;
    size_t at_ = 0;
    State state_ = State::Code;
    bool escaped_ = false;
    char previous_ = '\0';
    int line_ = 1;
    int column_ = 1;
};

class AsciiLoader : public Loader {
public:
    using Loader::Loader;

    // Each statement is tokenized on its own, its text put where it lies in the file so that
    // positions are the file's. The text of a large statement is let go once it is tokenized.
    void run(StatementTexts& texts)
    {
        StatementText text;
        int line = 1, column = 1;
        while (texts.next(text, line, column)) {
            const std::string_view statement = std::string_view(text).substr(size_t(column - 1));
            if (storeNumberRun(statement) || storeMesh(statement)) {
                if (text.capacity() > kKeptTextBytes)
                    StatementText().swap(text);
                continue;
            }
            // A plain data value lets go of a large text itself, once its values are read.
            const Outcome stored = storeDataValue(text, size_t(column - 1));
            if (stored != Outcome::NotPlain) {
                if (stored == Outcome::Failed)
                    failed();
                continue;
            }
            std::vector<Statement> statements = tokenize(text, StatementEnds::AtSemicolon);
            if (text.capacity() > kKeptTextBytes)
                StatementText().swap(text);
            for (Statement& statement : statements) {
                statement.line += line - 1;
                if (statement.error)
                    statement.error->line += line - 1;
                if (!runOne(statement))
                    failed();
            }
        }
    }

private:
    static constexpr size_t kKeptTextBytes = size_t(1) << 20;

    // A run of numbers for the elements of a numeric array of doubles or floats that has no
    // incoming connection, one number per element: stored in one pass, as setting each element
    // in turn with setAttr would store them. False, with nothing changed, for any other statement
    // or plug: the general way then runs it and gives its messages.
    bool storeNumberRun(std::string_view text)
    {
        std::string_view quoted;
        if (!readNumberRun(text, quoted, numbers_))
            return false;
        const std::string name = absolute(std::string(quoted));
        unsigned int from = 0, to = 0;
        std::string array;
        if (name.empty() || !range(name, array, from, to) || numbers_.size() != size_t(to) - from + 1)
            return false;
        MStatus found;
        const MPlug plug = runs_.find(array, found);
        if (!found || !plug.isArray() || plug.isElement())
            return false;
        const AttributeRecord* a = plug.hostAttribute();
        if (!takesNumberRunDirectly(plug) || a->internal ||
            (a->numericType != MFnNumericData::kDouble && a->numericType != MFnNumericData::kFloat))
            return false;
        return static_cast<bool>(setNumberRun(plug, from, reinterpret_cast<const char*>(numbers_.data()),
                                              uint32_t(numbers_.size()), rows_, scratch_));
    }

    // A mesh in its plain form for a mesh plug: its tables read straight from the text and made
    // into the value that setAttr would make of its tokens. False, with nothing changed, for any
    // other statement, plug or tables that do not make a mesh: the general way then runs it and
    // gives its messages.
    bool storeMesh(std::string_view text)
    {
        std::string_view quoted;
        MeshTables mesh;
        if (!readMeshStatement(text, quoted, mesh))
            return false;
        const std::string name = absolute(std::string(quoted));
        unsigned int from = 0, to = 0;
        std::string array;
        if (name.empty() || range(name, array, from, to))
            return false;
        MStatus found;
        MPlug plug = findPlug(MString(name.c_str()), &found);
        if (!found || (plug.isArray() && !plug.isElement()))
            return false;
        const AttributeRecord* a = plug.hostAttribute();
        if (!a || a->kind != AttrKind::Typed || (a->dataType != MFnData::kMesh && a->dataType != MFnData::kAny))
            return false;
        std::string error;
        Ref<DataRecord> value = makeMeshValue(std::move(mesh.points), std::move(mesh.counts), std::move(mesh.connects),
                                              std::move(mesh.u), std::move(mesh.v), std::move(mesh.uvIds), error);
        if (!value)
            return false;
        MObject data(value.get());
        return static_cast<bool>(plug.setValue(data));
    }

    // The statement's tokens are taken: they go on into the command's arguments.
    bool runOne(Statement& statement)
    {
        if (statement.error) {
            MGlobal::displayError(MString(("file: " + source_ + ": " + describe(*statement.error)).c_str()));
            return false;
        }
        where_ = "line " + std::to_string(statement.line);
        std::vector<Token>& rest = statement.tokens;
        const Token first = std::move(rest.front());
        rest.erase(rest.begin());
        if (first.kind == TokenKind::Word && first.text == "requires")
            return requirement(rest);
        if (first.kind == TokenKind::Word && first.text == "createNode") {
            CommandOutcome outcome;
            bool ok = command("createNode", argListFromTokens(std::move(rest)), &outcome);
            return created(ok, outcome);
        }
        if (first.kind == TokenKind::Word && first.text == "setAttr")
            return setAttr(rest);
        if (first.kind == TokenKind::Word && first.text == "connectAttr")
            return command("connectAttr", argListFromTokens(std::move(rest)));
        error(where_, (first.kind == TokenKind::Word ? shownText(first.text) : std::string("this")) +
                          " is not a scene statement (requires, createNode, setAttr, connectAttr); it is skipped");
        return false;
    }

    // requires [-nodeType T] [-dataType T] PLUGIN [VERSION]
    bool requirement(const std::vector<Token>& tokens)
    {
        std::vector<std::string> words;
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (isFlag(tokens[i])) {
                ++i; // every flag of requires takes one argument
                continue;
            }
            if (tokens[i].kind != TokenKind::List)
                words.push_back(tokens[i].text);
        }
        if (words.empty()) {
            error(where_, "requires names no plug-in");
            return false;
        }
        return require(words[0], where_);
    }

    // The plug name is the first entry that is neither a flag nor a flag's argument. Relative
    // names go to the last node made; "name[a:b]" sets elements a to b, the values split evenly.
    bool setAttr(std::vector<Token>& tokens)
    {
        size_t plug = tokens.size();
        for (size_t i = 0; i < tokens.size() && plug == tokens.size(); ++i) {
            if (isFlag(tokens[i]))
                ++i;
            else
                plug = i;
        }
        if (plug == tokens.size())
            return command("setAttr", argListFromTokens(std::move(tokens)));
        const std::string name = absolute(tokens[plug].text);
        if (name.empty()) {
            error(where_, "setAttr " + shownText(tokens[plug].text, false) + ": no node was made for this relative name");
            return false;
        }
        tokens[plug].text = name;
        unsigned int from = 0, to = 0;
        std::string array;
        if (!range(name, array, from, to))
            return command("setAttr", argListFromTokens(std::move(tokens)));

        std::vector<Token> flags, values;
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (i == plug)
                continue;
            if (isFlag(tokens[i])) {
                const bool size = tokens[i].text == "-s" || tokens[i].text == "-size";
                if (!size)
                    flags.push_back(tokens[i]);
                if (i + 1 < tokens.size() && !size)
                    flags.push_back(tokens[i + 1]);
                ++i;
                continue;
            }
            values.push_back(std::move(tokens[i]));
        }
        const size_t count = size_t(to) - from + 1;
        if (values.empty() || values.size() % count != 0) {
            error(where_, "setAttr " + name + " names " + std::to_string(count) + " elements but " +
                              std::to_string(values.size()) + " values follow");
            return false;
        }
        const size_t each = values.size() / count;
        // Each element's values are moved on into its command.
        for (size_t k = 0; k < count; ++k) {
            std::vector<Token> one;
            one.reserve(flags.size() + 1 + each);
            one = flags;
            Token element = tokens[plug];
            element.text = array + "[" + std::to_string(from + k) + "]";
            one.push_back(std::move(element));
            one.insert(one.end(), std::make_move_iterator(values.begin() + std::ptrdiff_t(k * each)),
                       std::make_move_iterator(values.begin() + std::ptrdiff_t((k + 1) * each)));
            if (!command("setAttr", argListFromTokens(std::move(one))))
                return false;
        }
        return true;
    }

    // "name[a:b]" at the end of a plug name, with a <= b.
    bool range(const std::string& name, std::string& array, unsigned int& from, unsigned int& to)
    {
        if (name.empty() || name.back() != ']')
            return false;
        const size_t open = name.rfind('[');
        const size_t colon = name.find(':', open == std::string::npos ? 0 : open);
        if (open == std::string::npos || colon == std::string::npos || colon > name.size() - 2)
            return false;
        const std::string_view whole(name);
        if (!logicalIndex(whole.substr(open + 1, colon - open - 1), from) ||
            !logicalIndex(whole.substr(colon + 1, name.size() - colon - 2), to) || from > to)
            return false;
        array = name.substr(0, open);
        return true;
    }

    enum class Outcome { NotPlain, Stored, Failed };

    // A plug-in data value in its plain form (readDataStatement) for a plug of its type: handed
    // to the type's reader and set as setAttr would, with setAttr's messages when it fails.
    // NotPlain, with nothing read or changed, for any other statement or plug: the general way
    // then runs it.
    // The text (after `padding` blanks) is let go once its values are read, when it is large.
    Outcome storeDataValue(StatementText& text, size_t padding)
    {
        std::string_view quoted, typeName;
        std::vector<ArgEntry> values;
        if (!readDataStatement(std::string_view(text).substr(padding), quoted, typeName, values))
            return Outcome::NotPlain;
        const std::string type(typeName);
        const std::string name = absolute(std::string(quoted));
        unsigned int from = 0, to = 0;
        std::string array;
        if (type == "mesh" || !isDataTypeName(type) || name.empty() || range(name, array, from, to))
            return Outcome::NotPlain;
        MStatus found;
        MPlug plug = findPlug(MString(name.c_str()), &found);
        if (!found || (plug.isArray() && !plug.isElement()))
            return Outcome::NotPlain;
        if (text.capacity() > kKeptTextBytes)
            StatementText().swap(text);
        std::string refusal;
        try {
            const std::string shown = plug.name().asChar();
            std::string error;
            Ref<DataRecord> value = readDataValue(plug, type, std::move(values), error);
            if (!value) {
                refusal = "setAttr: " + shown + ": " + error;
            } else {
                const std::string unset = "setAttr: " + shown + " could not be set" +
                                          (plug.isDestination() ? ": it has an incoming connection" : "");
                MObject data(value.get());
                if (!plug.setValue(data))
                    refusal = unset;
            }
        } catch (const std::exception& e) {
            refusal = std::string("setAttr: exception: ") + e.what();
        } catch (...) {
            refusal = "setAttr: exception";
        }
        if (refusal.empty())
            return Outcome::Stored;
        MGlobal::displayError(MString(refusal.c_str()));
        return Outcome::Failed;
    }

    // The plug of a run's array, as findPlug finds it. A save writes the runs of an array of
    // arrays (a skin cluster's weights, one statement per vertex) one after the other, their
    // names the same but for their first index: while the text around that index and the node's
    // name stay the same, the plug found last is taken with the new index.
    class RunPlugs {
    public:
        MPlug find(const std::string& name, MStatus& found)
        {
            const size_t open = name.find('[', name.find('.'));
            const size_t close = open == std::string::npos ? open : name.find(']', open);
            const std::string_view whole(name);
            unsigned index = 0;
            const bool indexed =
                close != std::string::npos && logicalIndex(whole.substr(open + 1, close - open - 1), index);
            if (indexed && node_ && node_->inGraph() && node_->name == nodeName_ &&
                whole.substr(0, open + 1) == head_ && whole.substr(close) == tail_) {
                unsigned indices[kMaxArrayDepth];
                std::copy(std::begin(indices_), std::end(indices_), indices);
                indices[level_] = index;
                found = MStatus::kSuccess;
                return MPlug(node_.get(), attribute_, indices);
            }
            MPlug plug = findPlug(MString(name.c_str()), &found);
            node_ = Ref<NodeRecord>();
            if (!found || !indexed || whole.find('[', close) != std::string::npos)
                return plug;
            // Kept when the first index is the plug's only one.
            const unsigned* indices = plug.hostIndices();
            int level = -1;
            for (int k = 0; k < int(kMaxArrayDepth); ++k)
                if (indices[k] != kNoIndex)
                    level = level < 0 && indices[k] == index ? k : int(kMaxArrayDepth);
            if (level < 0 || level >= int(kMaxArrayDepth) || !plug.hostNode())
                return plug;
            node_ = Ref<NodeRecord>(plug.hostNode());
            nodeName_ = node_->name;
            attribute_ = plug.hostAttribute();
            std::copy(indices, indices + kMaxArrayDepth, std::begin(indices_));
            level_ = unsigned(level);
            head_.assign(name, 0, open + 1);
            tail_.assign(name, close);
            return plug;
        }

    private:
        Ref<NodeRecord> node_;
        std::string nodeName_, head_, tail_;
        AttributeRecord* attribute_ = nullptr;
        unsigned indices_[kMaxArrayDepth] = {};
        unsigned level_ = 0;
    };

    std::string where_;
    RunPlugs runs_;
    std::vector<double> numbers_, scratch_; // kept between statements
    // The room of the arrays the runs fill (a skin cluster's weight row per vertex).
    BlockPool rows_;
};

} // namespace

int loadAsciiScene(const std::string& head, std::streambuf& in, const std::string& source)
{
    AsciiLoader loader(source);
    StatementTexts texts(head, in);
    loader.run(texts);
    return loader.failures();
}

} // namespace host
