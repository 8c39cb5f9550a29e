/*
 * Tests the layer data value: the base64 helpers, the chunked text form it writes, chunked
 * encoding and decoding on pool tasks checked against one-character-at-a-time references, and the
 * value's binary and ASCII reads and writes. Bytes that are read stay undecoded until setValue
 * gives the value a manager, which then decodes them into that manager. The tests check that
 * order, the refusal of bad versions and byte counts, and that bytes a manager refuses are written
 * back unchanged with a warning. Streams come from the support helpers saved, olderStream and
 * Bytes. Messages are read back through errorTexts and warningTexts after host::clearOutput.
 */
#include "nodes/SkinLayerData.h"

#include "../../host/support/HostTestSupport.h"
#include "core/StatusException.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "support/LayerStreamSupport.h"

#include <host/Commands.h>
#include <host/Output.h>
#include <host/Threads.h>

#include <maya/MArgList.h>
#include <maya/MStringArray.h>
#include <maya/MThreadPool.h>

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

TEST(SkinLayerDataValue, ChunksOf1024BytesOnTheirOwnLines)
{
    // 2500 bytes split at 1024 give chunks of 1024, 1024 and 452 bytes, each encoded separately
    // rather than as one run.
    std::string bytes(2500, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    std::stringstream in(bytes);
    std::ostringstream out;
    // The output is the total byte count, a space, then a brace list of quoted chunks, each on its
    // own line and separated by commas.
    encodeInChunks(in, out, 1024);
    auto chunk = [&](size_t from, size_t count) {
        return base64_encode(reinterpret_cast<const unsigned char*>(bytes.data() + from), count);
    };
    EXPECT_EQ(out.str(), "2500 {\n\"" + chunk(0, 1024) + "\",\n\"" + chunk(1024, 1024) + "\",\n\"" +
                             chunk(2048, 452) + "\"}");
    // 1024 bytes are 341 whole groups of three plus one byte, so 342 groups of four characters
    // make 1368; the last group ends in "==".
    EXPECT_EQ(chunk(0, 1024).size(), 1368u);
    // Decoding stops at the first chunk's padding, so the second chunk appended after it
    // contributes nothing.
    EXPECT_EQ(base64_decode(chunk(0, 1024) + chunk(1024, 1024)), bytes.substr(0, 1024));
}

TEST(SkinLayerDataValue, Base64FollowsTheStandardAlphabet)
{
    const std::string text = "Many hands make light work.";
    const auto encoded = base64_encode(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    EXPECT_EQ(encoded, "TWFueSBoYW5kcyBtYWtlIGxpZ2h0IHdvcmsu");
    EXPECT_EQ(base64_decode(encoded), text);
    // Padding is optional on input: three characters without "=" still decode to two bytes.
    EXPECT_EQ(base64_decode("TWE="), "Ma");
    EXPECT_EQ(base64_decode("TWE"), "Ma");
    // Two characters hold 12 bits, enough for one byte.
    EXPECT_EQ(base64_decode("TQ"), "M");
    EXPECT_EQ(base64_decode("TWFu*eSBo"), "Man"); // stops at a stray character
    // The two bytes put 62 and 63 into the first two six-bit groups, which reach the alphabet's
    // last two characters.
    EXPECT_EQ(base64_encode(reinterpret_cast<const unsigned char*>("\xfb\xff"), 2), "+/8=");
}

namespace {

// Base64 six bits at a time, padded with "=" to a whole group of four.
std::string base64BitByBit(const std::string& bytes)
{
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // bits collects input; held counts how many of its lowest bits are still unwritten.
    unsigned bits = 0, held = 0;
    for (unsigned char byte : bytes) {
        // Older bits pushed off the top of the unsigned word are already written, so only the low
        // held bits matter.
        bits = (bits << 8) | byte;
        held += 8;
        while (held >= 6) {
            held -= 6;
            text += alphabet[(bits >> held) & 63];
        }
    }
    // One leftover byte leaves 2 bits and two leave 4; they are shifted up to a full six bits with
    // zeros below.
    if (held > 0)
        text += alphabet[(bits << (6 - held)) & 63];
    while (text.size() % 4 != 0)
        text += '=';
    return text;
}

} // namespace

// Every byte value in every place of a 3-byte group, and each length of a last group, as a plain
// six-bits-at-a-time encoding gives them; the chunked form holds the same encodings.
TEST(SkinLayerDataValue, Base64GroupsAndTheirTailsMatchABitByBitEncoding)
{
    std::string bytes;
    // 770 bytes are 3 * 256 + 2, with byte i set to i / 3 + 85 * (i % 3); for example i = 4 gives
    // 1 + 85 = 86.
    for (int i = 0; i < 3 * 256 + 2; ++i)
        bytes += static_cast<char>((i / 3 + 85 * (i % 3)) & 0xFF);
    // The small counts cover empty input and tails of one and two bytes. 767, 768, 769 and 770
    // leave remainders 2, 0, 1 and 2 after the last whole group.
    for (size_t count : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 767u, 768u, 769u, 770u}) {
        SCOPED_TRACE(count);
        const std::string part = bytes.substr(0, count);
        EXPECT_EQ(base64_encode(reinterpret_cast<const unsigned char*>(part.data()), count), base64BitByBit(part));
    }
    std::stringstream in(bytes);
    std::ostringstream out;
    // With 512-byte chunks, the 770 bytes split into 512 and 258.
    encodeInChunks(in, out, 512);
    EXPECT_EQ(out.str(), "770 {\n\"" + base64BitByBit(bytes.substr(0, 512)) + "\",\n\"" +
                             base64BitByBit(bytes.substr(512)) + "\"}");
}

// Chunks gathered into blocks and encoded by tasks of the pool: more than two blocks' worth of
// chunks and a short last one, without the pool and on 1 and 4 threads, each line as the plain
// encoding gives it.
TEST(SkinLayerDataValue, ChunksEncodedInTasksMatchABitByBitEncoding)
{
    // 2100 full 1024-byte chunks plus a 700-byte last chunk.
    std::string bytes(2100 * 1024 + 700, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 11);
    std::string expected = std::to_string(bytes.size()) + " {";
    for (size_t from = 0; from < bytes.size(); from += 1024)
        expected += "\n\"" + base64BitByBit(bytes.substr(from, 1024)) + "\"" + (from + 1024 < bytes.size() ? "," : "}");
    auto encoded = [&] {
        std::stringstream in(bytes);
        std::ostringstream out;
        encodeInChunks(in, out, 1024);
        return out.str();
    };
    // The comparison goes through EXPECT_TRUE, so a failure prints only the label and not the
    // megabytes of both strings.
    EXPECT_TRUE(encoded() == expected) << "without the pool";
    // The pool must be initialised before thread counts are set; encoding is then repeated on one
    // thread and on four.
    ASSERT_TRUE(MThreadPool::init());
    for (unsigned threads : {1u, 4u}) {
        host::setThreadCount(threads);
        EXPECT_TRUE(encoded() == expected) << threads << " threads";
    }
    // The thread count and pool are put back so the tests that follow do not inherit them.
    host::setThreadCount(0);
    MThreadPool::release();
}

// The decoder takes whole groups four characters at a time; it gives what a decoder taking one
// character at a time gives, wherever in a group the text stops (an "=", a stray character, a
// NUL, a byte above 127) and whatever its length.
TEST(SkinLayerDataValue, Base64DecodesAsOneCharacterAtATime)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The reference decoder stops at a NUL or at any character outside the alphabet, "=" included.
    auto reference = [&](const std::string& text) {
        std::string bytes;
        unsigned group = 0, inGroup = 0;
        for (char c : text) {
            const size_t value = alphabet.find(c);
            if (c == '\0' || value == std::string::npos)
                break;
            group = group << 6 | unsigned(value);
            if (++inGroup == 4) {
                for (int shift : {16, 8, 0})
                    bytes += char((group >> shift) & 0xFF);
                group = inGroup = 0;
            }
        }
        // Three leftover characters hold 18 bits, giving two bytes from bits 17..10 and 9..2. Two
        // leftover characters hold 12 bits, giving one byte from bits 11..4. One leftover
        // character gives nothing.
        if (inGroup == 3)
            bytes += std::string{char((group >> 10) & 0xFF), char((group >> 2) & 0xFF)};
        if (inGroup == 2)
            bytes += char((group >> 4) & 0xFF);
        return bytes;
    };
    std::string whole;
    for (int k = 0; k < 21; ++k)
        whole += alphabet[size_t(k * 37 + 11) % 64];
    // The stops include a byte above 127 and "-" and "_", the characters of the URL-safe alphabet,
    // none of which the standard alphabet holds.
    const std::string stops[] = {"=", "*", std::string(1, '\0'), "\xc3", "\n", "-", "_"};
    for (size_t length = 0; length <= whole.size(); ++length) {
        const std::string text = whole.substr(0, length);
        EXPECT_EQ(base64_decode(text), reference(text)) << text;
        for (const std::string& stop : stops) {
            // The whole text is appended after the stop, so the test fails if the decoder resumes
            // after stopping.
            const std::string stopped = text + stop + whole;
            EXPECT_EQ(base64_decode(stopped), reference(stopped)) << length << " " << int(stop[0]);
        }
    }
}

// A chunk list decoded in tasks of the pool gives the bytes that decoding one chunk after another
// gives, when chunks stop short (a stray character, an "=" inside, a last group of one), are
// empty or hold only padding, and there are more chunks than tasks: without the pool and on 1 and
// 4 threads. A count that does not match what the chunks hold is refused.
TEST(SkinLayerDataValue, ChunksDecodedInTasksGiveTheBytesOfOneChunkAfterAnother)
{
    std::vector<std::string> chunks;
    for (int i = 0; i < 70; ++i) {
        // Chunk lengths run over i * 13 % 50, so empty chunks and all three tail lengths occur.
        std::string bytes(static_cast<size_t>(i * 13 % 50), '\0');
        for (size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = static_cast<char>((k * 2654435761u + static_cast<unsigned>(i)) >> 9);
        std::string text = base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        // A "*" in the middle cuts the chunk short there.
        if (i % 7 == 3 && text.size() > 6)
            text[text.size() / 2] = '*';
        if (i % 11 == 5)
            text = "QUJD=QUJD";
        // Five characters leave a last group of one, which yields no byte.
        if (i % 13 == 8)
            text = "QUJDR";
        if (i % 17 == 2)
            text = "==";
        chunks.push_back(text);
    }
    std::string expected;
    std::string list = "{";
    for (size_t i = 0; i < chunks.size(); ++i) {
        // Expected bytes are each chunk decoded alone and appended in order, so decoding stops
        // within a chunk, never across the list.
        expected += base64_decode(chunks[i]);
        // The list is joined with ", " and has no line feeds, unlike the encoder's own output.
        list += (i ? ", \"" : "\"") + chunks[i] + "\"";
    }
    list += "}";
    auto decoded = [&](long count, bool& accepted) {
        const MArgList args = host::argList(std::to_string(count) + " " + list);
        unsigned index = 0;
        std::string bytes;
        accepted = true;
        try {
            // decodeChunks reports a count mismatch by throwing StatusException, which the lambda
            // turns into accepted = false.
            decodeChunks(args, index, bytes);
        } catch (const StatusException&) {
            accepted = false;
        }
        return bytes;
    };
    const long count = static_cast<long>(expected.size());
    auto check = [&](const char* how) {
        bool accepted = false;
        EXPECT_TRUE(decoded(count, accepted) == expected) << how;
        EXPECT_TRUE(accepted) << how;
        // A count one above the decoded total must be refused on every thread setting.
        decoded(count + 1, accepted);
        EXPECT_FALSE(accepted) << how;
    };
    check("without the pool");
    ASSERT_TRUE(MThreadPool::init());
    for (unsigned threads : {1u, 4u}) {
        host::setThreadCount(threads);
        check(threads == 1 ? "1 thread" : "4 threads");
    }
    host::setThreadCount(0);
    MThreadPool::release();
}

TEST(SkinLayerDataValue, AnEmptyValueWritesTheEmptyTree)
{
    SkinLayerData value;
    std::ostringstream ascii;
    ASSERT_TRUE(value.writeASCII(ascii));
    // Version 7, then 20 bytes; 20 bytes make 6 whole groups and 2 left over, so 27 characters
    // plus one "=" fill 7 groups of four.
    EXPECT_EQ(ascii.str(), "7 20 {\n\"" + std::string(27, 'A') + "=\"}");
    std::ostringstream binary;
    ASSERT_TRUE(value.writeBinary(binary));
    // The binary form is the 32-bit version word followed by the empty tree's 20-byte stream.
    EXPECT_EQ(binary.str(), Bytes().u32(7).data + std::string(20, '\0'));
}

namespace {

boost::shared_ptr<SkinLayerManager> richManager()
{
    auto manager = boost::make_shared<SkinLayerManager>();
    buildRichTree(*manager);
    return manager;
}

} // namespace

TEST(SkinLayerDataValue, BinaryAndAsciiFormsRoundTripThroughDeferredDecoding)
{
    SkinLayerData source;
    source.setValue(richManager());
    // The reference bytes that each read-back value must reproduce, both before and after
    // decoding.
    const std::string stream = saved(*source.getValue());

    std::ostringstream binary, ascii;
    ASSERT_TRUE(source.writeBinary(binary));
    ASSERT_TRUE(source.writeASCII(ascii));

    SkinLayerData fromBinary;
    std::istringstream in(binary.str());
    // readBinary is given the exact length of the binary form.
    ASSERT_TRUE(fromBinary.readBinary(in, static_cast<unsigned>(binary.str().size())));
    SkinLayerData fromAscii;
    // One command line for the harness's parser; scene files keep the line feeds.
    std::string line = ascii.str();
    std::replace(line.begin(), line.end(), '\n', ' ');
    MStatus parsed;
    const MArgList args = host::argList(line, &parsed);
    ASSERT_TRUE(parsed);
    unsigned index = 0;
    ASSERT_TRUE(fromAscii.readASCII(args, index));
    // The ASCII read must consume every argument of the line, leaving nothing for a following
    // reader.
    EXPECT_EQ(index, args.length());

    for (SkinLayerData* value : {&fromBinary, &fromAscii}) {
        // Reading only stores the bytes; they are decoded when a manager is given.
        EXPECT_TRUE(value->isUndecoded());
        // Saved again before decoding: the bytes go back out unchanged.
        std::ostringstream again;
        value->writeBinaryDataSegment(again);
        EXPECT_EQ(again.str(), stream);
        auto manager = boost::make_shared<SkinLayerManager>();
        // Giving a manager decodes the stored bytes into it, after which the value is no longer
        // undecoded.
        value->setValue(manager);
        EXPECT_FALSE(value->isUndecoded());
        EXPECT_EQ(saved(*manager), stream);
    }
}

TEST(SkinLayerDataValue, AsciiVersionsBelowFourHoldOneString)
{
    const std::string stream = olderStream(3);
    const std::string encoded = base64_encode(reinterpret_cast<const unsigned char*>(stream.data()), stream.size());
    // Versions below 4 write the version and a single quoted base64 string rather than a count and
    // a chunk list.
    const MArgList args = host::argList("3 \"" + encoded + "\"");
    SkinLayerData value;
    unsigned index = 0;
    ASSERT_TRUE(value.readASCII(args, index));
    // Two arguments are consumed: the version and the string.
    EXPECT_EQ(index, 2u);
    auto manager = boost::make_shared<SkinLayerManager>();
    value.setValue(manager);
    ASSERT_EQ(manager->getRootLayer()->getChildren().size(), 1u);
    EXPECT_FALSE(manager->getRootLayer()->getChildren()[0]->isEnabled());
}

TEST(SkinLayerDataValue, BadAttributesKeepNothing)
{
    const std::string twenty(20, '\0');
    const std::string chunk = base64_encode(reinterpret_cast<const unsigned char*>(twenty.data()), 20);
    struct Case {
        const char* ascii;
        std::string text;
        MStatus::MStatusCode status;
        const char* error;
    };
    // The same message is expected for version 8 and for -1.
    const char* newer = "failed reading skin layer data: newer Varnwick plugin version required";
    const Case cases[] = {
        {"one byte short", "7 21 {\"" + chunk + "\"}", MStatus::kInvalidParameter, nullptr},
        {"version 8", "8 20 {\"" + chunk + "\"}", MStatus::kFailure, newer},
        {"negative version", "-1 20 {\"" + chunk + "\"}", MStatus::kFailure, newer},
        {"no chunk list", "7 20 \"" + chunk + "\"", MStatus::kFailure, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ascii);
        host::clearOutput();
        SkinLayerData value;
        unsigned index = 0;
        const MStatus status = value.readASCII(host::argList(c.text), index);
        EXPECT_FALSE(status);
        // For kFailure cases only the falsy status is checked, not its code.
        if (c.status != MStatus::kFailure) {
            EXPECT_EQ(status.statusCode(), c.status);
        }
        // A failed read must leave nothing stored for a later setValue to decode.
        EXPECT_FALSE(value.isUndecoded());
        EXPECT_EQ(errorTexts(), c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    }

    // Binary reads are refused for a version word of 8 and for two bytes, which are too few to
    // hold the version word.
    const std::string binaryCases[] = {Bytes().u32(8).data + twenty, std::string(2, '\0')};
    for (const std::string& bytes : binaryCases) {
        SkinLayerData value;
        std::istringstream in(bytes);
        EXPECT_FALSE(value.readBinary(in, static_cast<unsigned>(bytes.size())));
        EXPECT_FALSE(value.isUndecoded());
    }
    SkinLayerData empty;
    std::istringstream nothing;
    // A zero-length binary read succeeds and stores nothing.
    EXPECT_TRUE(empty.readBinary(nothing, 0));
    EXPECT_FALSE(empty.isUndecoded());
}

TEST(SkinLayerDataValue, AShortReadKeepsWhatArrivedWithoutTrustingTheLength)
{
    const std::string stream = saved(*richManager());
    SkinLayerData value;
    std::istringstream in(stream);
    // The stated length is far beyond the stream; the read keeps the bytes that actually arrive
    // and decodes them in full.
    ASSERT_TRUE(value.readBinaryDataSegment(7, in, 0xFFFFFFF0u));
    auto manager = boost::make_shared<SkinLayerManager>();
    value.setValue(manager);
    EXPECT_EQ(saved(*manager), stream);
}

TEST(SkinLayerDataValue, AStreamForAnotherVertexCountIsGivenUpForTheManagersOwnLayers)
{
    SkinLayerData value;
    const std::string stream = saved(*richManager()); // 3 vertices
    std::istringstream in(stream);
    value.readBinaryDataSegment(7, in, static_cast<unsigned>(stream.size()));

    auto bound = boost::make_shared<SkinLayerManager>();
    // A manager already sized to 480 vertices and holding a layer of its own.
    bound->setMeshVertCount(480);
    attached(*bound, "kept", bound->getRootLayer());
    host::clearOutput();
    // The 3-vertex stream is refused with one error. The manager keeps its own layer "kept", and
    // the stored bytes are dropped.
    value.setValue(bound);
    EXPECT_EQ(errorTexts(), std::vector<std::string>{"failed reading skin layer data: weights of 3 vertices where "
                                                 "the layers have 480"});
    EXPECT_EQ(layerNames(*bound), std::vector<std::string>{"kept"});
    EXPECT_FALSE(value.isUndecoded());
    std::ostringstream later;
    value.writeBinaryDataSegment(later);
    // After the refusal, writing saves the manager's own layers.
    EXPECT_EQ(later.str(), saved(*bound));
    host::clearOutput();
    std::ostringstream binary;
    value.writeBinary(binary);
    // substr(4) skips the version word of the binary form.
    EXPECT_EQ(binary.str().substr(4), saved(*bound));
    // The binary write warns that the unread data is replaced by the manager's layers.
    EXPECT_EQ(warningTexts(), std::vector<std::string>{"Varnwick: the layer data of a layer data node that could "
                                                   "not be read (weights of 3 vertices where the layers have "
                                                   "480) is replaced by its layers"});
}

namespace {

std::string versionWord(unsigned version)
{
    // The 32-bit version word that precedes the stream in the binary form.
    return Bytes().u32(version).data;
}

std::string asciiForm(SkinLayerData& value)
{
    std::ostringstream out;
    value.writeASCII(out);
    return out.str();
}

std::string binaryForm(SkinLayerData& value)
{
    std::ostringstream out;
    value.writeBinary(out);
    return out.str();
}

} // namespace

// Bytes that cannot be read are kept while the manager has no layers of its own, and written back
// as they were read, in either form of their version: bytes stored for another vertex count once a
// manager of that count refused them, corrupt bytes whether or not a manager saw them.
TEST(SkinLayerDataValue, UnreadBytesAreWrittenBackUnchanged)
{
    const std::string threeVertices = saved(*richManager());
    // A stream whose single layer has a NaN opacity, which decoding refuses.
    const std::string nanOpacity = Bytes().u32(1).text("a").u32(1).f64(std::nan("")).u32(0).u32(0).u32(0).u32(0).u32(0).data;
    struct Case {
        const char* what;
        std::string stream;
        unsigned version;
        // Cases with 0 never call setValue, so their bytes are only checked when written.
        unsigned boundVertices; // 0: no manager
        const char* reason;
    };
    const Case cases[] = {
        {"another vertex count", threeVertices, 7, 480, "weights of 3 vertices where the layers have 480"},
        {"another vertex count, version 3", Bytes().u32(1).text("a").u32(1).f64(1).u32(2).f64(0).f64(1).u32(0).u32(0).u32(0).u32(0).data,
         3, 480, "mask of 2 vertices where the layers have 480"},
        {"corrupt, bound", nanOpacity, 7, 480, "an opacity is not a finite number"},
        {"corrupt, never bound", nanOpacity, 7, 0, "an opacity is not a finite number"},
        {"cut short, never bound", threeVertices.substr(0, 50), 7, 0, "child count 2 exceeds the data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkinLayerData value;
        const std::string binary = versionWord(c.version) + c.stream;
        std::istringstream in(binary);
        ASSERT_TRUE(value.readBinary(in, static_cast<unsigned>(binary.size())));
        auto bound = boost::make_shared<SkinLayerManager>();
        host::clearOutput();
        if (c.boundVertices != 0) {
            bound->setMeshVertCount(c.boundVertices);
            value.setValue(bound);
            // The refusal is reported once, and the manager is left without layers.
            EXPECT_EQ(errorTexts(), std::vector<std::string>{std::string("failed reading skin layer data: ") + c.reason});
            EXPECT_TRUE(layerNames(*bound).empty());
            EXPECT_FALSE(value.isUndecoded());
            // Given the same manager again, it does not try a second time.
            host::clearOutput();
            // The same manager given again neither decodes nor reports again.
            value.setValue(bound);
            EXPECT_TRUE(errorTexts().empty());
        }

        host::clearOutput();
        EXPECT_EQ(binaryForm(value), binary);
        const std::string chunks = [&] {
            std::ostringstream out;
            std::istringstream stream(c.stream);
            encodeInChunks(stream, out, 1024);
            return out.str();
        }();
        // The ASCII form keeps the read version's shape: version 3 gets one string, later versions
        // get version 7 and the chunk list.
        const std::string text = c.version < 4 ? "3 \"" + base64_encode(reinterpret_cast<const unsigned char*>(c.stream.data()),
                                                                         c.stream.size()) + "\""
                                               : "7 " + chunks;
        EXPECT_EQ(asciiForm(value), text);
        const std::string warning = std::string("Varnwick: the layer data of a layer data node that could not be read (") +
                                    c.reason + ") is saved unchanged";
        // One warning for the binary write at 452 and one for the ASCII write at 462.
        EXPECT_EQ(warningTexts(), (std::vector<std::string>{warning, warning}));
        EXPECT_TRUE(errorTexts().empty());

        // Read back and refused again, they are written back again.
        SkinLayerData again;
        std::istringstream back(binaryForm(value));
        // The bytes written back have the original length, so the same size is given to the read.
        ASSERT_TRUE(again.readBinary(back, static_cast<unsigned>(binary.size())));
        if (c.boundVertices != 0) {
            auto next = boost::make_shared<SkinLayerManager>();
            next->setMeshVertCount(c.boundVertices);
            again.setValue(next);
        }
        // Refused a second time, the bytes are still written back as they were first read.
        EXPECT_EQ(binaryForm(again), binary);
    }

    // Copies of a value that keeps refused bytes keep them too, and do not decode them again.
    SkinLayerData value;
    const std::string binary = versionWord(7) + threeVertices;
    std::istringstream in(binary);
    value.readBinary(in, static_cast<unsigned>(binary.size()));
    auto bound = boost::make_shared<SkinLayerManager>();
    // A 5-vertex manager refuses the 3-vertex stream, so the value keeps the bytes.
    bound->setMeshVertCount(5);
    value.setValue(bound);
    SkinLayerData copy;
    host::clearOutput();
    copy.copy(value);
    // Copying brings no error, so the copy does not decode the kept bytes again.
    EXPECT_TRUE(errorTexts().empty());
    // The copy shares the original's manager.
    EXPECT_EQ(copy.getValue(), bound);
    EXPECT_EQ(binaryForm(copy), binary);
    // Another manager of the right count takes the layers.
    auto fitting = boost::make_shared<SkinLayerManager>();
    fitting->setMeshVertCount(3);
    // A manager of 3 vertices accepts the kept bytes, so the layers decode into it.
    copy.setValue(fitting);
    EXPECT_EQ(saved(*fitting), threeVertices);
    // Whether the bytes come from the kept copy or from the new manager's layers, the binary form
    // still matches the bytes as first read.
    EXPECT_EQ(binaryForm(copy), binary);
}

TEST(SkinLayerDataValue, CopiesDecodeStoredBytesOncePerManager)
{
    const std::string stream = saved(*richManager());
    // A value holding version-7 bytes that no manager has decoded yet.
    auto undecodedValue = [&] {
        auto value = std::make_unique<SkinLayerData>();
        std::istringstream in(stream);
        value->readBinaryDataSegment(7, in, static_cast<unsigned>(stream.size()));
        return value;
    };

    // Bytes read into a bound value: a copy shares the manager and decodes into it; the original,
    // given the same manager again, adds nothing more.
    auto shared = boost::make_shared<SkinLayerManager>();
    SkinLayerData bound;
    // The manager is given first, and the bytes are read into the already bound value afterwards.
    bound.setValue(shared);
    {
        std::istringstream in(stream);
        bound.readBinaryDataSegment(7, in, static_cast<unsigned>(stream.size()));
    }
    SkinLayerData copy;
    // The copy shares the manager and decodes the bytes into it.
    copy.copy(bound);
    // Giving the original the same manager again must not decode a second time: the saved stream
    // would then hold the layers twice.
    bound.setValue(shared);
    EXPECT_EQ(saved(*shared), stream);

    // An undecoded value copied, each given its own manager: both receive the layers, with the
    // version they were read with.
    auto original = undecodedValue();
    SkinLayerData second;
    second.copy(*original);
    // Copying an undecoded value keeps it undecoded, with the bytes and their version.
    EXPECT_TRUE(second.isUndecoded());
    auto mine = boost::make_shared<SkinLayerManager>();
    auto theirs = boost::make_shared<SkinLayerManager>();
    second.setValue(mine);
    original->setValue(theirs);
    // Each manager gets the full layer set, so decoding in one value does not consume the other
    // value's bytes.
    EXPECT_EQ(saved(*mine), stream);
    EXPECT_EQ(saved(*theirs), stream);
}
