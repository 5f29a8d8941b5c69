/*
 * Pins the codec from several sides. Fixed byte strings fix the wire layout, a table of messages
 * fixes the encoded sizes, and malformed or oversized input must come back as an error with a
 * description. Most tests build bytes with hex or encoded and feed them to the plain decoders, or
 * to the prefix ones where the consumed length matters. The allocation tests depend on
 * replaced_allocation, whose counters an AllocationProbe resets just before the call it measures.
 */
#include "codec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <sstream>
#include <string>

#include "support/replaced_allocation.hpp"

// Every allocation of this test program passes through here, so a test can count what one call allocates.
namespace {
// Kept per thread, so allocations made by other threads do not disturb a measurement.
thread_local std::size_t g_allocations = 0;
thread_local std::size_t g_largest_allocation = 0;
}  // namespace

// Counts first and then allocates with malloc, which does not come back through operator new. A
// failure must throw, as callers of operator new expect no null.
void* replaced_allocation(std::size_t size) {
    ++g_allocations;
    g_largest_allocation = std::max(g_largest_allocation, size);
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

namespace tarvo {
namespace {

// Creating a probe zeroes the counters of this thread, and the readers return their current values
// rather than a snapshot. Two live probes would therefore share one count, and any allocation
// between the measured call and the reading is included.
struct AllocationProbe {
    AllocationProbe() { g_allocations = g_largest_allocation = 0; }
    std::size_t count() const { return g_allocations; }
    std::size_t largest() const { return g_largest_allocation; }
};

// Splits at white space and reads each piece as one base-16 byte: "0A FF" gives 10 and 255. When a
// literal is continued on the next line, the first part needs its trailing space, or two bytes
// would merge into one piece.
Bytes hex(std::string_view text) {
    Bytes out;
    std::istringstream in{std::string(text)};
    std::string byte;
    while (in >> byte) out.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
    return out;
}

Bytes text_bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The two overloads let the templates below encode either message type by the same name.
Bytes encoded(const ClientMsg& msg) {
    return encode_client_msg(msg).value();
}
Bytes encoded(const TechMsg& msg) {
    return encode_tech_msg(msg).value();
}

// Seven characters but eight bytes, since the accented letter takes two. The length prefix in the
// Hello example is therefore 08, which shows that lengths count bytes.
const std::string kUserName = "In\xC3\xAAs Li";  // 8 UTF-8 bytes

ClientMsg example_hello() {
    return {ClientMsg::Hello{
        1, "123 456 789", "PC", kUserName, {MonitorInfo{"DISPLAY1", 0, 0, 1920, 1080, true}}}};
}

// The floats are exact in binary, so their bytes are predictable: 5.0f is 0x40A00000, written 00
// 00 A0 40, and 0.5f is 0x3F000000, written 00 00 00 3F.
Shape example_pen() {
    return Shape{1, ShapeKind::Pen, {235, 40, 40, 255}, 5.0f, {{0.5f, 0.5f}, {0.5f, 0.5f}}, false, false};
}

template <class Msg>
struct Example {
    const char* name;
    Msg msg;
    Bytes bytes;
};
using ClientExample = Example<ClientMsg>;
using TechExample = Example<TechMsg>;

// Checks both directions against the same bytes, so an encoder and decoder that share one mistake
// still fail. ASSERT_TRUE guards the dereference after it and leaves the function, so the examples
// after a failed decode are not tried.
template <class Msg, class Decode>
void expect_examples(const std::vector<Example<Msg>>& examples, Decode decode) {
    for (const auto& example : examples) {
        SCOPED_TRACE(example.name);
        EXPECT_EQ(encoded(example.msg), example.bytes);
        auto decoded = decode(example.bytes);
        ASSERT_TRUE(decoded) << decoded.error().description;
        EXPECT_EQ(*decoded, example.msg);
    }
}

// A message starts with its variant index in four little-endian bytes, followed by the fields
// without padding. Clipboard "abc" is index 05 00 00 00, the eight-byte length 3, then 61 62 63.
// Reordering the variants would change these indexes and break the examples.
std::vector<ClientExample> client_examples() {
    return {
        {"SessionEnded", {ClientMsg::SessionEnded{}}, hex("02 00 00 00")},
        {"Clipboard", {ClientMsg::Clipboard{"abc"}}, hex("05 00 00 00 03 00 00 00 00 00 00 00 61 62 63")},
        {"SessionAnswer", {ClientMsg::SessionAnswer{true}}, hex("01 00 00 00 01")},
        {"Hello", example_hello(),
         concat({hex("00 00 00 00 01 00 00 00 0B 00 00 00 00 00 00 00"), text_bytes("123 456 789"),
                 hex("02 00 00 00 00 00 00 00"), text_bytes("PC"), hex("08 00 00 00 00 00 00 00"),
                 text_bytes(kUserName), hex("01 00 00 00 00 00 00 00 08 00 00 00 00 00 00 00"),
                 text_bytes("DISPLAY1"), hex("00 00 00 00 00 00 00 00 80 07 00 00 38 04 00 00 01")})},
    };
}

// Field widths show in the bytes: the key code 0x41 takes two (41 00) and its flag one, while the
// mouse coordinate -1 takes four, FF FF FF FF.
std::vector<TechExample> tech_examples() {
    return {
        {"EndSession", {TechMsg::EndSession{}}, hex("01 00 00 00")},
        {"RequestKeyframe", {TechMsg::RequestKeyframe{}}, hex("04 00 00 00")},
        {"ClearDrawings", {TechMsg::ClearDrawings{}}, hex("0B 00 00 00")},
        {"Key", {TechMsg::Key{0x41, true}}, hex("08 00 00 00 41 00 01")},
        {"FrameAck", {TechMsg::FrameAck{1}}, hex("02 00 00 00 01 00 00 00 00 00 00 00")},
        {"SelectMonitor", {TechMsg::SelectMonitor{1}}, hex("03 00 00 00 01 00 00 00")},
        {"MouseMove", {TechMsg::MouseMove{-1, 2}}, hex("05 00 00 00 FF FF FF FF 02 00 00 00")},
        {"MouseButton", {TechMsg::MouseButton{MouseButton::Right, true}}, hex("06 00 00 00 01 00 00 00 01")},
        {"MouseWheel", {TechMsg::MouseWheel{120, false}}, hex("07 00 00 00 78 00 00 00 00")},
        {"Draw",
         {TechMsg::Draw{example_pen()}},
         hex("0A 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 EB 28 28 FF 00 00 A0 40 02 00 00 00 00 00 00 "
             "00 "
             "00 00 00 3F 00 00 00 3F 00 00 00 3F 00 00 00 3F 00 00")},
    };
}

TEST(CodecExamples, ClientMessagesEncodeToTheirBytesAndBack) {
    expect_examples(client_examples(), decode_client_msg);
    // 40 fixed bytes, 11 + 2 + 8 of text, and one monitor of 25 bytes plus its 8-byte name make
    // 94.
    EXPECT_EQ(encoded(example_hello()).size(), 94u);
}

TEST(CodecExamples, TechMessagesEncodeToTheirBytesAndBack) {
    expect_examples(tech_examples(), decode_tech_msg);
}

// One message of every variant, with the size that the size tables give for it.
template <class Msg>
struct Sized {
    Msg msg;
    std::size_t size;
};
using SizedClient = Sized<ClientMsg>;
using SizedTech = Sized<TechMsg>;

// Compared through the bytes so that a NaN width counts as equal to itself.
template <class Msg, class DecodePrefix>
void expect_round_trips(const std::vector<Sized<Msg>>& messages, DecodePrefix decode_prefix) {
    // The prefix decoder is used because it also reports how many bytes it consumed, which must
    // equal the full size of the message.
    for (const auto& [msg, size] : messages) {
        SCOPED_TRACE(msg.value.index());
        const Bytes bytes = encoded(msg);
        EXPECT_EQ(bytes.size(), size);
        auto decoded = decode_prefix(bytes);
        ASSERT_TRUE(decoded) << decoded.error().description;
        EXPECT_EQ(encoded(decoded->msg), bytes);
        EXPECT_EQ(decoded->consumed, size);
    }
}

// Sizes are written as fixed part plus variable part, so a wrong one points at the field. The
// first Frame is 32 bytes of header, a tile of 24 + 300 and an empty tile of 24, 380 in all. The
// empty strings and lists check that such a field still costs its eight-byte length.
std::vector<SizedClient> every_client_variant() {
    const MonitorInfo left{"HDMI-1", -1920, 0, 1920, 1080, false};
    const MonitorInfo main{"eDP-1", 0, 0, 2560, 1600, true};
    return {
        {example_hello(), 40 + 11 + 2 + 8 + 25 + 8},
        {{ClientMsg::Hello{1, "", "", "", {}}}, 40},
        {{ClientMsg::SessionAnswer{false}}, 5},
        {{ClientMsg::SessionEnded{}}, 4},
        {{ClientMsg::Frame{
             7, 1, 2560, 1600, {Tile{0, 0, 64, 64, Bytes(300, 0xAB)}, Tile{64, 0, 32, 64, {}}}}},
         32 + (24 + 300) + 24},
        {{ClientMsg::Frame{1, 0, 1, 1, {}}}, 32},
        {{ClientMsg::Monitors{{main, left}}}, 12 + (25 + 5) + (25 + 6)},
        {{ClientMsg::Clipboard{"ol\xC3\xA1"}}, 12 + 4},
        {{ClientMsg::FileStart{~0ull, "relat\xC3\xB3rio.pdf", 123456789}}, 28 + 14},
        {{ClientMsg::FileChunk{42, Bytes(1000, 7)}}, 20 + 1000},
        {{ClientMsg::FileEnd{42}}, 12},
        {{ClientMsg::Info{"x"}}, 13},
    };
}

// Other tests pick entries 10 and 11, the two Draw messages with points and with a NaN width, by
// position. Insert new entries after them or adjust those indexes.
std::vector<SizedTech> every_tech_variant() {
    Shape highlight{~0ull, ShapeKind::Highlight, {1, 2, 3, 90}, 24.0f, {}, true, true};
    // Quarters are exact in a float, so the points (0, 1), (0.25, 0.75) up to (1, 0) survive the
    // round trip unchanged.
    for (int i = 0; i < 5; ++i) highlight.points.push_back({i * 0.25f, 1.0f - i * 0.25f});
    Shape nan_width{
        9, ShapeKind::Rect, {0, 0, 0, 0}, std::numeric_limits<float>::quiet_NaN(), {{0, 0}}, true, false};
    return {
        {{TechMsg::RequestSession{"Orvel Tech"}}, 12 + 10},
        {{TechMsg::EndSession{}}, 4},
        {{TechMsg::FrameAck{~0ull}}, 12},
        {{TechMsg::SelectMonitor{3}}, 8},
        {{TechMsg::RequestKeyframe{}}, 4},
        {{TechMsg::MouseMove{std::numeric_limits<std::int32_t>::min(), 1080}}, 12},
        {{TechMsg::MouseButton{MouseButton::Middle, false}}, 9},
        {{TechMsg::MouseWheel{-240, true}}, 9},
        {{TechMsg::Key{0xFFFF, false}}, 7},
        {{TechMsg::Text{"\xE2\x82\xAC"}}, 12 + 3},
        {{TechMsg::Draw{highlight}}, 34 + 8 * 5},
        {{TechMsg::Draw{nan_width}}, 34 + 8},
        {{TechMsg::ClearDrawings{}}, 4},
        {{TechMsg::Clipboard{""}}, 12},
        {{TechMsg::FileStart{1, "arquivo", 0}}, 28 + 7},
        {{TechMsg::FileChunk{1, Bytes(262144, 1)}}, 20 + 262144},
        {{TechMsg::FileEnd{1}}, 12},
    };
}

TEST(CodecRoundTrip, EveryClientVariantHasItsTableSizeAndDecodesBack) {
    expect_round_trips(every_client_variant(), decode_client_msg_prefix);
    // Values can be compared directly here because no client message in the table holds a NaN.
    for (const auto& [msg, size] : every_client_variant())
        EXPECT_EQ(decode_client_msg(encoded(msg)).value(), msg);
}

TEST(CodecRoundTrip, EveryTechVariantHasItsTableSizeAndDecodesBackBitForBit) {
    expect_round_trips(every_tech_variant(), decode_tech_msg_prefix);
    // NaN differs from itself, so == on the messages would fail even after a perfect decode. isnan
    // checks the width instead.
    auto nan = decode_tech_msg(encoded(every_tech_variant()[11].msg));
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(std::get<TechMsg::Draw>(nan->value).shape.width));
}

// Holds the encoder to working out the size before it allocates. A buffer that grew while being
// filled would show more than one allocation, and one reserved too large would have a capacity
// above its size. The big frame makes growth certain to show: 32 + 17 * 100,024 is 1,700,440
// bytes.
TEST(CodecEncode, MakesExactlyOneAllocationOfTheFinalSize) {
    ClientMsg frame{ClientMsg::Frame{1, 0, 1920, 1080, {}}};
    auto& tiles = std::get<ClientMsg::Frame>(frame.value).tiles;
    for (int i = 0; i < 17; ++i) tiles.push_back(Tile{0, 0, 64, 64, Bytes(100'000, 0x5A)});
    const std::size_t expected = 32 + 17 * (24 + 100'000);
    // The braces copy both messages before the loop starts, so those copies fall outside the
    // probe's count.
    for (const auto& msg : {frame, example_hello()}) {
        AllocationProbe probe;
        auto bytes = encode_client_msg(msg);
        EXPECT_EQ(probe.count(), 1u);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->capacity(), bytes->size());
    }
    EXPECT_EQ(encoded(frame).size(), expected);

    // Copied out of the table before the probe exists, otherwise building the table would be
    // counted.
    const TechMsg draw_msg = every_tech_variant()[10].msg;
    AllocationProbe probe;
    auto draw = encode_tech_msg(draw_msg);
    EXPECT_EQ(probe.count(), 1u);
    EXPECT_EQ(draw->capacity(), draw->size());
}

TEST(CodecEncode, OrEmptyGivesTheEncoding) {
    EXPECT_EQ(encode_tech_msg_or_empty({TechMsg::FrameAck{1}}), hex("02 00 00 00 01 00 00 00 00 00 00 00"));
}

TEST(CodecDecode, TrailingBytesAreIgnoredButCounted) {
    // EndSession has no fields, so it ends after its four index bytes and the FF is left over: the
    // decode succeeds with consumed at 4, not 5.
    auto tech = decode_tech_msg_prefix(hex("01 00 00 00 FF"));
    ASSERT_TRUE(tech);
    EXPECT_EQ(tech->msg, TechMsg{TechMsg::EndSession{}});
    EXPECT_EQ(tech->consumed, 4u);
    EXPECT_TRUE(decode_client_msg(hex("02 00 00 00")));
}

// One input goes through both decoders, and an index names a different variant in each direction,
// so the expected results are kept apart.
struct FailureCase {
    const char* name;
    Bytes bytes;
    bool client_fails;
    bool tech_fails;
};

// Where one side succeeds, the bytes happen to form a valid message there. 01 00 00 00 FF is a
// SessionAnswer with a bad bool for the client decoder, but an EndSession with a trailing byte for
// the other. The client Clipboard with bad UTF-8 has index 5, which the other side reads as a
// MouseMove of eight bytes, ignoring the C3 28 behind it.
TEST(CodecDecode, MalformedInputFailsWithADescription) {
    const std::vector<FailureCase> cases = {
        {"empty", {}, true, true},
        {"one byte", hex("01"), true, true},
        {"two bytes", hex("01 00"), true, true},
        {"three bytes", hex("01 00 00"), true, true},
        {"bool byte 255 in SessionAnswer", hex("01 00 00 00 FF"), true, false},
        {"FrameAck without its seq", hex("02 00 00 00"), false, true},
        {"index 10 / Draw without a shape", hex("0A 00 00 00"), true, true},
        {"index 16", hex("10 00 00 00"), true, true},
        {"huge index", hex("FF FF FF FF"), true, true},
        {"Clipboard with invalid UTF-8", hex("05 00 00 00 02 00 00 00 00 00 00 00 C3 28"), true, false},
        {"Tech Clipboard with invalid UTF-8", hex("0C 00 00 00 02 00 00 00 00 00 00 00 C3 28"), true, true},
        {"text with a surrogate", hex("09 00 00 00 03 00 00 00 00 00 00 00 ED A0 80"), true, true},
        {"text with an overlong slash", hex("09 00 00 00 02 00 00 00 00 00 00 00 C0 AF"), true, true},
        {"text shorter than its length", hex("05 00 00 00 04 00 00 00 00 00 00 00 61 62 63"), true, false},
        {"Draw with kind 4",
         hex("0A 00 00 00 01 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
             "00 "
             "00 00"),
         true, true},
        {"Draw with done 2",
         hex("0A 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
             "00 "
             "02 00"),
         true, true},
        {"Draw with keep 2",
         hex("0A 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
             "00 "
             "00 02"),
         true, true},
        {"Draw missing keep",
         hex("0A 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
             "00 "
             "00"),
         true, true},
        {"MouseButton with button 3", hex("06 00 00 00 03 00 00 00 01"), true, true},
        {"Hello monitor with primary 2",
         hex("00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
             "00 "
             "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 01 00 00 "
             "00 02"),
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = decode_client_msg(c.bytes);
        auto tech = decode_tech_msg(c.bytes);
        EXPECT_EQ(!client.ok(), c.client_fails);
        EXPECT_EQ(!tech.ok(), c.tech_fails);
        if (!client) {
            EXPECT_FALSE(client.error().description.empty());
        }
        if (!tech) {
            EXPECT_FALSE(tech.error().description.empty());
        }
    }
}

// Numbers appear in decimal in the descriptions: index bytes 10 00 00 00 are reported as 16.
TEST(CodecDecode, FailureDescriptionsNameTheBadValue) {
    EXPECT_NE(decode_client_msg(hex("01 00 00 00 FF")).error().description.find("255"), std::string::npos);
    EXPECT_NE(decode_tech_msg(hex("10 00 00 00")).error().description.find("16"), std::string::npos);
    EXPECT_NE(decode_tech_msg(hex("06 00 00 00 03 00 00 00 01")).error().description.find("3"),
              std::string::npos);
}

// Declared lengths and counts far beyond the input: the decoder must fail without trusting them.
struct CapCase {
    const char* name;
    Bytes bytes;
    bool as_client;
    // Upper bound in bytes for the largest single allocation during the decode, not for their sum.
    std::size_t largest_allowed;
};

// A declared count may not decide how much memory is reserved. The list limits are element counts
// times the element size: 26,214, 21,845 and 131,072 are 1,048,576 divided by 40, 48 and 8,
// rounded down. The inputs end soon after the count, so every decode must also fail.
TEST(CodecDecode, HugeDeclaredSizesFailWithinTheReservationCaps) {
    const std::vector<CapCase> cases = {
        {"text length 2^63", hex("05 00 00 00 00 00 00 00 00 00 00 80 61 62 63"), true, 512},
        {"byte list count 2^40", hex("07 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 61 62 63"),
         true, 1'048'576},
        {"tile count 2^40",
         hex("03 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
             "00 01 00 00"),
         true, 26'214 * sizeof(Tile)},
        {"monitor count 2^40", hex("04 00 00 00 00 00 00 00 00 01 00 00"), true,
         21'845 * sizeof(MonitorInfo)},
        {"point count 2^40",
         hex("0A 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 "
             "00 "
             "00 00 00 00"),
         false, 131'072 * sizeof(Point)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AllocationProbe probe;
        // Only the bool outlives this statement, but the probe has seen the whole decode,
        // including the building of the error text.
        const bool ok = c.as_client ? decode_client_msg(c.bytes).ok() : decode_tech_msg(c.bytes).ok();
        EXPECT_FALSE(ok);
        EXPECT_LE(probe.largest(), c.largest_allowed);
    }
}

// The length 20 is passed explicitly because the text starts with a NUL, at which a plain literal
// conversion would stop. The sequences are the first and last code points of each encoded length,
// from U+0000 and U+007F up to U+10000 and U+10FFFF.
TEST(CodecDecode, TextAcceptsEveryWellFormedUtf8Form) {
    // NUL, two-, three- and four-byte sequences at their extremes.
    const std::string text("\x00\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
                           20);
    const TechMsg msg{TechMsg::Text{text}};
    auto decoded = decode_tech_msg(encoded(msg));
    ASSERT_TRUE(decoded) << decoded.error().description;
    EXPECT_EQ(*decoded, msg);
    // One past U+10FFFF fails.
    EXPECT_FALSE(decode_tech_msg(hex("09 00 00 00 04 00 00 00 00 00 00 00 F4 90 80 80")));
}

}  // namespace
}  // namespace tarvo
