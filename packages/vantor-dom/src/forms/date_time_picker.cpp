// The date and time popup: where its controls sit, which one a point falls on, and what each does
// to the model. The geometry is a pure function of the input's box, recomputed for every paint and
// press rather than stored.
#include <algorithm>

#include "vantor_dom/forms/date_time_input.hpp"
#include "vantor_dom/forms/date_time_picker.hpp"

namespace vantor_dom {

// Places the popup 6 below the input and flush with its left edge, with a width kept between 320
// and 360 whatever the input's own width. The kind decides which controls are present and how far
// down the time row and the Done button sit.
PickerGeometry DateTimeInput::picker_geometry(float x, float y, float width, float height,
                                              DateTimeKind kind) {
    const float w = std::clamp(width, 320.0f, 360.0f);
    const float l = x;
    const float r = x + w;
    const float c = x + w / 2;
    const float t = y + height + 6;
    // The 40 covers a margin of 14 on both sides and six gaps of 2 between seven columns. At width
    // 320 a cell is 40 wide, the pitch is 42, and the last column ends at 14 + 252 + 40 = 306,
    // which is 14 short of the right edge.
    const float cell = (w - 40) / 7;
    const float pitch = cell + 2;
    const bool calendar = kind != DateTimeKind::Time;
    const bool clock = kind != DateTimeKind::Date;

    PickerGeometry g;
    g.previous_month = {calendar, {l + 14, t + 10, l + 46, t + 42}};
    g.next_month = {calendar, {r - 46, t + 10, r - 14, t + 42}};
    float time_row = 0;
    // These are the values for a plain date popup. The sixth row of days ends at 72 + 140 + 26 =
    // 238, so Done starts 12 below it. In all three layouts the popup ends 14 below Done's height
    // of 30, so the two numbers must change together.
    float done_top = t + 250;
    float popup_height = 294;
    if (kind == DateTimeKind::Time) {
        time_row = t + 48;
        done_top = t + 92;
        popup_height = 136;
    } else if (kind == DateTimeKind::DateTimeLocal) {
        time_row = t + 250;
        done_top = t + 294;
        popup_height = 338;
    }
    // Offsets are measured from the popup's centre line, with hours on the left and minutes on the
    // right. The outermost offsets of 120 fit within half of the minimum width, 160. For a date
    // popup the row position stays 0, and the controls are marked as not present.
    auto time_control = [&](float from, float to) {
        return PickerControl{clock, {c + from, time_row, c + to, time_row + 32}};
    };
    g.hour_minus = time_control(-120, -88);
    g.hour_text = time_control(-80, -48);
    g.hour_plus = time_control(-40, -8);
    g.minute_minus = time_control(8, 40);
    g.minute_text = time_control(48, 80);
    g.minute_plus = time_control(88, 120);
    g.popup = {l, t, r, t + popup_height};
    g.month_title = {l + 58, t + 10, r - 58, t + 42};
    if (calendar) {
        for (std::size_t k = 0; k < 7; ++k) {
            const float left = l + 14 + static_cast<float>(k) * pitch;
            g.weekday_headers[k] = {left, t + 50, left + cell, t + 68};
            for (std::size_t row = 0; row < 6; ++row) {
                const float top = t + 72 + 28 * static_cast<float>(row);
                // Cells are numbered row by row, the numbering day_in_cell and
                // refresh_calendar_text also use, so the index from a hit can be passed on
                // unchanged.
                g.day_cells[row * 7 + k] = {left, top, left + cell, top + 26};
            }
        }
    }
    g.done = {r - 84, done_top, r - 14, done_top + 30};
    return g;
}

// Maps a point to an action using the same geometry the popup is laid out with. The title, the
// weekday headers and the hour and minute texts are not tested, so a point on them gives the
// default hit. A blank day cell still yields SelectDay; whether it holds a day is settled later in
// apply_picker_action.
PickerHit rect_contains_point(const PickerGeometry& g, float x, float y) {
    auto on = [&](const PickerControl& control) { return control.present && control.rect.contains(x, y); };
    if (on(g.previous_month)) {
        return {PickerAction::PreviousMonth, 0};
    }
    if (on(g.next_month)) {
        return {PickerAction::NextMonth, 0};
    }
    // A time picker's cells are empty rectangles at the origin, tested like the calendar's.
    for (std::size_t i = 0; i < g.day_cells.size(); ++i) {
        if (g.day_cells[i].contains(x, y)) {
            return {PickerAction::SelectDay, i};
        }
    }
    if (on(g.hour_minus)) {
        return {PickerAction::HourMinus, 0};
    }
    if (on(g.hour_plus)) {
        return {PickerAction::HourPlus, 0};
    }
    if (on(g.minute_minus)) {
        return {PickerAction::MinuteMinus, 0};
    }
    if (on(g.minute_plus)) {
        return {PickerAction::MinutePlus, 0};
    }
    if (g.done.contains(x, y)) {
        return {PickerAction::Close, 0};
    }
    return {};
}

// Uses the same arithmetic as refresh_calendar_text, so a press picks the number drawn in that
// cell. When in_month is false, day may be zero, negative or past the month's end and must not be
// used as a date.
DayInCell DateTimeInput::day_in_cell(std::size_t cell) const {
    const int first = weekday_of_first(shown_year_, shown_month_);
    const int day = static_cast<int>(cell) - first + 1;
    return {static_cast<int>(cell) >= first && day <= days_in_month(shown_year_, shown_month_), day};
}

// Carries out one press on the model and returns the new value text only if the press set a value.
// Browsing months, closing the popup or pressing a blank cell returns nothing, which tells
// press_date_picker to leave the input's text alone and send no event.
std::optional<std::string> DateTimeInput::apply_picker_action(PickerAction action, std::size_t cell,
                                                              rich_text::FontContext& fonts,
                                                              rich_text::LayoutContext& context) {
    std::optional<std::string> value;
    switch (action) {
        // The calendar never steps out of the years a date value is written with, though it can step
        // back toward them from a year typed outside.
        case PickerAction::PreviousMonth:
            // Moving within a year is allowed from the first picker year on, but stepping from
            // January to December needs a later year. In January of the first year neither branch
            // applies and the calendar stays put. NextMonth mirrors this at the last year.
            if (shown_month_ > 1 && shown_year_ >= kFirstPickerYear) {
                --shown_month_;
            } else if (shown_month_ == 1 && shown_year_ > kFirstPickerYear) {
                shown_month_ = 12;
                --shown_year_;
            }
            break;
        case PickerAction::NextMonth:
            if (shown_month_ < 12 && shown_year_ <= kLastPickerYear) {
                ++shown_month_;
            } else if (shown_month_ == 12 && shown_year_ < kLastPickerYear) {
                shown_month_ = 1;
                ++shown_year_;
            }
            break;
        case PickerAction::SelectDay:
            if (DayInCell d = day_in_cell(cell); d.in_month) {
                // The date comes from the month on display, not from the earlier selection, and
                // the clock keeps its time.
                selected_ = {shown_year_, shown_month_, static_cast<std::uint8_t>(d.day)};
                has_value_ = true;
                value = value_string();
            }
            break;
        case PickerAction::HourMinus:
        case PickerAction::HourPlus:
        case PickerAction::MinuteMinus:
        case PickerAction::MinutePlus:
            // The first press on a clock button of an empty input adopts the shown month with the
            // day held in selected_, cut to the month's length. If that day is 31 and February
            // 2023 is shown, it becomes 28. This comes before the step, which may carry the date
            // further.
            if (!has_value_) {
                const std::uint8_t length = days_in_month(shown_year_, shown_month_);
                selected_ = {shown_year_, shown_month_, std::clamp<std::uint8_t>(selected_.day, 1, length)};
                has_value_ = true;
            }
            if (step_clock(action)) {
                value = value_string();
            }
            break;
        case PickerAction::Close:
            picker_open = false;
            break;
        case PickerAction::None:
            break;
    }
    // Run for every action, since set_label_text skips labels that are already right.
    refresh_calendar_text(fonts, context);
    return value;
}

// Returns false when a carry would leave the picker's years, with the clock unchanged. Only the
// four clock actions may be passed, because the default branch treats anything else as MinutePlus.
bool DateTimeInput::step_clock(PickerAction action) {
    switch (action) {
        case PickerAction::HourMinus:
            return add_hours(-1);
        case PickerAction::HourPlus:
            return add_hours(1);
        case PickerAction::MinuteMinus:
            if (time_.minute > 0) {
                --time_.minute;
                // A step of zero hours leaves the time alone but, for datetime-local, brings the
                // calendar back to the selected month.
                return add_hours(0);
            }
            // The hour moves first and the minute is only written once that has succeeded, so a
            // refused carry cannot leave a half-made change. 10:00 becomes 09:59.
            if (!add_hours(-1)) {
                return false;
            }
            time_.minute = 59;
            return true;
        default:
            // The mirror case: 10:59 moves to hour 11 first, and then the minute becomes 0.
            if (time_.minute < 59) {
                ++time_.minute;
                return add_hours(0);
            }
            if (!add_hours(1)) {
                return false;
            }
            time_.minute = 0;
            return true;
    }
}

}  // namespace vantor_dom

namespace vantor_dom {

namespace {

// The focused element's model while its popup is open.
const DateTimeInput* open_picker(const BaseDocument& document, NodeId& input) {
    // Focus is part of the test, so a popup whose input has lost focus is treated as closed even
    // if picker_open is still set. The input id is written only on success, and the returned
    // pointer refers to the model inside the node, not to a copy.
    if (!document.focus_node_id) {
        return nullptr;
    }
    const Node* node = document.nodes().get(*document.focus_node_id);
    if (!node || !node->is_element()) {
        return nullptr;
    }
    const TextInputData* data = node->text_input_data();
    if (!data || !data->date_time || !data->date_time->picker_open) {
        return nullptr;
    }
    input = node->id;
    return &*data->date_time;
}

PickerGeometry geometry_of(const Node& node, DateTimeKind kind) {
    auto [x, y] = node.absolute_position(0, 0);
    return DateTimeInput::picker_geometry(x, y, node.final_layout.size.width, node.final_layout.size.height,
                                          kind);
}

}  // namespace

std::optional<PickerGeometry> focused_picker_geometry(const BaseDocument& document) {
    NodeId input = 0;
    const DateTimeInput* model = open_picker(document, input);
    if (!model) {
        return std::nullopt;
    }
    return geometry_of(document.node(input), model->kind());
}

// Gives the focused input's id for a pointer event over its open popup, which lies outside the
// input's own box. Other kinds of event, and points beyond the popup, give nothing.
std::optional<NodeId> picker_contains_point(const BaseDocument& document, const dom_types::UiEvent& event) {
    using dom_types::UiEventKind;
    if (event.kind != UiEventKind::PointerMove && event.kind != UiEventKind::PointerDown &&
        event.kind != UiEventKind::PointerUp) {
        return std::nullopt;
    }
    const auto* pointer = std::get_if<dom_types::PointerEventData>(&event.payload);
    auto geometry = focused_picker_geometry(document);
    if (!pointer || !geometry || !geometry->popup.contains(pointer->page_x, pointer->page_y)) {
        return std::nullopt;
    }
    return document.focus_node_id;
}

// Returns true when the press landed in the popup, even on a spot with no control. A press outside
// closes the popup and returns false, as does a press with no popup open.
bool press_date_picker(BaseDocument& document, float x, float y, const EventSink& sink) {
    NodeId input = 0;
    if (!open_picker(document, input)) {
        return false;
    }
    // open_picker hands back a const model, so the data is fetched again for writing. Its checks
    // have already shown that these pointers are set.
    TextInputData& data = *document.node(input).text_input_data();
    DateTimeInput& model = *data.date_time;
    const PickerGeometry geometry = geometry_of(document.node(input), model.kind());
    if (!geometry.popup.contains(x, y)) {
        model.picker_open = false;
        document.shell_services().request_redraw();
        return false;
    }
    const PickerHit hit = rect_contains_point(geometry, x, y);
    if (hit.action != PickerAction::None) {
        std::optional<std::string> value;
        {
            // The font lock covers both the model's relayout and the new text of the input, and
            // the block ends it before the sink is called.
            auto fonts = document.font_context().lock();
            value = model.apply_picker_action(hit.action, hit.cell, *fonts, document.layout_context());
            if (value) {
                data.set_text_from_value(*fonts, document.layout_context(), *value);
            }
        }
        if (value) {
            // The input's text is already updated when the event goes out, and value is moved here
            // because nothing uses it afterwards.
            sink(dom_types::DomEvent::make(input, dom_types::DomEventData::input({std::move(*value), {}})));
        }
    }
    document.shell_services().request_redraw();
    return true;
}

// Does nothing for an input without a date model. Setting the flag is not enough to make the popup
// take presses, because open_picker also requires the input to have focus.
void open_date_picker(BaseDocument& document, TextInputData& input) {
    if (input.date_time) {
        input.date_time->picker_open = true;
        document.shell_services().request_redraw();
    }
}

}  // namespace vantor_dom
