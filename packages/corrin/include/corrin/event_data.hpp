// What component listeners read of an event: typed views that the host's event converter makes
// from the opaque payload of a delivery. A view is also the host's own record: listeners that
// know the host may reach it with dynamic_cast.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "corrin/deferred.hpp"

namespace corrin {

struct Point {
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};
struct Size {
    double width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};
struct Rect {
    Point origin;
    Size size;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The four positions of a pointer event, in this order.
struct Coordinates {
    Point screen, client, element, page;
    friend bool operator==(const Coordinates&, const Coordinates&) = default;
};

// Alt 0x1, Control 0x8, Meta 0x40, Shift 0x200.
struct Modifiers {
    static constexpr std::uint32_t kAlt = 0x1;
    static constexpr std::uint32_t kControl = 0x8;
    static constexpr std::uint32_t kMeta = 0x40;
    static constexpr std::uint32_t kShift = 0x200;
    std::uint32_t bits = 0;
    bool has(std::uint32_t bit) const { return (bits & bit) != 0; }
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class MouseButton : std::uint8_t {
    Primary = 0,
    Secondary = 1,
    Auxiliary = 2,
    Fourth = 3,
    Fifth = 4,
    Unknown = 5
};

struct MouseButtons {
    static constexpr std::uint8_t kPrimary = 0x1;
    static constexpr std::uint8_t kSecondary = 0x2;
    static constexpr std::uint8_t kAuxiliary = 0x4;
    static constexpr std::uint8_t kFourth = 0x8;
    static constexpr std::uint8_t kFifth = 0x10;
    static constexpr std::uint8_t kUnknown = 0x20;
    std::uint8_t bits = 0;
    bool has(std::uint8_t bit) const { return (bits & bit) != 0; }
    friend bool operator==(const MouseButtons&, const MouseButtons&) = default;
};

class EventData {
  public:
    virtual ~EventData() = default;
};

// Position, modifier and button queries shared by mouse, pointer and wheel data.
class PointerInteraction : public EventData {
  public:
    virtual Point client_coordinates() const = 0;
    virtual Point screen_coordinates() const = 0;
    virtual Point page_coordinates() const = 0;
    virtual Point element_coordinates() const = 0;
    Coordinates coordinates() const {
        return {screen_coordinates(), client_coordinates(), element_coordinates(), page_coordinates()};
    }
    virtual Modifiers modifiers() const = 0;
    virtual std::optional<MouseButton> trigger_button() const = 0;
    virtual MouseButtons held_buttons() const = 0;
};

class MouseData : public PointerInteraction {};

class PointerData : public PointerInteraction {
  public:
    virtual std::int32_t pointer_id() const = 0;
    virtual double width() const = 0;
    virtual double height() const = 0;
    virtual float pressure() const = 0;
    virtual float tangential_pressure() const = 0;
    virtual std::int32_t tilt_x() const = 0;
    virtual std::int32_t tilt_y() const = 0;
    virtual std::int32_t twist() const = 0;
    virtual std::string pointer_type() const = 0;
    virtual bool is_primary() const = 0;
};

enum class WheelUnit : std::uint8_t { Pixels, Lines, Pages };
struct WheelDelta {
    WheelUnit unit = WheelUnit::Pixels;
    double x = 0, y = 0, z = 0;
    friend bool operator==(const WheelDelta&, const WheelDelta&) = default;
};

class WheelData : public PointerInteraction {
  public:
    virtual WheelDelta delta() const = 0;
};

// A character key's text or a named key ("Enter").
struct KeyValue {
    enum class Kind : std::uint8_t { Character, Named };
    Kind kind = Kind::Named;
    std::string value;
    friend bool operator==(const KeyValue&, const KeyValue&) = default;
};

class KeyboardData : public EventData {
  public:
    virtual Modifiers modifiers() const = 0;
    virtual KeyValue key() const = 0;
    virtual std::string code() const = 0;
    virtual std::uint8_t location() const = 0;
    virtual bool is_auto_repeating() const = 0;
    virtual bool is_composing() const = 0;
};

class ScrollData : public EventData {
  public:
    virtual double scroll_top() const = 0;
    virtual double scroll_left() const = 0;
    virtual std::int32_t scroll_width() const = 0;
    virtual std::int32_t scroll_height() const = 0;
    virtual std::int32_t client_width() const = 0;
    virtual std::int32_t client_height() const = 0;
};

class FocusData : public EventData {};

// One item of a byte stream, or the read error that ends it.
using BytesResult = tl::expected<std::vector<std::uint8_t>, std::string>;

// A stream of chunks; `next` gives nothing once it has ended.
class ByteStream {
  public:
    virtual ~ByteStream() = default;
    virtual std::optional<BytesResult> next() = 0;
    // Lower and upper bound of the items still to come.
    virtual std::pair<std::size_t, std::optional<std::size_t>> size_hint() const = 0;
};

class FileData {
  public:
    virtual ~FileData() = default;
    virtual std::string name() const = 0;
    virtual std::uint64_t size() const = 0;
    // Milliseconds since 1970-01-01 00:00 UTC; 0 when unknown.
    virtual std::uint64_t last_modified() const = 0;
    virtual std::filesystem::path path() const = 0;
    virtual std::string content_type() const = 0;
    virtual Deferred<BytesResult> read_bytes() const = 0;
    virtual std::unique_ptr<ByteStream> byte_stream() const = 0;
    virtual Deferred<tl::expected<std::string, std::string>> read_text() const = 0;
};

class FormData : public EventData {
  public:
    virtual std::vector<std::shared_ptr<FileData>> files() const = 0;
    virtual std::string value() const = 0;
    virtual bool valid() const = 0;
    virtual std::vector<std::pair<std::string, std::string>> values() const = 0;
};

struct MountedError {
    enum class Kind : std::uint8_t { NotSupported, Failed };
    Kind kind = Kind::Failed;
    std::string message;
    friend bool operator==(const MountedError&, const MountedError&) = default;
};
template <class T>
using MountedResult = tl::expected<T, MountedError>;

enum class ScrollBehavior : std::uint8_t { Instant, Smooth };
enum class ScrollLogicalPosition : std::uint8_t { Start, Center, End, Nearest };
struct ScrollToOptions {
    ScrollBehavior behavior = ScrollBehavior::Instant;
    ScrollLogicalPosition vertical = ScrollLogicalPosition::Start;
    ScrollLogicalPosition horizontal = ScrollLogicalPosition::Center;
};

// A mounted element as the host lets components reach it.
class MountedData : public EventData {
  public:
    virtual Deferred<MountedResult<Point>> scroll_offset() const = 0;
    virtual Deferred<MountedResult<Size>> scroll_size() const = 0;
    virtual Deferred<MountedResult<Rect>> client_rect() const = 0;
    virtual Deferred<MountedResult<void>> scroll_to(ScrollToOptions options) const = 0;
    virtual Deferred<MountedResult<void>> scroll(Point to, ScrollBehavior behavior) const = 0;
    virtual Deferred<MountedResult<void>> set_focus(bool focus) const = 0;
};

}  // namespace corrin
