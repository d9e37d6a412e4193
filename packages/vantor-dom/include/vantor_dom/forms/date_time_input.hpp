// The model behind a date, time or datetime-local input: the value read from the input's text,
// the month its calendar shows, the open flag of its popup, and the labels the popup draws, laid
// out once and rebuilt only when their text changes. The input's editor always holds the value
// string; this model follows that text and, after a picker action, writes the next value string.
#pragma once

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

// "YYYY-MM-DD" loosely: three "-" pieces, a signed year, unsigned month and day with an optional
// "+", leading zeros allowed, nothing trimmed, and a day that exists in that month.
std::optional<CivilDate> parse_date_text(std::string_view text);
// "HH:MM" with anything after a first "." dropped and seconds ignored.
std::optional<ClockTime> parse_time_text(std::string_view text);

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
    // Moves the time by whole hours; a datetime-local value carries into its date.
    void add_hours(int delta);

    static rich_text::PlainEditor make_label_layout(std::string_view text,
                                                    const rich_text::PlainEditor& label_template,
                                                    rich_text::FontContext& fonts,
                                                    rich_text::LayoutContext& context);
    void relayout_label(std::size_t index, const rich_text::PlainEditor& label_template,
                        rich_text::FontContext& fonts, rich_text::LayoutContext& context);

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
