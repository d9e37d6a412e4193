// The model behind a date, time or datetime-local input: the value read from the input's text,
// the month its calendar shows, the open flag of its popup, and the labels the popup draws, laid
// out once and rebuilt only when their text changes. The input's editor always holds the value
// string; this model follows that text and, after a picker action, writes the next value string.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rich_text/font_collection.hpp"
#include "rich_text/layout_context.hpp"
#include "rich_text/plain_editor.hpp"

namespace vantor_dom {

enum class DateTimeKind : std::uint8_t { Date = 0, Time = 1, DateTimeLocal = 2 };

// The kind for an input's type attribute, compared exactly; none for every other type (no model).
std::optional<DateTimeKind> date_time_kind_of(std::string_view type);

struct CivilDate {
    std::int32_t year = 1970;
    std::uint8_t month = 1;  // 1-12
    std::uint8_t day = 1;    // 1-31
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

struct ClockTime {
    std::uint8_t hour = 0;    // 0-23
    std::uint8_t minute = 0;  // 0-59
    friend bool operator==(const ClockTime&, const ClockTime&) = default;
};

// Proleptic Gregorian date of a day count since 1970-01-01.
CivilDate civil_from_days(std::int64_t days);
// Today in UTC from the system clock, read anew on every call; a clock before 1970 reads as 1970-01-01.
CivilDate today_utc();
std::uint8_t days_in_month(std::int32_t year, std::uint8_t month);
// 0 = Sunday.
int weekday_of_first(std::int32_t year, std::uint8_t month);

// The years the picker steps within, month by month or by an hour's carry: those a date value is
// written with, four digits from year 1. A year typed outside them still reads.
inline constexpr std::int32_t kFirstPickerYear = 1;
inline constexpr std::int32_t kLastPickerYear = 9999;

// "YYYY-MM-DD" loosely: three "-" pieces, a signed year, unsigned month and day with an optional
// "+", leading zeros allowed, nothing trimmed, and a day that exists in that month.
std::optional<CivilDate> parse_date_text(std::string_view text);
// "HH:MM" with anything after a first "." dropped and seconds ignored.
std::optional<ClockTime> parse_time_text(std::string_view text);

// The popup's rectangles in CSS pixels, in the space of the position it was computed from.
struct PickerRect {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool contains(float x, float y) const { return left <= x && x <= right && top <= y && y <= bottom; }
    friend bool operator==(const PickerRect&, const PickerRect&) = default;
};

struct PickerControl {
    bool present = false;
    PickerRect rect;
};

struct PickerGeometry {
    PickerControl previous_month;
    PickerControl next_month;
    PickerControl hour_minus;
    PickerControl hour_text;
    PickerControl hour_plus;
    PickerControl minute_minus;
    PickerControl minute_text;
    PickerControl minute_plus;
    PickerRect popup;
    PickerRect month_title;
    std::array<PickerRect, 7> weekday_headers{};
    std::array<PickerRect, 42> day_cells{};  // six rows of seven
    PickerRect done;
};

enum class PickerAction : std::uint8_t {
    PreviousMonth = 0,
    NextMonth = 1,
    SelectDay = 2,
    HourMinus = 3,
    HourPlus = 4,
    MinuteMinus = 5,
    MinutePlus = 6,
    Close = 7,
    None = 8,  // a point on no control
};

struct PickerHit {
    PickerAction action = PickerAction::None;
    std::size_t cell = 0;  // for SelectDay
    friend bool operator==(const PickerHit&, const PickerHit&) = default;
};

// Which control of the popup lies under a point; edges count as inside.
PickerHit rect_contains_point(const PickerGeometry& geometry, float x, float y);

struct DayInCell {
    bool in_month = false;
    int day = 0;  // may lie outside 1 to the month's days for cells outside the month
    friend bool operator==(const DayInCell&, const DayInCell&) = default;
};

class DateTimeInput {
  public:
    static constexpr std::size_t kLabelCount = 59;
    // Label indices.
    static constexpr std::size_t kTitle = 0;
    static constexpr std::size_t kPreviousMonth = 1;
    static constexpr std::size_t kNextMonth = 2;
    static constexpr std::size_t kFirstWeekday = 3;   // 7 initials, Sunday first
    static constexpr std::size_t kFirstDayCell = 10;  // 42 cells, 6 rows of 7
    static constexpr std::size_t kDayCellCount = 42;
    static constexpr std::size_t kHourMinus = 52;
    static constexpr std::size_t kHourPlus = 53;
    static constexpr std::size_t kMinuteMinus = 54;
    static constexpr std::size_t kMinutePlus = 55;
    static constexpr std::size_t kHourText = 56;
    static constexpr std::size_t kMinuteText = 57;
    static constexpr std::size_t kDone = 58;

    // Labels copy the template's styles, font size and scale.
    DateTimeInput(DateTimeKind kind, std::string_view value_text,
                  const rich_text::PlainEditor& label_template, rich_text::FontContext& fonts,
                  rich_text::LayoutContext& context);
    DateTimeInput(DateTimeKind kind, std::string_view value_text,
                  const rich_text::PlainEditor& label_template, rich_text::FontContext& fonts,
                  rich_text::LayoutContext& context, CivilDate today);

    // Reads a value string of the model's kind. Blank text empties the value (the calendar goes back
    // to today's month); other text that does not read leaves the value as it was.
    void set_value_text(std::string_view text, rich_text::FontContext& fonts,
                        rich_text::LayoutContext& context);
    void set_value_text(std::string_view text, rich_text::FontContext& fonts,
                        rich_text::LayoutContext& context, CivilDate today);
    // The empty text without a value.
    std::string value_string() const;

    void refresh_calendar_text(rich_text::FontContext& fonts, rich_text::LayoutContext& context);
    // Rebuilds every label from a new template (a scale change), each keeping its text.
    void relayout_text(const rich_text::PlainEditor& label_template, rich_text::FontContext& fonts,
                       rich_text::LayoutContext& context);
    // Moves the time by whole hours; a datetime-local value carries into its date. False, with
    // nothing changed, when the carry would take the date before kFirstPickerYear or past
    // kLastPickerYear.
    bool add_hours(int delta);

    static rich_text::PlainEditor make_label_layout(std::string_view text,
                                                    const rich_text::PlainEditor& label_template,
                                                    rich_text::FontContext& fonts,
                                                    rich_text::LayoutContext& context);
    void relayout_label(std::size_t index, const rich_text::PlainEditor& label_template,
                        rich_text::FontContext& fonts, rich_text::LayoutContext& context);

    // The popup under an input whose border box is at (x, y) with the given size: as wide as the
    // input within 320 to 360 pixels, 6 pixels below it.
    static PickerGeometry picker_geometry(float x, float y, float width, float height, DateTimeKind kind);
    // The value string when the action changed the value; the cell is read only for SelectDay.
    std::optional<std::string> apply_picker_action(PickerAction action, std::size_t cell,
                                                   rich_text::FontContext& fonts,
                                                   rich_text::LayoutContext& context);
    // The day a calendar cell shows for the month on view.
    DayInCell day_in_cell(std::size_t cell) const;

    DateTimeKind kind() const { return kind_; }
    // Changing the kind rewrites the calendar texts.
    void set_kind(DateTimeKind kind, rich_text::FontContext& fonts, rich_text::LayoutContext& context);
    bool has_value() const { return has_value_; }
    CivilDate selected_date() const { return selected_; }
    ClockTime time() const { return time_; }
    std::int32_t shown_year() const { return shown_year_; }
    std::uint8_t shown_month() const { return shown_month_; }
    bool picker_open = false;

    const rich_text::PlainEditor& label(std::size_t index) const { return labels_.at(index); }

  private:
    void clear_value(CivilDate today);
    // One minute or hour step of the picker; false when the date it carries into is out of range.
    bool step_clock(PickerAction action);
    void set_label_text(std::size_t index, std::string_view text, rich_text::FontContext& fonts,
                        rich_text::LayoutContext& context);

    std::vector<rich_text::PlainEditor> labels_;  // kLabelCount, in index order
    CivilDate selected_;
    ClockTime time_;
    std::int32_t shown_year_ = 1970;
    std::uint8_t shown_month_ = 1;
    DateTimeKind kind_;
    bool has_value_ = false;
};

}  // namespace vantor_dom
