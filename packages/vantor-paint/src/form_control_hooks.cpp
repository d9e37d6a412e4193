// The inner parts of form controls, which have no boxes of their own: the track, fill and thumb of
// a range, the box and mark of a check box, the rings of a radio button, and a text input's
// selection, caret, text (or password discs) and placeholder. Everything is drawn in the element's
// own frame, device pixels with the border box from (0, 0).
#include "form_control_hooks.hpp"

#include <algorithm>
#include <cmath>

#include "geometry/circle.hpp"
#include "geometry/rounded_rect.hpp"
#include "paint_steps.hpp"
#include "support/stop.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_paint/document_painter.hpp"
#include "vantor_paint/text_painting.hpp"

namespace vantor_paint {

namespace {

using geometry::Affine2D;
using pictorel::FillRule;
using pictorel::RgbaColor;

// Replaces the element's current colour for a disabled control, so a disabled slider's filled part
// and a ticked box or radio ignore the style's colour.
constexpr RgbaColor kDisabledControl{0.8196079f, 0.8196079f, 0.8196079f, 1.0f};
constexpr RgbaColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr RgbaColor kTrackEnabled{1.0f, 1.0f, 1.0f, 0.2745098f};
constexpr RgbaColor kTrackDisabled{0.8235295f, 0.8235295f, 0.8235295f, 0.47058827f};
constexpr RgbaColor kThumbDisabled{0.9215687f, 0.9215687f, 0.9215687f, 1.0f};
constexpr RgbaColor kRadioRing{0.5019608f, 0.5019608f, 0.5019608f, 1.0f};

// Sorts each pair of coordinates, so corners given in either order yield a width and height that
// are not negative: x from 10 to 4 becomes 4 to 10.
geometry::Rect normalized(double x0, double y0, double x1, double y1) {
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

void fill_circle(pictorel::ScenePainter& scene, const Affine2D& transform, RgbaColor color,
                 geometry::Point center, double radius) {
    scene.fill(FillRule::NonZero, transform, color, std::nullopt, geometry::Circle{center, radius});
}

// The first glyph run of the layout, lines in order, gives the discs their size and place.
std::optional<PasswordMetrics> password_metrics(const rich_text::TextLayout& layout) {
    for (const rich_text::Line& line : layout.lines()) {
        for (const rich_text::LineItem& item : line.items) {
            if (const auto* run = std::get_if<rich_text::GlyphRun>(&item)) {
                // One disc advances by 0.55 of the font size whatever the real glyph widths are: a
                // font size of 20 gives a spacing of 11.
                return PasswordMetrics{run->font_size, run->offset, run->baseline, 0.55f * run->font_size};
            }
        }
    }
    // With no glyph run in the layout there is nothing to measure by, and the selection and caret
    // keep the editor's own geometry.
    return std::nullopt;
}

// UTF-8 bytes after the first of a character have 10 as their top two bits. In "é", stored as C3
// A9, C3 masks to C0 and starts the character, while A9 masks to 80 and continues it.
bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Unicode scalar values in valid UTF-8: the bytes that start one.
std::size_t count_characters(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation_byte(c); }));
}

bool is_focused(const vantor_dom::Node& node) {
    return (node.element_state & vantor_dom::element_state::kFocus) != 0;
}

// Has to run before the text is drawn, so that the glyphs or discs land on top of the selection.
// The transform is the one the text itself gets, as the rectangles are in layout units.
void draw_selection_and_caret(const ElementPaintContext& ctx, pictorel::ScenePainter& scene,
                              const rich_text::PlainEditor& editor,
                              const std::optional<PasswordMetrics>& password, const Affine2D& transform,
                              RgbaColor text_color) {
    const std::string_view text = editor.text();
    const rich_text::EditorSelection& selection = editor.selection();
    const rich_text::TextRange range = selection.range();
    for (rich_text::Rect r : editor.selection_geometry()) {
        // The editor measures the real glyphs, but a password shows evenly spaced discs, so the
        // horizontal edges are recomputed and the vertical ones kept. With x at 0 and a spacing of
        // 11, bytes 1 to 3 of an ASCII password are marked from 11 to 33.
        if (password) {
            r.x0 = password_boundary_x(*password, text, range.start);
            r.x1 = password_boundary_x(*password, text, range.end);
        }
        scene.fill(FillRule::NonZero, transform, kSelectionColor, std::nullopt,
                   geometry::Rect{r.x0, r.y0, r.x1, r.y1});
    }
    // Tested after the selection is filled, so hiding the caret leaves the selection on screen.
    if (!ctx.painter.document().caret_visible || !editor.show_cursor()) {
        return;
    }
    std::optional<rich_text::Rect> caret = editor.cursor_geometry(1.5f);
    if (!caret) {
        return;
    }
    if (password) {
        // The width is read before x0 moves, because x1 is rebuilt from it. The caret goes to the
        // selection's focus, which is not necessarily the end of the range.
        const float width = caret->width();
        caret->x0 = password_boundary_x(*password, text, selection.focus);
        caret->x1 = caret->x0 + width;
    }
    const auto& caret_color = ctx.style.ui->caret_color;
    // A style that sets no caret colour gets a caret in the text's colour.
    const RgbaColor color = caret_color ? ctx.resolve_color(*caret_color) : text_color;
    scene.fill(FillRule::NonZero, transform, color, std::nullopt,
               geometry::Rect{caret->x0, caret->y0, caret->x1, caret->y1});
}

}  // namespace

float password_boundary_x(const PasswordMetrics& metrics, std::string_view text, std::size_t offset) {
    std::size_t characters = 0;
    // The order of the tests matters: the size check comes first, and an offset equal to the size
    // is accepted without reading the byte there. For "aéb" with x at 2 and a spacing of 11,
    // offset 3 follows two characters and gives 24, while offset 2 lies inside "é" and gives 2.
    if (offset <= text.size() && (offset == text.size() || !is_continuation_byte(text[offset]))) {
        characters = count_characters(text.substr(0, offset));
    }
    return static_cast<float>(characters) * metrics.spacing + metrics.x;
}

float checkbox_unit(double width, double height) {
    // The smaller side decides, so a 12 by 30 box has a unit of 0.5. A side of 4 or less gives 0
    // instead of a negative size.
    return static_cast<float>(std::max(std::min(width, height) - 4.0, 0.0) / 16.0);
}

void draw_range_input(const ElementPaintContext& ctx, pictorel::ScenePainter& scene, double value,
                      RgbaColor color, bool disabled) {
    const geometry::Rect& b = ctx.frame.border_box;
    // An inverted box counts as having no size and is skipped below.
    const double w = std::max(b.x1 - b.x0, 0.0);
    const double h = std::max(b.y1 - b.y0, 0.0);
    if (w <= 0 || h <= 0) {
        return;
    }
    const double min = numeric_attribute(ctx, "min", 0.0);
    const double max = numeric_attribute(ctx, "max", 100.0);
    double t = 0.0;
    // When min and max coincide the fraction stays 0, which avoids dividing by zero. Otherwise it
    // is held to 0 to 1: in a range of 0 to 100, a value of 30 gives 0.3 and 150 gives 1.
    if (std::abs(max - min) >= 2.220446049250313e-16) {
        t = std::clamp((value - min) / (max - min), 0.0, 1.0);
    }
    // Both sizes follow the box height within fixed device-pixel limits. A height of 20 gives a
    // track 4.8 thick, starting 7.6 below the box's top, and a thumb of radius 6.8; a height of 40
    // reaches both upper limits, 8 and 11.
    const double track = std::min(8.0, std::max(3.0, 0.24 * h));
    const double thumb = std::min(11.0, std::max(5.0, 0.34 * h));
    const double ty = b.y0 + (h - track) * 0.5;
    const geometry::Rect track_rect = normalized(b.x0, ty, b.x1, ty + track);
    scene.fill(
        FillRule::NonZero, ctx.transform, disabled ? kTrackDisabled : kTrackEnabled, std::nullopt,
        geometry::RoundedRect::from_rect(
            track_rect, std::min(std::min(track_rect.width(), track_rect.height()) * 0.5, track * 0.5)));
    // Marks both the end of the filled part and the thumb's centre. In a box 200 wide a fraction
    // of 0.3 puts it 60 from the left edge. At fractions 0 and 1 the thumb's centre is on the
    // box's edge, so half of the thumb lies outside.
    const double gx = b.x0 + w * t;
    const geometry::Rect filled = normalized(b.x0, ty, gx, ty + track);
    // Painted over the track and under the thumb. Near the minimum the filled part is narrower
    // than the track is thick, so its corner radius is limited by its own width: 2 wide gives a
    // radius of 1.
    scene.fill(FillRule::NonZero, ctx.transform, color, std::nullopt,
               geometry::RoundedRect::from_rect(
                   filled, std::min(std::min(filled.width(), track) * 0.5, track * 0.5)));
    fill_circle(scene, ctx.transform, disabled ? kThumbDisabled : kWhite, {gx, b.y0 + h * 0.5}, thumb);
}

void draw_checkbox(const ElementPaintContext& ctx, pictorel::ScenePainter& scene, bool checked,
                   const geometry::RoundedRect& box, float unit, RgbaColor color) {
    pictorel::StrokeStyle stroke;
    stroke.join = pictorel::Join::Round;
    stroke.start_cap = pictorel::Cap::Round;
    stroke.end_cap = pictorel::Cap::Round;
    if (!checked) {
        scene.fill(FillRule::NonZero, ctx.transform, kWhite, std::nullopt, box);
        // The outline is one device pixel wide and, unlike the tick, does not grow with the unit.
        stroke.width = 1.0;
        stroke.miter_limit = 4.0;
        scene.stroke(stroke, ctx.transform, color, std::nullopt, box);
        return;
    }
    scene.fill(FillRule::NonZero, ctx.transform, color, std::nullopt, box);
    const double l = unit;
    geometry::BezierPath mark;
    mark.move_to({2, 9});
    mark.line_to({6, 13});
    mark.line_to({14, 2});
    // Scales the tick by the unit and moves it 2 units right and 1 down, so (2, 9) lands at (4,
    // 10) and (14, 2) at (16, 3) when the unit is 1. The move starts from the frame's origin and
    // not from the box passed in, so the two agree only while the border box starts at (0, 0).
    mark.apply_affine(Affine2D{{l, 0.0, 0.0, l, 2 * l, l}});
    stroke.width = 2 * l;
    stroke.miter_limit = 10.0;
    scene.stroke(stroke, ctx.transform, kWhite, std::nullopt, mark);
}

void draw_radio(const ElementPaintContext& ctx, pictorel::ScenePainter& scene, bool checked,
                geometry::Point center, float unit, RgbaColor color) {
    const double l = unit;
    if (checked) {
        // Discs are stacked from largest to smallest, each covering the middle of the one before.
        // Radii of 8, 6 and 4 units leave an outer ring 2 units wide, a white gap of 2 and a solid
        // centre; another order would hide the smaller ones.
        fill_circle(scene, ctx.transform, color, center, 8 * l);
        fill_circle(scene, ctx.transform, kWhite, center, 6 * l);
        fill_circle(scene, ctx.transform, color, center, 4 * l);
    } else {
        // An unchecked radio button uses the fixed grey and not the colour passed in, so it looks
        // the same enabled or disabled.
        fill_circle(scene, ctx.transform, kRadioRing, center, 8 * l);
        fill_circle(scene, ctx.transform, kWhite, center, 6 * l);
    }
}

void draw_form_control(const ElementPaintContext& ctx, pictorel::ScenePainter& scene) {
    if (ctx.element.name.local != "input") {
        return;
    }
    const std::string* type = ctx.element.attr("type");
    if (!type) {
        return;
    }
    const bool disabled = ctx.element.has_attr("disabled");
    const RgbaColor color = disabled ? kDisabledControl : to_rgba_color(ctx.style.current_color());
    if (*type == "range") {
        // The value comes from the element's range data, not from an attribute; an input of this
        // type without that data draws nothing.
        if (const auto* range = std::get_if<vantor_dom::RangeData>(&ctx.element.special_data)) {
            draw_range_input(ctx, scene, range->value, color, disabled);
        }
        return;
    }
    const bool radio = *type == "radio";
    if (!radio && *type != "checkbox") {
        return;
    }
    // Radio buttons keep their checked state in the same data type as check boxes.
    const auto* data = std::get_if<vantor_dom::CheckboxData>(&ctx.element.special_data);
    if (!data) {
        return;
    }
    const geometry::Rect& b = ctx.frame.border_box;
    const geometry::Rect box = normalized(b.x0, b.y0, b.x1, b.y1);
    const float unit = checkbox_unit(b.width(), b.height());
    if (radio) {
        draw_radio(ctx, scene, data->checked, {(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2}, unit, color);
        return;
    }
    // A 20 by 20 box has a unit of 1 and so a corner radius of 2.
    const double radius = std::min(std::min(box.width(), box.height()) * 0.5, 2.0 * unit);
    draw_checkbox(ctx, scene, data->checked, geometry::RoundedRect::from_rect(box, radius), unit, color);
}

void draw_text_input(const ElementPaintContext& ctx, pictorel::ScenePainter& scene, ContentOffset offset) {
    if (!ctx.text_input || !ctx.text_input->editor) {
        return;
    }
    const vantor_dom::TextInputData& input = *ctx.text_input;
    const rich_text::PlainEditor& editor = *input.editor;
    // The content offset and the centring offset are added in CSS pixels and scaled together: 4
    // and 3 at scale 2 move the text down by 14 device pixels. The layout gets no scaling of its
    // own here, as its coordinates are already in device pixels.
    const Affine2D transform =
        ctx.transform *
        Affine2D::translate(offset.x * ctx.scale,
                            (offset.y + ctx.node.text_input_v_centering_offset(ctx.scale)) * ctx.scale);

    const std::string* type = ctx.element.attr("type");
    std::optional<PasswordMetrics> password;
    if (type && *type == "password") {
        password = password_metrics(editor.layout());
    }
    const RgbaColor text_color = to_rgba_color(ctx.style.current_color());
    // Comes before the test for empty text, so a focused empty input still shows its caret, under
    // the placeholder.
    if (is_focused(ctx.node)) {
        draw_selection_and_caret(ctx, scene, editor, password, transform, text_color);
    }
    const std::string_view text = editor.text();
    if (!text.empty()) {
        // A stale layout could disagree with the text, so refreshing it is a duty of whoever
        // starts the painting. A stale placeholder is merely left out, further down.
        if (editor.is_layout_dirty()) {
            support::stop("draw_text_input: the editor's layout was not refreshed before painting");
        }
        if (password) {
            const std::size_t characters = count_characters(text);
            for (std::size_t i = 0; i < characters; ++i) {
                // Half a spacing puts each disc in the middle of its slot, between the boundaries
                // password_boundary_x gives. At font size 20 the centres are 5.5 and 16.5 from the
                // run's left edge and 6 above the baseline, with a radius of 3.2.
                const double x = password->x + (static_cast<float>(i) + 0.5f) * password->spacing;
                fill_circle(scene, transform, text_color,
                            {x, password->baseline - 0.3f * password->font_size},
                            0.16f * password->font_size);
            }
            // Returning here keeps the password's real glyphs from being drawn over the discs.
            return;
        }
        draw_layout_glyph_runs(scene, editor.layout(), transform, text_color);
        return;
    }
    if (input.placeholder_editor && !input.placeholder_editor->is_layout_dirty()) {
        RgbaColor placeholder = text_color;
        // The placeholder is the text colour at half its opacity, so a translucent text colour
        // fades further: 0.8 becomes 0.4.
        placeholder.a *= 0.5f;
        draw_layout_glyph_runs(scene, input.placeholder_editor->layout(), transform, placeholder);
    }
}

namespace {

// The colour channels run from 0 to 255 but the alpha is already a fraction, which is why the
// callers divide theirs by 255.
RgbaColor rgb8(int r, int g, int b, float a = 1.0f) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
            a};
}

const RgbaColor kPickerShadow = rgb8(0, 0, 0, 70.0f / 255.0f);
const RgbaColor kPickerBackground = rgb8(32, 28, 40);
const RgbaColor kPickerBorder = rgb8(124, 111, 145, 210.0f / 255.0f);
const RgbaColor kButtonFill = rgb8(59, 52, 72);
const RgbaColor kButtonBorder = rgb8(151, 135, 174, 210.0f / 255.0f);
const RgbaColor kValueFill = rgb8(22, 19, 29);
const RgbaColor kPickerText = rgb8(245, 240, 249);
const RgbaColor kWeekdayText = rgb8(187, 174, 207);
const RgbaColor kSelectedDay = rgb8(202, 95, 166);
const RgbaColor kCellOutline = rgb8(151, 135, 174, 0.2635294f);

// One popup: its rectangles in CSS pixels, drawn at `scale` in the scene's own frame.
class PickerPainter {
  public:
    PickerPainter(pictorel::ScenePainter& scene, const vantor_dom::DateTimeInput& model, double scale)
        : scene_(scene), model_(model), scale_(scale) {}

    void paint(const vantor_dom::PickerGeometry& g) {
        using Model = vantor_dom::DateTimeInput;
        // Any kind but a plain time input gets the title, weekday headers and day cells.
        const bool calendar = model_.kind() != vantor_dom::DateTimeKind::Time;
        vantor_dom::PickerRect shadow = g.popup;
        // The shadow is the popup's own rectangle lowered by 8 CSS pixels. It is painted first,
        // and the opaque background then covers all but the part that sticks out below.
        shadow.top += 8;
        shadow.bottom += 8;
        fill(shadow, 10, kPickerShadow);
        fill(g.popup, 10, kPickerBackground);
        stroke(g.popup, 10, scale_, kPickerBorder);
        if (calendar) {
            label(Model::kTitle, g.month_title, kPickerText);
        }
        if (g.previous_month.present) {
            button(g.previous_month.rect, Model::kPreviousMonth);
        }
        if (g.next_month.present) {
            button(g.next_month.rect, Model::kNextMonth);
        }
        if (calendar) {
            for (std::size_t k = 0; k < 7; ++k) {
                // Labels are found by position: the model's label indices must run in the same
                // order as the geometry's weekday headers and, further down, its day cells.
                label(Model::kFirstWeekday + k, g.weekday_headers[k], kWeekdayText);
            }
            const vantor_dom::CivilDate selected = model_.selected_date();
            // The selected date counts only while its own month and year are shown; otherwise the
            // same day number would light up in every month the user pages through.
            const bool month_selected = model_.has_value() && selected.year == model_.shown_year() &&
                                        selected.month == model_.shown_month();
            for (std::size_t i = 0; i < g.day_cells.size(); ++i) {
                const vantor_dom::DayInCell day = model_.day_in_cell(i);
                // Cells before the first or after the last day of the month stay blank, with
                // neither outline nor number.
                if (!day.in_month) {
                    continue;
                }
                if (month_selected && day.day == selected.day) {
                    fill(g.day_cells[i], 7, kSelectedDay);
                    label(Model::kFirstDayCell + i, g.day_cells[i], kWhite);
                } else {
                    stroke(g.day_cells[i], 7, 0.75 * scale_, kCellOutline);
                    label(Model::kFirstDayCell + i, g.day_cells[i], kPickerText);
                }
            }
        }
        // Pairs each control's rectangle with the index of its label. The pointers refer into the
        // geometry passed in and are used only during this call.
        const std::pair<const vantor_dom::PickerControl*, std::size_t> time_row[] = {
            {&g.hour_minus, Model::kHourMinus},   {&g.hour_text, Model::kHourText},
            {&g.hour_plus, Model::kHourPlus},     {&g.minute_minus, Model::kMinuteMinus},
            {&g.minute_text, Model::kMinuteText}, {&g.minute_plus, Model::kMinutePlus},
        };
        for (const auto& [control, index] : time_row) {
            if (!control->present) {
                continue;
            }
            // The hour and minute values get a darker field with a plain label; the minus and plus
            // controls around them are drawn as buttons.
            if (index == Model::kHourText || index == Model::kMinuteText) {
                fill(control->rect, 6, kValueFill);
                stroke(control->rect, 6, scale_, kPickerBorder);
                label(index, control->rect, kWeekdayText);
            } else {
                button(control->rect, index);
            }
        }
        button(g.done, Model::kDone);
    }

  private:
    geometry::RoundedRect scaled(const vantor_dom::PickerRect& r, double radius) const {
        const geometry::Rect rect =
            normalized(r.left * scale_, r.top * scale_, r.right * scale_, r.bottom * scale_);
        // Keeps the corners from overlapping: a radius of 10 at scale 2 would be 20, but on a
        // rectangle 30 device pixels high it is cut to 15.
        const double clamp = std::min(rect.width(), rect.height()) / 2;
        return geometry::RoundedRect::from_rect(rect, std::min(std::abs(radius * scale_), clamp));
    }
    void fill(const vantor_dom::PickerRect& r, double radius, RgbaColor color) {
        scene_.fill(FillRule::NonZero, Affine2D::identity(), color, std::nullopt, scaled(r, radius));
    }
    // The radius is in CSS pixels and scaled here, but the width is already in device pixels, so
    // callers multiply it by the scale themselves.
    void stroke(const vantor_dom::PickerRect& r, double radius, double width, RgbaColor color) {
        pictorel::StrokeStyle style;
        style.width = width;
        style.join = pictorel::Join::Round;
        style.start_cap = pictorel::Cap::Round;
        style.end_cap = pictorel::Cap::Round;
        scene_.stroke(style, Affine2D::identity(), color, std::nullopt, scaled(r, radius));
    }
    void button(const vantor_dom::PickerRect& r, std::size_t index) {
        fill(r, 6, kButtonFill);
        stroke(r, 6, scale_, kButtonBorder);
        label(index, r, kPickerText);
    }
    // Centred in its rectangle; a label waiting for its layout is left out of this frame.
    void label(std::size_t index, const vantor_dom::PickerRect& r, RgbaColor color) {
        const rich_text::PlainEditor& editor = model_.label(index);
        if (editor.is_layout_dirty()) {
            return;
        }
        const rich_text::TextLayout& layout = editor.layout();
        // The layout is measured at the editor's scale, so dividing by that brings it to the
        // rectangle's CSS pixels. A layout 60 wide at editor scale 2 takes 30; in a rectangle from
        // 10 to 50 it starts at 15, which is 30 device pixels at scale 2. A label wider than its
        // rectangle spills out equally on both sides.
        const double x = (r.right - r.left - layout.width() / editor.scale()) / 2 + r.left;
        const double y = (r.bottom - r.top - layout.height() / editor.scale()) / 2 + r.top;
        draw_layout_glyph_runs(scene_, layout, Affine2D::translate(x * scale_, y * scale_), color);
    }

    // The scene and the model are borrowed and must outlive the painter, which paint_date_pickers
    // builds for a single call.
    pictorel::ScenePainter& scene_;
    const vantor_dom::DateTimeInput& model_;
    double scale_;
};

}  // namespace

void paint_date_pickers(DocumentPainter& painter, pictorel::ScenePainter& scene) {
    const vantor_dom::BaseDocument& document = painter.document();
    const double scroll_x = document.viewport_scroll_x;
    const double scroll_y = document.viewport_scroll_y;
    // Searches the whole document, since a popup belongs to whichever focused input has its picker
    // open. It is drawn in the scene's frame, so transforms on the input's ancestors are not
    // applied to it.
    document.nodes().for_each([&](const vantor_dom::Node& node) {
        if (!node.is_element() || !is_focused(node)) {
            return;
        }
        const vantor_dom::TextInputData* input = node.text_input_data();
        if (!input || !input->date_time || !input->date_time->picker_open) {
            return;
        }
        const auto [ax, ay] = node.absolute_position(0, 0);
        // Turns a document position into one in the scene, still in CSS pixels; PickerPainter
        // applies the scale. With the painter at 0, an input at y 900 in a page scrolled by 600 is
        // at 300, or 600 device pixels at scale 2.
        const auto x = static_cast<float>(painter.x() + ax - scroll_x);
        const auto y = static_cast<float>(painter.y() + ay - scroll_y);
        const vantor_dom::PickerGeometry geometry = vantor_dom::DateTimeInput::picker_geometry(
            x, y, node.final_layout.size.width, node.final_layout.size.height, input->date_time->kind());
        PickerPainter(scene, *input->date_time, painter.scale()).paint(geometry);
    });
}

}  // namespace vantor_paint
