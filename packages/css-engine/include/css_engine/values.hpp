// Lengths, percentages, numbers and calc(): specified forms and computed forms.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "css_engine/syntax.hpp"

namespace css_engine {

enum class LengthUnit : std::uint8_t {
    Px,
    Em,
    Rem,
    Ex,
    Rex,
    Ch,
    Rch,
    Cap,
    Rcap,
    Ic,
    Ric,
    Lh,
    Rlh,
    Vw,
    Vh,
    Vmin,
    Vmax,
    Vi,
    Vb,
    Pt,
    Pc,
    In,
    Cm,
    Mm,
    Q,
};
std::optional<LengthUnit> length_unit_from_name(std::string_view unit);

struct Length {
    float value = 0;
    LengthUnit unit = LengthUnit::Px;
    friend bool operator==(const Length&, const Length&) = default;
};

// A calc() expression tree. Leaves are numbers, lengths (any unit when specified, px once
// computed) and percentages (as written, 50 for 50%).
struct CalcNode {
    enum class Kind : std::uint8_t { Number, Length, Percent, Sum, Product, Negate, Invert, Min, Max, Clamp };
    Kind kind = Kind::Number;
    float value = 0;
    LengthUnit unit = LengthUnit::Px;
    std::vector<CalcNode> args;
    friend bool operator==(const CalcNode&, const CalcNode&) = default;
};

// What a value may resolve to when a calc() result is out of range.
enum class ClampMode : std::uint8_t { All, NonNegative, AtLeastOne, ZeroToOne };

// Specified <length-percentage>: a plain length, a percentage or a calc() tree.
struct LengthPercentage {
    enum class Kind : std::uint8_t { Length, Percent, Calc };
    Kind kind = Kind::Length;
    Length length;
    float percent = 0;  // as written
    std::shared_ptr<const CalcNode> calc;
    friend bool operator==(const LengthPercentage& a, const LengthPercentage& b);
};

// Computed <length-percentage>: px + fraction × basis, or a computed calc() tree when the
// expression is not linear (min/max/clamp mixing percentages with lengths).
struct LengthPct {
    float px = 0;
    float fraction = 0;  // 0.5 for 50%
    bool has_percent = false;
    std::shared_ptr<const CalcNode> calc;  // leaves in px and percent
    ClampMode clamp = ClampMode::All;

    static LengthPct from_px(float px) { return LengthPct{px, 0, false, nullptr, ClampMode::All}; }
    static LengthPct from_fraction(float f) { return LengthPct{0, f, true, nullptr, ClampMode::All}; }
    bool is_calc() const { return calc != nullptr; }
    bool is_pure_length() const { return !has_percent && !calc; }
    bool is_pure_percent() const { return has_percent && px == 0 && !calc; }
    float resolve(float basis) const;
    friend bool operator==(const LengthPct& a, const LengthPct& b);
};

// Inputs that turn relative lengths into px.
struct LengthContext {
    float font_size = 16;  // the element's computed font-size
    float root_font_size = 16;
    float x_height = 8;  // of the first available font
    float zero_advance = 8;
    float cap_height = 11;
    float ic_advance = 16;
    float line_height = 19.2f;  // computed 'normal' line height stand-in
    float root_line_height = 19.2f;
    float viewport_width = 0;
    float viewport_height = 0;
};

float length_to_px(const Length& l, const LengthContext& ctx);

// Layout counts in app units, 60 to the CSS px.
constexpr std::int32_t kAppUnitsPerPx = 60;
// Rounded to the nearest app unit and saturated to the 32-bit range.
std::int32_t px_to_app_units(float px);

// Parsing helpers shared by property grammars. Each reads one component value.
std::optional<Length> parse_length(const ComponentValue& v, bool allow_unitless_zero = true);
std::optional<LengthPercentage> parse_length_percentage(const ComponentValue& v);
// Also accepts calc() resolving to a number.
std::optional<float> parse_number(const ComponentValue& v);
std::optional<std::int32_t> parse_integer(const ComponentValue& v);
// Degrees; unitless zero is accepted when `allow_zero`.
std::optional<float> parse_angle(const ComponentValue& v, bool allow_zero = false);
// Seconds.
std::optional<float> parse_time(const ComponentValue& v);

// Parses a math function (calc, min, max, clamp) into a tree; nullopt when invalid or when the
// result's type mixes numbers with lengths.
std::optional<CalcNode> parse_calc(const ComponentValue& function);

LengthPct compute_length_percentage(const LengthPercentage& lp, const LengthContext& ctx,
                                    ClampMode clamp = ClampMode::All);

// Evaluates a computed calc() tree with leaves in px and percent.
float evaluate_calc(const CalcNode& node, float percent_basis);

}  // namespace css_engine
