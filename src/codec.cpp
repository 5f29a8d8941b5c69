#include "codec.hpp"

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "utf8.hpp"

namespace tarvo {
namespace {

// ---- Field lists: each record's fields in wire order, shared by sizing, writing and reading. ----

template <class T, class U>
concept Is = std::same_as<std::remove_const_t<T>, U>;

template <class T, class... U>
concept IsAnyOf = (Is<T, U> || ...);

template <Is<Tile> T, class F>
void fields(T& v, F&& f) {
    f(v.x, v.y, v.w, v.h, v.jpeg);
}

template <Is<MonitorInfo> T, class F>
void fields(T& v, F&& f) {
    f(v.name, v.x, v.y, v.width, v.height, v.primary);
}

template <Is<Shape> T, class F>
void fields(T& v, F&& f) {
    f(v.id, v.kind, v.color, v.width, v.points, v.done, v.keep);
}

template <Is<ClientMsg::Hello> T, class F>
void fields(T& v, F&& f) {
    f(v.version, v.id, v.hostname, v.username, v.monitors);
}

template <Is<ClientMsg::SessionAnswer> T, class F>
void fields(T& v, F&& f) {
    f(v.accepted);
}

template <
    IsAnyOf<ClientMsg::SessionEnded, TechMsg::EndSession, TechMsg::RequestKeyframe, TechMsg::ClearDrawings> T,
    class F>
void fields(T&, F&& f) {
    f();
}

template <Is<ClientMsg::Frame> T, class F>
void fields(T& v, F&& f) {
    f(v.seq, v.monitor, v.width, v.height, v.tiles);
}

template <Is<ClientMsg::Monitors> T, class F>
void fields(T& v, F&& f) {
    f(v.monitors);
}

template <IsAnyOf<ClientMsg::Clipboard, ClientMsg::Info, TechMsg::Text, TechMsg::Clipboard> T, class F>
void fields(T& v, F&& f) {
    f(v.text);
}

template <IsAnyOf<ClientMsg::FileStart, TechMsg::FileStart> T, class F>
void fields(T& v, F&& f) {
    f(v.id, v.name, v.size);
}

template <IsAnyOf<ClientMsg::FileChunk, TechMsg::FileChunk> T, class F>
void fields(T& v, F&& f) {
    f(v.id, v.data);
}

template <IsAnyOf<ClientMsg::FileEnd, TechMsg::FileEnd> T, class F>
void fields(T& v, F&& f) {
    f(v.id);
}

template <Is<TechMsg::RequestSession> T, class F>
void fields(T& v, F&& f) {
    f(v.name);
}

template <Is<TechMsg::FrameAck> T, class F>
void fields(T& v, F&& f) {
    f(v.seq);
}

template <Is<TechMsg::SelectMonitor> T, class F>
void fields(T& v, F&& f) {
    f(v.monitor);
}

template <Is<TechMsg::MouseMove> T, class F>
void fields(T& v, F&& f) {
    f(v.x, v.y);
}

template <Is<TechMsg::MouseButton> T, class F>
void fields(T& v, F&& f) {
    f(v.button, v.down);
}

template <Is<TechMsg::MouseWheel> T, class F>
void fields(T& v, F&& f) {
    f(v.delta, v.horizontal);
}

template <Is<TechMsg::Key> T, class F>
void fields(T& v, F&& f) {
    f(v.vk, v.down);
}

template <Is<TechMsg::Draw> T, class F>
void fields(T& v, F&& f) {
    f(v.shape);
}

template <class T>
concept Record = requires(T& v) {
    fields(v, [](auto&...) {});
};

template <class T>
concept WireEnum = IsAnyOf<T, ShapeKind, MouseButton>;

template <class T>
concept WireInteger = std::integral<T> && !std::same_as<T, bool>;

template <class T>
concept Message = IsAnyOf<T, ClientMsg, TechMsg>;

// Variant counts of the enumerations inside records.
template <WireEnum T>
constexpr std::uint32_t variant_count = std::same_as<T, ShapeKind> ? 4 : 3;

// The most list elements reserved before the elements have actually arrived.
template <class T>
constexpr std::size_t list_reserve_cap = 0;
template <>
constexpr std::size_t list_reserve_cap<Point> = 131'072;
template <>
constexpr std::size_t list_reserve_cap<Tile> = 26'214;
template <>
constexpr std::size_t list_reserve_cap<MonitorInfo> = 21'845;

template <Message M>
constexpr const char* message_name = std::same_as<M, ClientMsg> ? "ClientMsg" : "TechMsg";

// ---- Encoding: one pass counts the bytes, the second writes them into a buffer of that size. ----

class SizeCounter {
public:
    void raw(const void*, std::size_t length) { size_ += length; }
    void byte(std::uint8_t) { ++size_; }
    std::size_t size() const { return size_; }

private:
    std::size_t size_ = 0;
};

class ByteWriter {
public:
    explicit ByteWriter(std::size_t size) { out_.reserve(size); }
    void raw(const void* data, std::size_t length) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        out_.insert(out_.end(), bytes, bytes + length);
    }
    void byte(std::uint8_t value) { out_.push_back(value); }
    Bytes finish() && { return std::move(out_); }

private:
    Bytes out_;
};

template <class Sink, WireInteger T>
void put(Sink& sink, T value);
template <class Sink>
void put(Sink& sink, bool value);
template <class Sink>
void put(Sink& sink, float value);
template <class Sink, WireEnum T>
void put(Sink& sink, T value);
template <class Sink>
void put(Sink& sink, const std::string& text);
template <class Sink>
void put(Sink& sink, const Bytes& bytes);
template <class Sink, class T>
void put(Sink& sink, const std::vector<T>& list);
template <class Sink, class T, std::size_t N>
void put(Sink& sink, const std::array<T, N>& array);
template <class Sink, Record T>
void put(Sink& sink, const T& record);
template <class Sink, Message M>
void put(Sink& sink, const M& msg);

template <class Sink, WireInteger T>
void put(Sink& sink, T value) {
    using Unsigned = std::make_unsigned_t<T>;
    const auto bits = static_cast<Unsigned>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) sink.byte(static_cast<std::uint8_t>(bits >> (8 * i)));
}

template <class Sink>
void put(Sink& sink, bool value) {
    put(sink, static_cast<std::uint8_t>(value ? 1 : 0));
}

template <class Sink>
void put(Sink& sink, float value) {
    put(sink, std::bit_cast<std::uint32_t>(value));
}

template <class Sink, WireEnum T>
void put(Sink& sink, T value) {
    put(sink, static_cast<std::uint32_t>(value));
}

template <class Sink>
void put(Sink& sink, const std::string& text) {
    put(sink, static_cast<std::uint64_t>(text.size()));
    sink.raw(text.data(), text.size());
}

template <class Sink>
void put(Sink& sink, const Bytes& bytes) {
    put(sink, static_cast<std::uint64_t>(bytes.size()));
    sink.raw(bytes.data(), bytes.size());
}

template <class Sink, class T>
void put(Sink& sink, const std::vector<T>& list) {
    put(sink, static_cast<std::uint64_t>(list.size()));
    for (const T& element : list) put(sink, element);
}

template <class Sink, class T, std::size_t N>
void put(Sink& sink, const std::array<T, N>& array) {
    for (const T& element : array) put(sink, element);
}

template <class Sink, Record T>
void put(Sink& sink, const T& record) {
    fields(record, [&sink](const auto&... field) { (put(sink, field), ...); });
}

template <class Sink, Message M>
void put(Sink& sink, const M& msg) {
    put(sink, static_cast<std::uint32_t>(msg.value.index()));
    std::visit([&sink](const auto& variant) { put(sink, variant); }, msg.value);
}

template <Message M>
Bytes encode(const M& msg) {
    SizeCounter counter;
    put(counter, msg);
    ByteWriter writer(counter.size());
    put(writer, msg);
    return std::move(writer).finish();
}

// ---- Decoding: a cursor that records the first failure; later reads do nothing. ----

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> input) : input_(input) {}

    bool failed() const { return error_.has_value(); }
    std::size_t position() const { return position_; }
    std::size_t remaining() const { return input_.size() - position_; }
    Error take_error() && { return std::move(*error_); }

    // The next `length` bytes, or nullptr once the input has ended or an earlier read failed.
    const std::uint8_t* take(std::uint64_t length) {
        if (failed()) return nullptr;
        if (remaining() < length) {
            fail(fmt::format("input ended at byte {}: {} more bytes needed, {} left", position_, length,
                             remaining()));
            return nullptr;
        }
        const std::uint8_t* start = input_.data() + position_;
        position_ += static_cast<std::size_t>(length);
        return start;
    }

    void fail(std::string description) {
        if (!error_) error_ = Error{std::move(description)};
    }

private:
    std::span<const std::uint8_t> input_;
    std::size_t position_ = 0;
    std::optional<Error> error_;
};

template <WireInteger T>
void get(Reader& reader, T& value);
void get(Reader& reader, bool& value);
void get(Reader& reader, float& value);
template <WireEnum T>
void get(Reader& reader, T& value);
void get(Reader& reader, std::string& text);
void get(Reader& reader, Bytes& bytes);
template <class T>
void get(Reader& reader, std::vector<T>& list);
template <class T, std::size_t N>
void get(Reader& reader, std::array<T, N>& array);
template <Record T>
void get(Reader& reader, T& record);

template <WireInteger T>
void get(Reader& reader, T& value) {
    const std::uint8_t* bytes = reader.take(sizeof(T));
    if (!bytes) return;
    std::make_unsigned_t<T> bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        bits |=
            static_cast<std::make_unsigned_t<T>>(static_cast<std::make_unsigned_t<T>>(bytes[i]) << (8 * i));
    }
    value = static_cast<T>(bits);
}

void get(Reader& reader, bool& value) {
    const std::size_t at = reader.position();
    std::uint8_t byte = 0;
    get(reader, byte);
    if (reader.failed()) return;
    if (byte > 1) {
        reader.fail(fmt::format("invalid bool byte {} at byte {}", byte, at));
        return;
    }
    value = byte == 1;
}

void get(Reader& reader, float& value) {
    std::uint32_t bits = 0;
    get(reader, bits);
    value = std::bit_cast<float>(bits);
}

template <WireEnum T>
void get(Reader& reader, T& value) {
    std::uint32_t index = 0;
    get(reader, index);
    if (reader.failed()) return;
    if (index >= variant_count<T>) {
        reader.fail(fmt::format("invalid {} variant index {}",
                                std::same_as<T, ShapeKind> ? "ShapeKind" : "MouseButton", index));
        return;
    }
    value = static_cast<T>(index);
}

void get(Reader& reader, std::string& text) {
    std::uint64_t length = 0;
    get(reader, length);
    const std::size_t at = reader.position();
    // The length is checked against the input before anything is allocated.
    const std::uint8_t* bytes = reader.take(length);
    if (!bytes) return;
    const std::string_view view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    if (!is_valid_utf8(view)) {
        reader.fail(fmt::format("invalid UTF-8 in the text at byte {}", at));
        return;
    }
    text.assign(view);
}

void get(Reader& reader, Bytes& bytes) {
    std::uint64_t count = 0;
    get(reader, count);
    // The input is in memory: the count is checked against it first, so a short input allocates nothing
    // and a complete one exactly its count (which the byte list cap would only split into growth steps).
    const std::uint8_t* data = reader.take(count);
    if (!data) return;
    bytes.assign(data, data + count);
}

template <class T>
void get(Reader& reader, std::vector<T>& list) {
    std::uint64_t count = 0;
    get(reader, count);
    if (reader.failed()) return;
    list.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, list_reserve_cap<T>)));
    for (std::uint64_t i = 0; i < count; ++i) {
        T element{};
        get(reader, element);
        if (reader.failed()) return;
        list.push_back(std::move(element));
    }
}

template <class T, std::size_t N>
void get(Reader& reader, std::array<T, N>& array) {
    for (T& element : array) get(reader, element);
}

template <Record T>
void get(Reader& reader, T& record) {
    fields(record, [&reader](auto&... field) { (get(reader, field), ...); });
}

template <Message M, std::size_t I>
M get_alternative(Reader& reader) {
    // Built apart and moved in: the nested records' defaults are not visible to the variant's own
    // default construction.
    std::variant_alternative_t<I, typename M::Variant> alternative{};
    get(reader, alternative);
    return M{typename M::Variant(std::in_place_index<I>, std::move(alternative))};
}

template <Message M, std::size_t... I>
M get_variant(Reader& reader, std::uint32_t index, std::index_sequence<I...>) {
    static constexpr M (*readers[])(Reader&) = {&get_alternative<M, I>...};
    return readers[index](reader);
}

template <Message M>
Result<DecodedPrefix<M>> decode_prefix(std::span<const std::uint8_t> bytes) {
    Reader reader(bytes);
    std::uint32_t index = 0;
    get(reader, index);
    if (reader.failed()) return std::move(reader).take_error();
    constexpr std::size_t count = std::variant_size_v<typename M::Variant>;
    if (index >= count) return Error{fmt::format("invalid {} variant index {}", message_name<M>, index)};
    M msg = get_variant<M>(reader, index, std::make_index_sequence<count>{});
    if (reader.failed()) return std::move(reader).take_error();
    return DecodedPrefix<M>{std::move(msg), reader.position()};
}

template <Message M>
Result<M> decode(std::span<const std::uint8_t> bytes) {
    auto decoded = decode_prefix<M>(bytes);
    if (!decoded) return decoded.error();
    return std::move(decoded->msg);
}

}  // namespace

Result<Bytes> encode_client_msg(const ClientMsg& msg) {
    return encode(msg);
}

Result<Bytes> encode_tech_msg(const TechMsg& msg) {
    return encode(msg);
}

namespace {

Bytes value_or_empty(Result<Bytes> encoded) {
    return encoded ? std::move(encoded).value() : Bytes{};
}

}  // namespace

Bytes encode_client_msg_or_empty(const ClientMsg& msg) {
    return value_or_empty(encode_client_msg(msg));
}

Bytes encode_tech_msg_or_empty(const TechMsg& msg) {
    return value_or_empty(encode_tech_msg(msg));
}

Result<ClientMsg> decode_client_msg(std::span<const std::uint8_t> bytes) {
    return decode<ClientMsg>(bytes);
}

Result<TechMsg> decode_tech_msg(std::span<const std::uint8_t> bytes) {
    return decode<TechMsg>(bytes);
}

Result<DecodedPrefix<ClientMsg>> decode_client_msg_prefix(std::span<const std::uint8_t> bytes) {
    return decode_prefix<ClientMsg>(bytes);
}

Result<DecodedPrefix<TechMsg>> decode_tech_msg_prefix(std::span<const std::uint8_t> bytes) {
    return decode_prefix<TechMsg>(bytes);
}

}  // namespace tarvo
