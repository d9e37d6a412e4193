/*
 * Holds the value behind date, time and datetime-local inputs, converts it to and from text, and
 * keeps the popup's labels in step with it. Text is parsed into a date and a clock time, which
 * become the selection only when both parts are valid. The month on display is stored apart from
 * the selection, so the calendar can be browsed without changing the value. After a change to the
 * clock or the shown month the calendar text has to be refreshed, and that needs the labels the
 * constructor builds.
 */
#include "vantor_dom/forms/date_time_input.hpp"

#include "vantor_dom/element_data.hpp"

#include <chrono>
#include <cstdio>
#include <limits>

namespace vantor_dom {

namespace {

constexpr const char* kMonthNames[12] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};

// A text's position here becomes its index in labels_, so the order must agree with index
// constants such as kTitle, kFirstDayCell and kHourText. The blank entries are filled in by
// refresh_calendar_text.
constexpr std::string_view kCreationTexts[DateTimeInput::kLabelCount] = {
    "", "<", ">", "S", "M", "T", "W", "T", "F", "S",  // title, arrows, weekday initials
    "", "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",   "",   "",    "", "",
    "", "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",   "",   "",    "", "",
    "", "",  "",  "",  "",  "",  "",  "",  "-", "+", "-", "+", "00", "00", "Done"};

// An unsigned decimal with an optional "+", no larger than `max`; digits only otherwise.
std::optional<std::int64_t> parse_decimal(std::string_view text, std::int64_t max) {
    const std::optional<std::uint64_t> value = parse_html_u64(text);
    // The comparison is made unsigned and before the cast, so a huge number is rejected instead of
    // wrapping to a negative one. This relies on max not being negative.
    if (!value || *value > static_cast<std::uint64_t>(max)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*value);
}

// Unicode White_Space.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// True when the text holds nothing but white space; bytes that are not UTF-8 count as text.
bool is_blank(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the sequence length. A stray continuation byte such
        // as 0x80 matches no pattern, gets length 0 and makes the text count as not blank.
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        // The mask drops the length bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For E3 80 80 the lead leaves 3, and two shifts by six give U+3000, which
        // is white space.
        char32_t c = length == 1 ? lead : (lead & (0xFF >> (length + 1)));
        for (std::size_t k = 1; k < length; ++k) {
            auto b = static_cast<unsigned char>(text[i + k]);
            if ((b >> 6) != 0x2) {
                return false;
            }
            c = (c << 6) | (b & 0x3F);
        }
        if (!is_white_space(c)) {
            return false;
        }
        i += length;
    }
    return true;
}

// C++ division truncates toward zero, so the quotient is lowered by one when the signs differ and
// a remainder is left. floor_div(-1, 24) is -1, not 0, which lets add_hours borrow a whole day.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::string format_date(CivilDate d) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(d.year), unsigned{d.month},
                  unsigned{d.day});
    return buffer;
}

std::string two_digits(std::uint8_t value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02u", unsigned{value});
    return buffer;
}

}  // namespace

// The match is exact and case-sensitive, so "Date" gives no kind.
std::optional<DateTimeKind> date_time_kind_of(std::string_view type) {
    if (type == "date") {
        return DateTimeKind::Date;
    }
    if (type == "time") {
        return DateTimeKind::Time;
    }
    if (type == "datetime-local") {
        return DateTimeKind::DateTimeLocal;
    }
    return std::nullopt;
}

// Converts a count of days since 1970-01-01 to a Gregorian date. Years are counted from March so
// that the leap day falls at the end, and the last steps move January and February into the next
// year. For day 0, era is 4, yoe 369, doy 306 and mp 10, which gives day 1, month 1 and year 369 +
// 1600 + 1 = 1970.
CivilDate civil_from_days(std::int64_t days) {
    std::int64_t z = days + 719468;
    std::int64_t era = floor_div(z, 146097);
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    std::int64_t year = yoe + 400 * era + (month <= 2 ? 1 : 0);
    return CivilDate{static_cast<std::int32_t>(year), static_cast<std::uint8_t>(month),
                     static_cast<std::uint8_t>(day)};
}

CivilDate today_utc() {
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // A clock set before 1970 is treated as 1970-01-01.
    return civil_from_days(seconds < 0 ? 0 : seconds / 86400);
}

// Any month outside 1 to 12 would also get 31, so callers check the month first.
std::uint8_t days_in_month(std::int32_t year, std::uint8_t month) {
    switch (month) {
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 2:
            return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 29 : 28;
        default:
            return 31;
    }
}

// Returns 0 for Sunday to 6 for Saturday, matching the order of the weekday initials. January and
// February count toward the previous year, so a leap day only affects the months after it. For
// January 1970, y is 1969 and the sum is 1969 + 492 - 19 + 4 + 0 + 1 = 2447, which leaves 4, a
// Thursday. The month must be 1 to 12 because it indexes the table.
int weekday_of_first(std::int32_t year, std::uint8_t month) {
    static constexpr int kTable[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // Parsed years go up to the int32 maximum, where y + y / 4 would overflow 32 bits, so the sum
    // is done in 64.
    std::int64_t y = month <= 2 ? std::int64_t{year} - 1 : year;
    std::int64_t w = (y + y / 4 - y / 100 + y / 400 + kTable[month - 1] + 1) % 7;
    return static_cast<int>(w < 0 ? w + 7 : w);
}

std::optional<CivilDate> parse_date_text(std::string_view text) {
    std::string_view pieces[3];
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t dash = text.find('-', start);
        // Tested before the store below, so a fourth piece is refused rather than written past the
        // end of the array.
        if (count == 3) {
            return std::nullopt;
        }
        pieces[count++] =
            text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
        if (dash == std::string_view::npos) {
            break;
        }
        start = dash + 1;
    }
    if (count != 3) {
        return std::nullopt;
    }
    // A "-" sign would have split the year off, so only "+" can lead it.
    auto year = parse_decimal(pieces[0], std::numeric_limits<std::int32_t>::max());
    // The limit of 255 only makes the later narrowing to uint8_t lossless; the calendar limits are
    // checked afterwards.
    auto month = parse_decimal(pieces[1], 255);
    auto day = parse_decimal(pieces[2], 255);
    if (!year || !month || !day || *month < 1 || *month > 12) {
        return std::nullopt;
    }
    auto m = static_cast<std::uint8_t>(*month);
    // Needs the month already checked. "2023-02-29" fails here because that February has 28 days,
    // while "2024-02-29" passes.
    if (*day < 1 || *day > days_in_month(static_cast<std::int32_t>(*year), m)) {
        return std::nullopt;
    }
    return CivilDate{static_cast<std::int32_t>(*year), m, static_cast<std::uint8_t>(*day)};
}

std::optional<ClockTime> parse_time_text(std::string_view text) {
    // Everything from the first "." is dropped, and without one find returns npos and the whole
    // text stays. Seconds are cut off below without being parsed, so "09:05:30.250" gives 9 and 5.
    text = text.substr(0, text.find('.'));
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(colon + 1);
    auto hour = parse_decimal(text.substr(0, colon), 255);
    auto minute = parse_decimal(rest.substr(0, rest.find(':')), 255);
    if (!hour || !minute || *hour > 23 || *minute > 59) {
        return std::nullopt;
    }
    return ClockTime{static_cast<std::uint8_t>(*hour), static_cast<std::uint8_t>(*minute)};
}

DateTimeInput::DateTimeInput(DateTimeKind kind, std::string_view value_text,
                             const rich_text::PlainEditor& label_template, rich_text::FontContext& fonts,
                             rich_text::LayoutContext& context)
    : DateTimeInput(kind, value_text, label_template, fonts, context, today_utc()) {}

DateTimeInput::DateTimeInput(DateTimeKind kind, std::string_view value_text,
                             const rich_text::PlainEditor& label_template, rich_text::FontContext& fonts,
                             rich_text::LayoutContext& context, CivilDate today)
    : selected_(today), shown_year_(today.year), shown_month_(today.month), kind_(kind) {
    // The labels have to exist before set_value_text runs, since its refresh indexes into them.
    labels_.reserve(kLabelCount);
    for (std::string_view text : kCreationTexts) {
        labels_.push_back(make_label_layout(text, label_template, fonts, context));
    }
    set_value_text(value_text, fonts, context, today);
}

void DateTimeInput::set_value_text(std::string_view text, rich_text::FontContext& fonts,
                                   rich_text::LayoutContext& context) {
    set_value_text(text, fonts, context, today_utc());
}

// There are three outcomes: valid text replaces the value, blank text clears it, and other text
// leaves the previous value and shown month as they were. The kind decides which half is parsed
// and which is filled in, with today for a time input and a default clock time for a date input.
void DateTimeInput::set_value_text(std::string_view text, rich_text::FontContext& fonts,
                                   rich_text::LayoutContext& context, CivilDate today) {
    std::optional<CivilDate> date;
    std::optional<ClockTime> time;
    switch (kind_) {
        case DateTimeKind::Date:
            date = parse_date_text(text);
            time = ClockTime{};
            break;
        case DateTimeKind::Time:
            date = today;
            time = parse_time_text(text);
            break;
        case DateTimeKind::DateTimeLocal:
            // Without a "T" both halves stay empty, so the text counts as invalid or blank. Only
            // the first "T" splits.
            if (std::size_t t = text.find('T'); t != std::string_view::npos) {
                date = parse_date_text(text.substr(0, t));
                time = parse_time_text(text.substr(t + 1));
            }
            break;
    }
    if (date && time) {
        selected_ = *date;
        time_ = *time;
        has_value_ = true;
        shown_year_ = date->year;
        shown_month_ = date->month;
    } else if (is_blank(text)) {
        clear_value(today);
    }
    refresh_calendar_text(fonts, context);
}

void DateTimeInput::clear_value(CivilDate today) {
    has_value_ = false;
    // With no value, selected_ still holds today as the starting day for the popup; has_value_
    // alone tells whether there is a value.
    selected_ = today;
    time_ = ClockTime{};
    shown_year_ = today.year;
    shown_month_ = today.month;
}

std::string DateTimeInput::value_string() const {
    if (!has_value_) {
        return {};
    }
    std::string time = two_digits(time_.hour) + ":" + two_digits(time_.minute);
    switch (kind_) {
        case DateTimeKind::Date:
            return format_date(selected_);
        case DateTimeKind::Time:
            return time;
        case DateTimeKind::DateTimeLocal:
            return format_date(selected_) + "T" + time;
    }
    return {};
}

// Rewrites each label that depends on the shown month or the clock. Cells before the first weekday
// and after the last day become empty. If the month starts on a Thursday, first is 4, so cell 4
// shows 1 and cell 0 would be day -3 and stays blank.
void DateTimeInput::refresh_calendar_text(rich_text::FontContext& fonts, rich_text::LayoutContext& context) {
    set_label_text(kTitle, std::string(kMonthNames[shown_month_ - 1]) + " " + std::to_string(shown_year_),
                   fonts, context);
    int first = weekday_of_first(shown_year_, shown_month_);
    int length = days_in_month(shown_year_, shown_month_);
    for (std::size_t i = 0; i < kDayCellCount; ++i) {
        int day = static_cast<int>(i) - first + 1;
        set_label_text(kFirstDayCell + i, day >= 1 && day <= length ? std::to_string(day) : std::string(),
                       fonts, context);
    }
    set_label_text(kHourText, two_digits(time_.hour), fonts, context);
    set_label_text(kMinuteText, two_digits(time_.minute), fonts, context);
}

void DateTimeInput::set_label_text(std::size_t index, std::string_view text, rich_text::FontContext& fonts,
                                   rich_text::LayoutContext& context) {
    rich_text::PlainEditor& label = labels_[index];
    if (label.text() != text) {
        label.set_text(text);
        label.mark_layout_dirty();
    }
    // Tested apart from the text change, so a label that was already dirty is laid out even when
    // its text is the same.
    if (label.is_layout_dirty()) {
        label.refresh_layout(fonts, context);
    }
}

// The selection, clock and has_value_ survive a change of kind, so value_string simply writes the
// same value in the new format.
void DateTimeInput::set_kind(DateTimeKind kind, rich_text::FontContext& fonts,
                             rich_text::LayoutContext& context) {
    if (kind != kind_) {
        kind_ = kind;
        refresh_calendar_text(fonts, context);
    }
}

rich_text::PlainEditor DateTimeInput::make_label_layout(std::string_view text,
                                                        const rich_text::PlainEditor& label_template,
                                                        rich_text::FontContext& fonts,
                                                        rich_text::LayoutContext& context) {
    rich_text::PlainEditor label(label_template);
    label.set_text(text);
    label.mark_layout_dirty();
    label.refresh_layout(fonts, context);
    return label;
}

void DateTimeInput::relayout_label(std::size_t index, const rich_text::PlainEditor& label_template,
                                   rich_text::FontContext& fonts, rich_text::LayoutContext& context) {
    // The current text is copied into a fresh label built from the new template. at() throws for
    // an index out of range.
    labels_.at(index) =
        make_label_layout(std::string(labels_.at(index).text()), label_template, fonts, context);
}

void DateTimeInput::relayout_text(const rich_text::PlainEditor& label_template, rich_text::FontContext& fonts,
                                  rich_text::LayoutContext& context) {
    for (std::size_t i = 0; i < kLabelCount; ++i) {
        relayout_label(i, label_template, fonts, context);
    }
    refresh_calendar_text(fonts, context);
}

// Moves the clock by whole hours and, for datetime-local only, carries into the date. Hour 23 plus
// 1 gives t 24, carry 1, hour 0; hour 0 minus 1 gives carry -1, hour 23. The work is done on local
// copies, so a false result means nothing has changed, and step_clock relies on that.
bool DateTimeInput::add_hours(int delta) {
    std::int64_t t = std::int64_t{time_.hour} + delta;
    std::int64_t carry = floor_div(t, 24);
    auto hour = static_cast<std::uint8_t>(t - carry * 24);
    // Date and time inputs wrap within the day and leave the selected date alone.
    if (kind_ != DateTimeKind::DateTimeLocal) {
        time_.hour = hour;
        return true;
    }
    std::int64_t year = selected_.year;
    int month = selected_.month;
    std::int64_t day = selected_.day + carry;
    // A carry may move the date toward the years a value is written with but never out of them:
    // a date outside would not read back.
    auto stays = [&] { return carry < 0 ? year >= kFirstPickerYear : year <= kLastPickerYear; };
    // The month steps back before its length is added, because day 0 is the last day of the month
    // before. From 2024-03-01 with carry -1, day becomes 0, month 2, and day 0 + 29 = 29.
    while (day <= 0 && stays()) {
        if (--month == 0) {
            month = 12;
            --year;
        }
        day += days_in_month(static_cast<std::int32_t>(year), static_cast<std::uint8_t>(month));
    }
    // From 2023-12-31 with carry 1, day 32 exceeds 31 and becomes 1, and month 13 turns into
    // January 2024.
    while (stays() &&
           day > days_in_month(static_cast<std::int32_t>(year), static_cast<std::uint8_t>(month))) {
        day -= days_in_month(static_cast<std::int32_t>(year), static_cast<std::uint8_t>(month));
        if (++month == 13) {
            month = 1;
            ++year;
        }
    }
    // Only a real carry can be refused. With carry 0 a date typed outside the picker's years can
    // still have its minutes changed.
    if (carry != 0 && !stays()) {
        return false;
    }
    time_.hour = hour;
    selected_ = CivilDate{static_cast<std::int32_t>(year), static_cast<std::uint8_t>(month),
                          static_cast<std::uint8_t>(day)};
    // The calendar jumps back to the selected month, even for a delta of 0, if the user had
    // browsed elsewhere.
    shown_year_ = selected_.year;
    shown_month_ = selected_.month;
    return true;
}

}  // namespace vantor_dom
