/*
 * Tests the model behind date, time and local date-time inputs, from the parsing of typed text
 * through the value and labels to the layout of the popup and the actions taken on it. Free
 * functions that parse text and do calendar arithmetic are checked first, then a fixture builds
 * models with a fixed "today" and compares what they write back. Popup geometry is tested as plain
 * numbers, with no model, and hit tests run on those same rectangles. The last test goes through a
 * document, where the model has to follow the attributes of its element. Most tests are tables of
 * rows run through one loop, so a new case is usually one more row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout_support.hpp"
#include "offline_config.hpp"
#include "vantor_dom/forms/date_time_input.hpp"

namespace vantor_dom {
namespace {

using Kind = DateTimeKind;

// Each of the three fields may carry a plus sign and any number of leading zeros, but a space, a
// letter or a fourth field makes the whole text unreadable. The day is checked against the real
// length of its month, so 29 February passes for 2024 and 2000 and fails for 2023 and 1900.
TEST(DateText, ParsesAndRefuses) {
    struct Case {
        const char* text;
        // An empty optional means that the text is refused.
        std::optional<CivilDate> date;
    };
    // The year runs from 0 to 2147483647, the largest signed 32-bit number, and one more is
    // refused. A month or day of 256, one more than eight bits hold, is refused too, even behind a
    // leading zero.
    const Case cases[] = {
        {"2024-02-29", CivilDate{2024, 2, 29}},
        {"2000-02-29", CivilDate{2000, 2, 29}},
        {"+2024-01-05", CivilDate{2024, 1, 5}},
        {"2024-+01-+05", CivilDate{2024, 1, 5}},
        {"0002024-001-0031", CivilDate{2024, 1, 31}},
        {"0-01-01", CivilDate{0, 1, 1}},
        {"2147483647-12-31", CivilDate{2147483647, 12, 31}},
        {"2024-1-1", CivilDate{2024, 1, 1}},
        {"2023-02-29", std::nullopt},
        {"1900-02-29", std::nullopt},
        {"2024-04-31", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-00-10", std::nullopt},
        {"2024-01-00", std::nullopt},
        {"2024-1-1x", std::nullopt},
        {"2024-01-15-", std::nullopt},
        {"2024-01", std::nullopt},
        {"-2024-01-05", std::nullopt},  // the sign splits off an empty year
        {"+-01-05", std::nullopt},
        {"+", std::nullopt},
        {"2147483648-01-01", std::nullopt},
        {"2024-256-01", std::nullopt},
        {"2024-01-0256", std::nullopt},
        {" 2024-01-05", std::nullopt},
        {"2024-01-05 ", std::nullopt},
        {"2024--05", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        // The text goes into the failure message because each row fails on the same source line
        // and could not be told apart otherwise.
        EXPECT_EQ(parse_date_text(c.text), c.date) << c.text;
    }
}

// Hour and minute are both required, with ranges 0 to 23 and 0 to 59, and one digit is enough for
// either. A dot ends the minute, so 12:30.x reads as 12:30, while a dot in the hour or a space
// after the minute refuses the text.
TEST(TimeText, ParsesAndRefuses) {
    struct Case {
        const char* text;
        std::optional<ClockTime> time;
    };
    const Case cases[] = {
        {"07:05", ClockTime{7, 5}},
        {"07:05:59.250", ClockTime{7, 5}},
        {"7:5", ClockTime{7, 5}},
        {"+23:+59", ClockTime{23, 59}},
        {"00:00:junk", ClockTime{0, 0}},  // what follows the minute is not read
        {"12:30.x:y", ClockTime{12, 30}},
        {"24:00", std::nullopt},
        {"23:60", std::nullopt},
        {"7", std::nullopt},
        {"07:", std::nullopt},
        {":05", std::nullopt},
        {"07.30:10", std::nullopt},
        {"07:05 ", std::nullopt},
        {"-1:05", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_time_text(c.text), c.time) << c.text;
    }
}

TEST(Calendar, CivilDaysMonthLengthsAndFirstWeekdays) {
    // Day 0 is 1 January 1970 and earlier days are negative. The 2024 row can be checked by hand:
    // 1 January 2024 is day 19723, and 31 days of January plus 28 of February lead to 19782, the
    // 29th.
    EXPECT_EQ(civil_from_days(0), (CivilDate{1970, 1, 1}));
    EXPECT_EQ(civil_from_days(19782), (CivilDate{2024, 2, 29}));
    EXPECT_EQ(civil_from_days(11016), (CivilDate{2000, 2, 29}));
    EXPECT_EQ(civil_from_days(-1), (CivilDate{1969, 12, 31}));
    EXPECT_EQ(civil_from_days(2932896), (CivilDate{9999, 12, 31}));
    EXPECT_EQ(days_in_month(2024, 2), 29);
    // Century years are leap years only when 400 divides them, hence 28 days for 2100 and 29 for
    // 2000.
    EXPECT_EQ(days_in_month(2100, 2), 28);
    EXPECT_EQ(days_in_month(2000, 2), 29);
    EXPECT_EQ(days_in_month(2023, 11), 30);
    EXPECT_EQ(days_in_month(2023, 12), 31);
    struct First {
        std::int32_t year;
        std::uint8_t month;
        int weekday;
    };
    // Weekdays count from Sunday as 0 to Saturday as 6. The same number is the count of blank
    // cells before the first of the month in the calendar grid.
    const First firsts[] = {{2024, 3, 5}, {2015, 2, 0}, {2024, 1, 1},
                            {2000, 1, 6}, {1970, 1, 4}, {2026, 12, 2}};
    for (const First& f : firsts) {
        // The month is an eight-bit integer, which a stream would print as a character, so it is
        // widened to int for the message.
        EXPECT_EQ(weekday_of_first(f.year, f.month), f.weekday) << f.year << "-" << int{f.month};
    }
}

// Shared ground for the model tests. System fonts are switched off so that label layout does not
// depend on the machine, and the current day is a constant handed to the model, so no result
// depends on the clock.
struct ModelFixture : ::testing::Test {
    rich_text::FontContext fonts{rich_text::FontCollection({.system_fonts = false})};
    rich_text::LayoutContext context;
    rich_text::PlainEditor label_template{16};
    // Where a blank value and a time without a date fall back to, which is why "July 2026" turns
    // up as a title in tests whose text names no date.
    static constexpr CivilDate kToday{2026, 7, 14};

    DateTimeInput make(Kind kind, std::string_view text) {
        return DateTimeInput(kind, text, label_template, fonts, context, kToday);
    }
    // Collects the 42 day labels as owned strings, so cells read before a change of the model stay
    // as they were when the test compares them afterwards.
    static std::vector<std::string> day_cells(const DateTimeInput& m) {
        std::vector<std::string> cells;
        for (std::size_t i = 0; i < DateTimeInput::kDayCellCount; ++i) {
            cells.emplace_back(m.label(DateTimeInput::kFirstDayCell + i).text());
        }
        return cells;
    }
};

// Reading is more lenient than writing: a value comes back with the year padded to four digits,
// the other fields to two, and seconds dropped. So "24-01-05" is the year 24 and is written
// "0024-01-05", not taken for 2024.
TEST_F(ModelFixture, ValueStringsByKind) {
    struct Case {
        Kind kind;
        const char* text;
        const char* value;  // what the model writes back
    };
    // A local date-time needs a capital T with a readable date before it and a readable time after
    // it. If either half fails, the model starts without a value.
    const Case cases[] = {
        {Kind::Date, "2024-02-29", "2024-02-29"},
        {Kind::Date, "+2024-1-5", "2024-01-05"},
        {Kind::Date, "24-01-05", "0024-01-05"},
        {Kind::Date, "2023-02-29", ""},
        {Kind::Time, "07:05:59.250", "07:05"},
        {Kind::Time, "24:00", ""},
        {Kind::Time, "7", ""},
        {Kind::DateTimeLocal, "2024-03-10T09:30", "2024-03-10T09:30"},
        {Kind::DateTimeLocal, "2024-03-10T9:30:15.5", "2024-03-10T09:30"},
        {Kind::DateTimeLocal, "2024-03-10 09:30", ""},
        {Kind::DateTimeLocal, "2024-03-10t09:30", ""},
        {Kind::DateTimeLocal, "2024-03-10T", ""},
        {Kind::DateTimeLocal, "2024-03-10", ""},
        {Kind::Date, "", ""},
        {Kind::Time, "", ""},
        {Kind::DateTimeLocal, "", ""},
    };
    for (const Case& c : cases) {
        DateTimeInput m = make(c.kind, c.text);
        EXPECT_EQ(m.value_string(), c.value) << c.text;
        // The first character of an empty C string is its terminator, so this expects a value
        // exactly in the rows whose written text is not empty.
        EXPECT_EQ(m.has_value(), *c.value != '\0') << c.text;
    }
}

TEST_F(ModelFixture, TimeTakesTodaysDateAndDateMidnight) {
    DateTimeInput time = make(Kind::Time, "18:45");
    EXPECT_EQ(time.selected_date(), kToday);
    EXPECT_EQ(time.time(), (ClockTime{18, 45}));
    // A date input holds a clock time as well, though its value string does not show it. Midnight
    // plus 13 hours gives 13:00, and reading a new date must put it back to midnight.
    DateTimeInput date = make(Kind::Date, "2020-05-06");
    date.add_hours(13);
    EXPECT_EQ(date.time(), (ClockTime{13, 0}));
    date.set_value_text("2021-01-02", fonts, context, kToday);
    EXPECT_EQ(date.time(), (ClockTime{0, 0}));
}

// Text made up of white space, Unicode spaces included, removes the value, while text that fails
// to parse leaves the earlier value and the shown month alone.
TEST_F(ModelFixture, BlankTextClearsAndUnreadableTextKeeps) {
    DateTimeInput m = make(Kind::Date, "2024-03-10");
    m.set_value_text("2024-02-30", fonts, context, kToday);
    EXPECT_EQ(m.value_string(), "2024-03-10");
    EXPECT_EQ(m.shown_month(), 3);
    m.set_value_text("\xff", fonts, context, kToday);  // not UTF-8, so not blank
    EXPECT_EQ(m.value_string(), "2024-03-10");
    // Tab, line feed, no-break space, ideographic space.
    m.set_value_text(" \t\n\xc2\xa0\xe3\x80\x80", fonts, context, kToday);
    // Clearing also moves the selection and the shown month to the day passed in, so the calendar
    // has a month to show while there is no value.
    EXPECT_FALSE(m.has_value());
    EXPECT_EQ(m.value_string(), "");
    EXPECT_EQ(m.selected_date(), kToday);
    EXPECT_EQ(m.shown_year(), kToday.year);
    EXPECT_EQ(m.shown_month(), kToday.month);
    EXPECT_EQ(m.label(DateTimeInput::kTitle).text(), "July 2026");
}

TEST_F(ModelFixture, LabelsAtCreationAndCalendarCells) {
    DateTimeInput m = make(Kind::Date, "2024-03-10");
    const char* fixed[][2] = {{"<", ">"}};
    EXPECT_EQ(m.label(DateTimeInput::kPreviousMonth).text(), fixed[0][0]);
    EXPECT_EQ(m.label(DateTimeInput::kNextMonth).text(), fixed[0][1]);
    std::string initials;
    for (std::size_t i = 0; i < 7; ++i) {
        initials += m.label(DateTimeInput::kFirstWeekday + i).text();
    }
    // The header runs from Sunday to Saturday, the same order as the weekday numbers that place
    // the days in the grid.
    EXPECT_EQ(initials, "SMTWTFS");
    EXPECT_EQ(m.label(DateTimeInput::kHourMinus).text(), "-");
    EXPECT_EQ(m.label(DateTimeInput::kHourPlus).text(), "+");
    EXPECT_EQ(m.label(DateTimeInput::kMinuteMinus).text(), "-");
    EXPECT_EQ(m.label(DateTimeInput::kMinutePlus).text(), "+");
    EXPECT_EQ(m.label(DateTimeInput::kDone).text(), "Done");
    EXPECT_EQ(m.label(DateTimeInput::kTitle).text(), "March 2024");

    // 1 March 2024 is a Friday.
    std::vector<std::string> march = day_cells(m);
    // Friday is weekday 5, so cells 0 to 4 are blank and day d lies in cell d + 4: the 1st in cell
    // 5, the 31st in cell 35.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(march[i], "") << i;
    }
    EXPECT_EQ(march[5], "1");
    EXPECT_EQ(march[35], "31");
    for (int i = 36; i < 42; ++i) {
        EXPECT_EQ(march[i], "") << i;
    }

    // February 2015 starts on a Sunday and fills four rows exactly.
    m.set_value_text("2015-02-10", fonts, context, kToday);
    EXPECT_EQ(m.label(DateTimeInput::kTitle).text(), "February 2015");
    std::vector<std::string> february = day_cells(m);
    // With the first on a Sunday there is no offset, so day i + 1 lies in cell i. The remaining
    // two rows have to be emptied, since cells 28 to 35 held days of March before.
    for (int i = 0; i < 28; ++i) {
        EXPECT_EQ(february[i], std::to_string(i + 1));
    }
    for (int i = 28; i < 42; ++i) {
        EXPECT_EQ(february[i], "") << i;
    }
    // Setting the text must lay out the labels it rewrites before it returns, so no label may
    // still be marked dirty here.
    for (std::size_t i = 0; i < DateTimeInput::kLabelCount; ++i) {
        EXPECT_FALSE(m.label(i).is_layout_dirty()) << i;
    }
}

// Only a local date-time lets hours run over into other days, with the shown month following the
// date. A time wraps within the day: 00:10 less 25 hours is 1490 minutes before midnight, which
// comes round to 23:10. A date input keeps its date whatever is added.
TEST_F(ModelFixture, AddingHoursCarriesOnlyForDateTimeLocal) {
    struct Case {
        Kind kind;
        const char* start;
        // In hours, so 24 * 60 is sixty days. From 31 January 2024 that is 29 days to the end of
        // the leap February and 31 more to 31 March.
        int delta;
        const char* value;
        std::int32_t shown_year;
        std::uint8_t shown_month;
    };
    const Case cases[] = {
        {Kind::DateTimeLocal, "2024-12-31T23:00", 1, "2025-01-01T00:00", 2025, 1},
        {Kind::DateTimeLocal, "2024-03-01T00:00", -1, "2024-02-29T23:00", 2024, 2},
        {Kind::DateTimeLocal, "2023-03-01T00:30", -1, "2023-02-28T23:30", 2023, 2},
        {Kind::DateTimeLocal, "2024-01-01T00:00", -1, "2023-12-31T23:00", 2023, 12},
        {Kind::DateTimeLocal, "2024-01-31T12:00", 24 * 60, "2024-03-31T12:00", 2024, 3},
        {Kind::DateTimeLocal, "2024-03-31T12:00", -24 * 60, "2024-01-31T12:00", 2024, 1},
        {Kind::DateTimeLocal, "2024-05-05T05:05", 0, "2024-05-05T05:05", 2024, 5},
        {Kind::Time, "23:00", 1, "00:00", kToday.year, kToday.month},
        {Kind::Time, "00:10", -25, "23:10", kToday.year, kToday.month},
        {Kind::Date, "2024-12-31", 30, "2024-12-31", 2024, 12},
    };
    for (const Case& c : cases) {
        DateTimeInput m = make(c.kind, c.start);
        m.add_hours(c.delta);
        EXPECT_EQ(m.value_string(), c.value) << c.start << " " << c.delta;
        EXPECT_EQ(m.shown_year(), c.shown_year) << c.start;
        EXPECT_EQ(m.shown_month(), c.shown_month) << c.start;
    }
    // The date of a time input is not in its value string, so it is checked apart: passing
    // midnight must not move it to tomorrow.
    DateTimeInput time = make(Kind::Time, "23:00");
    time.add_hours(1);
    EXPECT_EQ(time.selected_date(), kToday);
}

// Adding the hour would need the year 2147483648, which a signed 32-bit year cannot hold, so the
// whole step is dropped and the clock stays at 23:00 too. Going back to 22:00 afterwards shows
// that nothing was half applied. The limit of year 9999 belongs to the picker's steps and does not
// bind this call.
TEST_F(ModelFixture, HoursPastTheLastYearLeaveTheValue) {
    DateTimeInput m = make(Kind::DateTimeLocal, "2147483647-12-31T23:00");
    m.add_hours(1);
    EXPECT_EQ(m.value_string(), "2147483647-12-31T23:00");
    m.add_hours(-1);
    EXPECT_EQ(m.value_string(), "2147483647-12-31T22:00");
}

TEST_F(ModelFixture, KindChangeRewritesAndRelayoutKeepsTexts) {
    DateTimeInput m = make(Kind::DateTimeLocal, "2024-03-10T09:30");
    EXPECT_EQ(m.label(DateTimeInput::kHourText).text(), "09");
    EXPECT_EQ(m.label(DateTimeInput::kMinuteText).text(), "30");
    // Changing the kind keeps the selected date and writes the value in the form of the new kind,
    // here without the time.
    m.set_kind(Kind::Date, fonts, context);
    EXPECT_EQ(m.value_string(), "2024-03-10");
    // A template at twice the scale stands for a change of style. Every label has to take its
    // scale and be laid out again, with the text it already had.
    rich_text::PlainEditor bigger{16};
    bigger.set_scale(2.0f);
    m.relayout_text(bigger, fonts, context);
    EXPECT_EQ(m.label(DateTimeInput::kTitle).text(), "March 2024");
    EXPECT_EQ(m.label(DateTimeInput::kDone).text(), "Done");
    EXPECT_EQ(m.label(DateTimeInput::kFirstDayCell + 5).text(), "1");
    for (std::size_t i = 0; i < DateTimeInput::kLabelCount; ++i) {
        EXPECT_EQ(m.label(i).scale(), 2.0f) << i;
        EXPECT_FALSE(m.label(i).is_layout_dirty()) << i;
    }
}

// The popup begins 6 pixels below the input, and its width follows the input's but is held between
// 320 and 360: an input 200 wide gets 320, one of 340 keeps 340 and one of 500 gets 360.
TEST(PickerGeometry, WidthsRowsAndCellsByKind) {
    using R = PickerRect;
    // An input at (10, 20), 30 high: the popup's top is 56.
    const PickerGeometry narrow = DateTimeInput::picker_geometry(10, 20, 200, 30, Kind::Date);
    EXPECT_EQ(narrow.popup, (R{10, 56, 330, 350}));
    EXPECT_EQ(DateTimeInput::picker_geometry(10, 20, 500, 30, Kind::Date).popup, (R{10, 56, 370, 350}));
    EXPECT_EQ(DateTimeInput::picker_geometry(10, 20, 340, 30, Kind::Date).popup.right, 350);
    EXPECT_EQ(narrow.previous_month.rect, (R{24, 66, 56, 98}));
    EXPECT_EQ(narrow.next_month.rect, (R{284, 66, 316, 98}));
    EXPECT_EQ(narrow.month_title, (R{68, 66, 272, 98}));
    EXPECT_EQ(narrow.weekday_headers[0], (R{24, 106, 64, 124}));
    // Cells 40 wide at a pitch of 42; the seventh column ends 14 pixels inside the popup.
    EXPECT_EQ(narrow.day_cells[0], (R{24, 128, 64, 154}));
    // The 320 pixels of width less 14 on either side and six gaps of 2 leave 280, or 40 for each
    // of the seven columns. The last begins at 24 + 6 * 42 = 276.
    EXPECT_EQ(narrow.day_cells[6], (R{276, 128, 316, 154}));
    // Cell 41 is column 6 of row 5. Rows are 26 high at a pitch of 28, so its top is 128 + 5 * 28
    // = 268.
    EXPECT_EQ(narrow.day_cells[41], (R{276, 268, 316, 294}));
    // Done starts 12 pixels below the last row of cells, and the popup ends 14 pixels below the
    // button.
    EXPECT_EQ(narrow.done, (R{246, 306, 316, 336}));
    EXPECT_FALSE(narrow.hour_minus.present || narrow.minute_plus.present);

    struct Case {
        Kind kind;
        float time_row, done_top, popup_bottom;
        bool calendar;
    };
    // The time row takes 44 pixels and pushes Done down by as much. With a calendar it starts at
    // 306, where a date picker has Done, and without one it sits near the top of the popup.
    for (const Case& c :
         {Case{Kind::Time, 104, 148, 192, false}, Case{Kind::DateTimeLocal, 306, 350, 394, true}}) {
        const PickerGeometry g = DateTimeInput::picker_geometry(10, 20, 200, 30, c.kind);
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(g.popup.bottom, c.popup_bottom);
        EXPECT_EQ(g.done, (R{246, c.done_top, 316, c.done_top + 30}));
        // The centre is at 170.
        const PickerControl* row[] = {&g.hour_minus,   &g.hour_text,   &g.hour_plus,
                                      &g.minute_minus, &g.minute_text, &g.minute_plus};
        // The hour and minute groups mirror each other about the centre, each ending 8 pixels from
        // it: the hour group runs from 50 to 162 and the minute group from 178 to 290.
        const float lefts[] = {50, 90, 130, 178, 218, 258};
        for (int i = 0; i < 6; ++i) {
            EXPECT_TRUE(row[i]->present);
            EXPECT_EQ(row[i]->rect, (R{lefts[i], c.time_row, lefts[i] + 32, c.time_row + 32})) << i;
        }
        EXPECT_EQ(g.previous_month.present, c.calendar);
        // Cells and headers are bare rectangles with no flag for being present, so a picker
        // without a calendar leaves them at zero.
        EXPECT_EQ(g.day_cells[20] == R{}, !c.calendar);
        EXPECT_EQ(g.weekday_headers[3] == R{}, !c.calendar);
    }
}

// All four edges of a target count as inside, and the gaps between targets give no action. The
// geometry passed in decides what can be hit, so one point can mean different things by kind: (60,
// 320) is the hour's minus button only where there is a time row.
TEST(PickerGeometry, HitTests) {
    const PickerGeometry date = DateTimeInput::picker_geometry(10, 20, 200, 30, Kind::Date);
    const PickerGeometry both = DateTimeInput::picker_geometry(10, 20, 200, 30, Kind::DateTimeLocal);
    const PickerGeometry time = DateTimeInput::picker_geometry(10, 20, 200, 30, Kind::Time);
    using A = PickerAction;
    struct Case {
        const PickerGeometry* g;
        float x, y;
        // The number is the cell for a chosen day and 0 for the other actions. A default hit means
        // that nothing was struck.
        PickerHit hit;
    };
    const Case cases[] = {
        {&date, 24, 66, {A::PreviousMonth, 0}},  // the arrow's corner: edges count
        {&date, 316, 98, {A::NextMonth, 0}},
        {&date, 57, 80, {}},   // between the arrow and the title
        {&date, 170, 80, {}},  // the title is no target
        {&date, 40, 115, {}},  // nor a weekday header
        {&date, 44, 140, {A::SelectDay, 0}},
        {&date, 65, 140, {}},  // the gap between two cells
        {&date, 66, 154, {A::SelectDay, 1}},
        {&date, 64, 155, {}},  // the gap between two rows
        {&date, 316, 294, {A::SelectDay, 41}},
        {&date, 100, 320, {}},  // no time row in a date picker
        {&date, 300, 320, {A::Close, 0}},
        {&both, 60, 320, {A::HourMinus, 0}},
        {&both, 100, 320, {}},  // the hour text
        {&both, 140, 320, {A::HourPlus, 0}},
        {&both, 178, 306, {A::MinuteMinus, 0}},
        {&both, 290, 338, {A::MinutePlus, 0}},
        {&both, 300, 360, {A::Close, 0}},
        {&time, 60, 110, {A::HourMinus, 0}},
        {&time, 44, 140, {}},  // where a date picker has its first cell
        {&time, 300, 150, {A::Close, 0}},
        {&time, 0, 0, {A::SelectDay, 0}},  // the time picker's empty cells sit at the origin
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rect_contains_point(*c.g, c.x, c.y), c.hit) << c.x << "," << c.y;
    }
}

// An action returns the new value string when it sets the value, and nothing when it only turns
// the month, closes the popup or meets a cell outside the month. A stepper on a date input still
// returns the value, though the date has not changed.
TEST_F(ModelFixture, PickerActions) {
    using A = PickerAction;
    struct Case {
        Kind kind;
        const char* start;
        // Applied in order to one model, each with the same cell number. In the May 2026 row the
        // month turns first, and since May starts on a Friday, cell 5 is the 1st; the time 08:30
        // is kept.
        std::vector<A> actions;
        std::size_t cell;
        std::optional<std::string> value;  // of the last action
        const char* title;
    };
    // The last row starts without a value on 14 July. Turning the month shows August, the stepper
    // takes 14 August at midnight, and one hour back is 23:00 on the 13th.
    const Case cases[] = {
        {Kind::Date, "2024-01-15", {A::PreviousMonth}, 0, std::nullopt, "December 2023"},
        {Kind::Date, "2024-12-15", {A::NextMonth}, 0, std::nullopt, "January 2025"},
        // April 2026 starts on a Wednesday and has 30 days.
        {Kind::Date, "2026-04-15", {A::SelectDay}, 0, std::nullopt, "April 2026"},
        {Kind::Date, "2026-04-15", {A::SelectDay}, 3, "2026-04-01", "April 2026"},
        {Kind::Date, "2026-04-15", {A::SelectDay}, 32, "2026-04-30", "April 2026"},
        {Kind::Date, "2026-04-15", {A::SelectDay}, 33, std::nullopt, "April 2026"},
        {Kind::DateTimeLocal,
         "2026-04-15T08:30",
         {A::NextMonth, A::SelectDay},
         5,
         "2026-05-01T08:30",
         "May 2026"},
        {Kind::Time, "00:00", {A::MinuteMinus}, 0, "23:59", "July 2026"},
        {Kind::Time, "10:59", {A::MinutePlus}, 0, "11:00", "July 2026"},
        {Kind::Time, "23:30", {A::HourPlus}, 0, "00:30", "July 2026"},
        {Kind::DateTimeLocal, "2024-12-31T23:59", {A::MinutePlus}, 0, "2025-01-01T00:00", "January 2025"},
        {Kind::DateTimeLocal, "2024-03-01T00:00", {A::MinuteMinus}, 0, "2024-02-29T23:59", "February 2024"},
        {Kind::Date, "2024-05-05", {A::HourMinus}, 0, "2024-05-05", "May 2024"},
        {Kind::Date, "2024-05-05", {A::Close}, 0, std::nullopt, "May 2024"},
        // Without a value the steppers first take the shown month, the day kept where it fits.
        {Kind::Time, "", {A::HourMinus}, 0, "23:00", "July 2026"},
        {Kind::DateTimeLocal, "", {A::NextMonth, A::HourMinus}, 0, "2026-08-13T23:00", "August 2026"},
    };
    for (const Case& c : cases) {
        DateTimeInput m = make(c.kind, c.start);
        // Opened by hand, because the loop then checks that Close is the one action here that
        // shuts the popup.
        m.picker_open = true;
        std::optional<std::string> value;
        for (A action : c.actions) {
            value = m.apply_picker_action(action, c.cell, fonts, context);
        }
        SCOPED_TRACE(std::string(c.start) + " cell " + std::to_string(c.cell));
        EXPECT_EQ(value, c.value);
        // A returned string has to agree with what the model now holds, so a caller may use
        // either.
        if (value) {
            EXPECT_EQ(m.value_string(), *value);
        }
        EXPECT_EQ(m.label(DateTimeInput::kTitle).text(), c.title);
        EXPECT_EQ(m.picker_open, c.actions.back() != A::Close);
    }
    // The day kept from before is held to the month's length: 31 May, then June.
    DateTimeInput m(Kind::DateTimeLocal, "", label_template, fonts, context, CivilDate{2026, 5, 31});
    m.apply_picker_action(A::NextMonth, 0, fonts, context);
    // June has 30 days, so day 31 becomes 30, and an hour before midnight on 30 June is 23:00 on
    // the 29th.
    EXPECT_EQ(m.apply_picker_action(A::HourMinus, 0, fonts, context), "2026-06-29T23:00");
    EXPECT_EQ(m.label(DateTimeInput::kHourText).text(), "23");
    // A time input wraps within its day, so the date held to 30 June can be read directly, without
    // the carry seen above.
    DateTimeInput t(Kind::Time, "", label_template, fonts, context, CivilDate{2026, 5, 31});
    t.apply_picker_action(A::NextMonth, 0, fonts, context);
    t.apply_picker_action(A::HourMinus, 0, fonts, context);
    EXPECT_EQ(t.selected_date(), (CivilDate{2026, 6, 30}));
}

// The picker's steps keep to years 1-9999, the years a value is written with; from a year typed
// outside them they step back toward them but no further out.
TEST_F(ModelFixture, PickerStepsStayWithinTheWrittenYears) {
    using A = PickerAction;
    struct Case {
        Kind kind;
        const char* start;
        A action;
        // Empty both for a refused step and for a month arrow, which returns no value in either
        // case. For the arrows it is the title that shows whether the step was taken.
        std::optional<std::string> value;
        const char* title;
    };
    const Case cases[] = {
        {Kind::Date, "0000-01-01", A::PreviousMonth, std::nullopt, "January 0"},
        {Kind::Date, "0000-05-01", A::PreviousMonth, std::nullopt, "May 0"},
        {Kind::Date, "0000-12-01", A::NextMonth, std::nullopt, "January 1"},
        {Kind::Date, "0001-01-20", A::PreviousMonth, std::nullopt, "January 1"},
        {Kind::Date, "0001-02-20", A::PreviousMonth, std::nullopt, "January 1"},
        {Kind::Date, "9999-12-01", A::NextMonth, std::nullopt, "December 9999"},
        {Kind::Date, "10000-01-01", A::NextMonth, std::nullopt, "January 10000"},
        {Kind::Date, "10000-01-01", A::PreviousMonth, std::nullopt, "December 9999"},
        {Kind::DateTimeLocal, "0001-01-01T00:00", A::HourMinus, std::nullopt, "January 1"},
        {Kind::DateTimeLocal, "0001-01-01T00:00", A::MinuteMinus, std::nullopt, "January 1"},
        {Kind::DateTimeLocal, "0001-01-01T00:30", A::MinuteMinus, "0001-01-01T00:29", "January 1"},
        {Kind::DateTimeLocal, "0000-06-01T00:00", A::HourMinus, std::nullopt, "June 0"},
        {Kind::DateTimeLocal, "0000-12-31T23:00", A::HourPlus, "0001-01-01T00:00", "January 1"},
        {Kind::DateTimeLocal, "9999-12-31T23:59", A::MinutePlus, std::nullopt, "December 9999"},
        {Kind::DateTimeLocal, "9999-12-31T23:00", A::HourPlus, std::nullopt, "December 9999"},
        {Kind::DateTimeLocal, "9999-12-31T22:00", A::HourPlus, "9999-12-31T23:00", "December 9999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        DateTimeInput m = make(c.kind, c.start);
        const std::string before = m.value_string();
        EXPECT_EQ(m.apply_picker_action(c.action, 0, fonts, context), c.value);
        // A refused step must leave the value as it was, so the string from before is expected
        // wherever no new one is given.
        EXPECT_EQ(m.value_string(), c.value.value_or(before));
        EXPECT_EQ(m.label(DateTimeInput::kTitle).text(), c.title);
        // Whatever day is then chosen reads back.
        for (std::size_t cell = 0; cell < DateTimeInput::kDayCellCount; ++cell) {
            // Cells outside the month return nothing and are passed over. Choosing a day leaves
            // the shown month in place, so the loop covers each day of that one month.
            if (auto chosen = m.apply_picker_action(A::SelectDay, cell, fonts, context)) {
                // For a date there is no T to find, and the substring up to "not found" is the
                // whole string.
                const std::string date = chosen->substr(0, chosen->find('T'));
                EXPECT_TRUE(parse_date_text(date)) << *chosen;
            }
        }
    }
}

TEST_F(ModelFixture, DayInCell) {
    DateTimeInput m = make(Kind::Date, "2026-04-15");  // starts on a Wednesday
    // The number is the cell less the weekday of the first, plus one, and it runs on past both
    // ends of the month: 0 - 3 + 1 = -2 here, and 31 in cell 33 although April has 30 days. The
    // flag must therefore be checked before the number is used as a day.
    EXPECT_EQ(m.day_in_cell(0), (DayInCell{false, -2}));
    EXPECT_EQ(m.day_in_cell(3), (DayInCell{true, 1}));
    EXPECT_EQ(m.day_in_cell(32), (DayInCell{true, 30}));
    EXPECT_EQ(m.day_in_cell(33), (DayInCell{false, 31}));
    for (std::size_t i = 0; i < DateTimeInput::kDayCellCount; ++i) {
        const DayInCell d = m.day_in_cell(i);
        // The labels and this lookup place the days separately for a reader of the model, so they
        // are compared in all 42 cells, with blank text wherever the day lies outside the month.
        EXPECT_EQ(m.label(DateTimeInput::kFirstDayCell + i).text(), d.in_month ? std::to_string(d.day) : "");
    }
    // The top month a year number holds shows no month after it.
    DateTimeInput last = make(Kind::Date, "2147483647-12-01");
    // The next month would need a year beyond the 32-bit range, so the arrow leaves December
    // shown.
    last.apply_picker_action(PickerAction::NextMonth, 0, fonts, context);
    EXPECT_EQ(last.shown_month(), 12);
    EXPECT_EQ(last.shown_year(), 2147483647);
}

// The comparison is case-sensitive and on the whole word. Other input types, "month" and "week"
// among them, give no kind.
TEST(DateTimeKindOf, ComparesExactly) {
    EXPECT_EQ(date_time_kind_of("date"), Kind::Date);
    EXPECT_EQ(date_time_kind_of("time"), Kind::Time);
    EXPECT_EQ(date_time_kind_of("datetime-local"), Kind::DateTimeLocal);
    for (const char* other : {"Date", "datetime", "month", "week", "text", ""}) {
        EXPECT_EQ(date_time_kind_of(other), std::nullopt) << other;
    }
}

// Box construction gives a date input its model and follows its type and value attributes.
TEST(DateTimeInputElement, FollowsTypeAndValue) {
    using testing::el;
    testing::LayoutDoc d("", {el("input", {{"id", "when"}, {"type", "date"}, {"value", "2024-02-29"}})});
    d.resolve();
    NodeId id = d.find("when");
    // Looks the data up afresh at each use, so that no reference is held across an attribute
    // change or a resolve, either of which may replace it.
    auto data = [&]() -> TextInputData& {
        return *std::get<TextInputSpecificData>(d.doc.node(id).expect_element_data().special_data).data;
    };
    // An assertion that stops the test, since the lines below dereference the optional.
    ASSERT_TRUE(data().date_time.has_value());
    EXPECT_EQ(data().date_time->kind(), Kind::Date);
    EXPECT_EQ(data().date_time->value_string(), "2024-02-29");
    EXPECT_EQ(data().date_time->label(DateTimeInput::kTitle).text(), "February 2024");

    // A new value attribute reaches the model at once, with no resolve in between, unlike the
    // changes of type below, which are resolved before they are checked.
    d.doc.mutate().set_attribute(id, QualName::plain("value"), "2025-11-03");
    EXPECT_EQ(data().date_time->value_string(), "2025-11-03");

    d.doc.mutate().set_attribute(id, QualName::plain("type"), "datetime-local");
    d.resolve();
    ASSERT_TRUE(data().date_time.has_value());
    EXPECT_EQ(data().date_time->kind(), Kind::DateTimeLocal);
    // The date alone does not read as a local date-time, and text that does not read keeps the value.
    EXPECT_EQ(data().date_time->value_string(), "2025-11-03T00:00");

    // A type that has no date or time kind must take the model away from the input again.
    d.doc.mutate().set_attribute(id, QualName::plain("type"), "text");
    d.resolve();
    EXPECT_FALSE(data().date_time.has_value());
}

}  // namespace
}  // namespace vantor_dom
