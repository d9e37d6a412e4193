/*
 * Turns computed CSS values back into CSS text, one property at a time. serialize_computed_value
 * matches the property name, reads the field from its style group and hands it to a small
 * formatter for that kind of value. Those formatters share a few building blocks: numbers go
 * through serialize_number, lengths and percentages through serialize_length_percentage, and most
 * colours are first resolved against the element's text colour. Several formatters drop parts that
 * equal the CSS default, so the text can be shorter than what an author wrote. Nothing is kept
 * between calls, and a name that matches no branch gives an empty optional.
 */
#include "css_engine/serialize.hpp"

#include <fmt/format.h>
#include <cmath>

#include "css_engine/syntax.hpp"
#include "keywords.hpp"
#include "support/enum_table.hpp"

namespace css_engine {

using namespace keywords;

// Formats in two passes: a short six-digit form first, then a fixed-point form when the short one
// used an exponent. Every number printed through px(), pct() and the calc writer comes this way,
// so a change in rounding here shows in nearly every property.
std::string serialize_number(double v) {
    // NaN has no plain number form and becomes 0. The threshold is half of the last of six
    // decimals, so values that would print as 0.000000 or -0.000000 leave here as a bare "0" with
    // no sign.
    if (std::isnan(v) || std::fabs(v) < 5e-7)
        return "0";
    // Infinities have no CSS number form: the largest float stands in.
    if (std::isinf(v))
        v = v > 0 ? 3.4028234663852886e38 : -3.4028234663852886e38;
    // Six significant digits, without trailing zeros.
    std::string s = fmt::format("{:.6g}", v);
    // The g format switches to an exponent below 0.0001 and from a million up. Such values are
    // printed again with six fixed decimals: 1234567 first gives "1.23457e+06", then
    // "1234567.000000", and the trimming below leaves "1234567". Likewise 0.00001234 ends as
    // "0.000012".
    if (s.find('e') != std::string::npos)
        s = fmt::format("{:.6f}", v);
    // Zeros may be cut only after a decimal point; without this test "100" would shrink to "1".
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        // When all the decimals were zeros the point is left hanging, as in "1234567.", and has to
        // go too.
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    return s;
}

namespace {

// The unit is written for zero as well, so a zero length reads "0px" and not "0".
std::string px(double v) {
    return serialize_number(v) + "px";
}
// Takes a fraction, not a percentage: 0.25 gives "25%". Callers that hold a value already scaled
// to 100 must divide it first.
std::string pct(double fraction) {
    return serialize_number(fraction * 100.0) + "%";
}

void calc_text(const CalcNode& n, std::string& out, bool top);

// Walks the expression tree depth first and appends to out. The top flag says that the surrounding
// text already delimits this node, so a sum or product can go without its own parentheses. Negate,
// Invert, Sum and Product pass false to their operands; the comma-separated functions pass true.
void calc_text(const CalcNode& n, std::string& out, bool top) {
    switch (n.kind) {
        case CalcNode::Kind::Number:
            out += serialize_number(n.value);
            return;
        case CalcNode::Kind::Length:
            out += px(n.value);
            return;
        // A percentage node holds the number as shown, 50 for 50%, so it must not go through
        // pct(), which would multiply it by 100.
        case CalcNode::Kind::Percent:
            out += serialize_number(n.value) + "%";
            return;
        // Reached for a negation that no enclosing sum has turned into a minus operator, such as
        // the first operand: Negate(5px) followed by 10px in a sum gives "-5px + 10px".
        case CalcNode::Kind::Negate:
            out += "-";
            calc_text(n.args[0], out, false);
            return;
        // CSS math has no reciprocal notation, so an inverted node that stands alone or first in a
        // product is written as a division of one: Invert(4) gives "1 / 4".
        case CalcNode::Kind::Invert:
            out += "1 / ";
            calc_text(n.args[0], out, false);
            return;
        case CalcNode::Kind::Sum:
        case CalcNode::Kind::Product: {
            // Nested sums and products are both bracketed, even where precedence would not ask for
            // it. A product of 2 and the sum 1px + 3px gives "2 * (1px + 3px)", which without the
            // brackets would mean something else.
            if (!top)
                out += "(";
            for (std::size_t i = 0; i < n.args.size(); ++i) {
                const CalcNode& a = n.args[i];
                if (i > 0) {
                    if (n.kind == CalcNode::Kind::Sum) {
                        // Subtraction has no node kind of its own; it is a sum with a negated
                        // operand. Sum of 100% and Negate(20px) is written "100% - 20px": the
                        // operator carries the sign and the wrapper is peeled off before the
                        // operand is printed. The spaces around plus and minus are required by
                        // CSS.
                        out += a.kind == CalcNode::Kind::Negate ? " - " : " + ";
                    } else {
                        // Division is held as a product with an inverted operand, so 10px and
                        // Invert(4) come out as "10px / 4".
                        out += a.kind == CalcNode::Kind::Invert ? " / " : " * ";
                    }
                }
                const CalcNode& shown =
                    (i > 0 && (a.kind == CalcNode::Kind::Negate || a.kind == CalcNode::Kind::Invert))
                        ? a.args[0]
                        : a;
                calc_text(shown, out, false);
            }
            if (!top)
                out += ")";
            return;
        }
        case CalcNode::Kind::Min:
        case CalcNode::Kind::Max:
        case CalcNode::Kind::Clamp: {
            out += n.kind == CalcNode::Kind::Min ? "min(" : n.kind == CalcNode::Kind::Max ? "max(" : "clamp(";
            for (std::size_t i = 0; i < n.args.size(); ++i) {
                if (i > 0)
                    out += ", ";
                // Commas and the function's own brackets already separate the arguments, so each
                // one starts as a top-level expression: min(1px + 2%, 5px) needs no inner
                // parentheses.
                calc_text(n.args[i], out, true);
            }
            out += ")";
            return;
        }
    }
}

// Resolving before printing means that a colour which depends on the text colour is shown as the
// actual colour and not as a keyword. The caller passes the text colour of the same element.
std::string color(const Color& c, const Color& current) {
    return serialize_color(c.resolved(current));
}

// FitContent and FitContentFunction are separate kinds: the first is the bare keyword, the second
// carries a length or percentage as its argument. The value field is read only for the last two
// cases.
std::string size(const Size& s) {
    switch (s.kind) {
        case Size::Kind::Auto:
            return "auto";
        case Size::Kind::None:
            return "none";
        case Size::Kind::MinContent:
        case Size::Kind::MaxContent:
        case Size::Kind::FitContent:
        case Size::Kind::Stretch:
            return std::string(keyword_name(kSizeKeyword, s.kind));
        case Size::Kind::FitContentFunction:
            return "fit-content(" + serialize_length_percentage(s.value) + ")";
        case Size::Kind::LengthPercentage:
            return serialize_length_percentage(s.value);
    }
    // Reached only if the kind holds a value outside the listed enumerators; the switch itself
    // returns in each case.
    return "auto";
}

std::string lp_auto(const LengthPctAuto& v) {
    return v.is_auto ? "auto" : serialize_length_percentage(v.value);
}

// Puts the optional overflow word before the position, so Safe with Center gives "safe center".
// Any other overflow setting adds nothing.
std::string alignment(const Alignment& a) {
    // Some spellings take two words, so these are not a parser keyword table.
    static constexpr support::EnumTable<AlignKeyword::LegacyCenter, std::string_view> kNames{
        {"auto",     "normal",        "stretch",       "start",        "end",          "self-start",
         "self-end", "flex-start",    "flex-end",      "center",       "left",         "right",
         "baseline", "last baseline", "space-between", "space-around", "space-evenly", "anchor-center",
         "legacy",   "legacy left",   "legacy right",  "legacy center"}};
    std::string out;
    if (a.overflow == OverflowPosition::Safe)
        out = "safe ";
    if (a.overflow == OverflowPosition::Unsafe)
        out = "unsafe ";
    return out + std::string(kNames[a.keyword]);
}

std::string border_style(BorderStyle s) {
    return std::string(keyword_name(kBorderStyle, s));
}

// The two radii are compared as finished text, so they collapse to one when they print alike: 4px
// and 4px give "4px", while 4px and 8px give "4px 8px". Differences too small to print therefore
// do not produce a second value.
std::string radius(const CornerRadius& r) {
    std::string h = serialize_length_percentage(r.horizontal);
    std::string v = serialize_length_percentage(r.vertical);
    return h == v ? h : h + " " + v;
}

// Generic families come from the keyword table and are never quoted. Named families are quoted
// unless the bare name would parse back to exactly the same name.
std::string family(const FontFamily& f) {
    if (f.generic != FontFamily::Generic::None)
        return std::string(keyword_name(kGenericFamily, f.generic));
    // A name that reads back as one identifier, and is no keyword, goes without quotes.
    ComponentValues v = parse_component_values(f.name);
    // The size test comes first so that v[0] is not touched when the name yields no tokens. "Times
    // New Roman" yields several component values and gets quotes; "Arial" is a single identifier
    // and stays bare. Comparing the token's value with the name catches text that the tokenizer
    // reads as something different, such as a name containing a backslash escape.
    bool plain = v.size() == 1 && v[0].is_token(TokenType::Ident) && v[0].token.value == f.name;
    // A family literally named "serif" must keep its quotes, or reading the text back would select
    // the generic family; the CSS-wide keywords have the same problem. Testing plain inside the
    // loop also keeps v[0] from being read when there is no single token.
    for (std::string_view reserved :
         {"serif", "sans-serif", "monospace", "cursive", "fantasy", "system-ui", "math", "initial", "inherit",
          "unset", "default", "revert", "revert-layer"}) {
        if (plain && v[0].token.is_ident(reserved))
            plain = false;
    }
    return plain ? f.name : serialize_string(f.name);
}

// Collects the comma-separated arguments in parts: at most one leading argument for direction,
// shape or angle, then one entry per colour stop. Joining happens at the end, so an omitted
// leading argument leaves no stray comma.
std::string gradient(const Gradient& g, const Color& current) {
    std::string out;
    std::vector<std::string> parts;
    switch (g.kind) {
        case Gradient::Kind::Linear:
            out = g.repeating ? "repeating-linear-gradient(" : "linear-gradient(";
            if (g.uses_keyword) {
                std::string dir = "to";
                // The vertical side is written before the horizontal one, so to_y = -1 with to_x =
                // 1 gives "to top right". Only the signs matter, not the sizes.
                if (g.to_y != 0)
                    dir += g.to_y < 0 ? " top" : " bottom";
                if (g.to_x != 0)
                    dir += g.to_x < 0 ? " left" : " right";
                // A linear gradient runs to the bottom by default, so that direction is left out,
                // as is its equivalent of 180 degrees in the branch below.
                if (dir != "to bottom")
                    parts.push_back(dir);
            } else if (g.angle_deg != 180) {
                parts.push_back(serialize_number(g.angle_deg) + "deg");
            }
            break;
        case Gradient::Kind::Radial: {
            out = g.repeating ? "repeating-radial-gradient(" : "radial-gradient(";
            std::string shape;
            // An ellipse is the default shape, so only a circle is named. The pieces that follow
            // are joined onto shape with a space, each checking whether anything came before it.
            if (g.shape == Gradient::Shape::Circle)
                shape = "circle";
            // An explicit circle has one radius and an explicit ellipse has two; radius_y is
            // ignored for circles. A circle of 50px gives "circle 50px", and an ellipse of 50px by
            // 20px gives "50px 20px".
            if (g.extent == Gradient::Extent::Explicit) {
                std::string sz = serialize_length_percentage(g.radius_x);
                if (g.shape == Gradient::Shape::Ellipse)
                    sz += " " + serialize_length_percentage(g.radius_y);
                // The farthest-corner extent is the default and adds no text, which is why the
                // keyword branch below excludes it.
                shape = shape.empty() ? sz : shape + " " + sz;
            } else if (g.extent != Gradient::Extent::FarthestCorner) {
                std::string e(keyword_name(kGradientExtent, g.extent));
                shape = shape.empty() ? e : shape + " " + e;
            }
            Position2D center;
            // The position is written only when it differs from a default-constructed Position2D.
            // Changing that type's defaults would change which gradients show an "at" part here
            // and in the conic case.
            if (!(g.position == center)) {
                std::string at = "at " + serialize_length_percentage(g.position.x) + " " +
                                 serialize_length_percentage(g.position.y);
                shape = shape.empty() ? at : shape + " " + at;
            }
            if (!shape.empty())
                parts.push_back(shape);
            break;
        }
        case Gradient::Kind::Conic: {
            out = g.repeating ? "repeating-conic-gradient(" : "conic-gradient(";
            std::string pre;
            // Zero is the default starting angle and is dropped. With 45 degrees and a position of
            // 10px 20px the leading argument becomes "from 45deg at 10px 20px", a single entry in
            // parts.
            if (g.from_deg != 0)
                pre = "from " + serialize_number(g.from_deg) + "deg";
            Position2D center;
            if (!(g.position == center)) {
                std::string at = "at " + serialize_length_percentage(g.position.x) + " " +
                                 serialize_length_percentage(g.position.y);
                pre = pre.empty() ? at : pre + " " + at;
            }
            if (!pre.empty())
                parts.push_back(pre);
            break;
        }
    }
    for (const ColorStop& s : g.stops) {
        // A hint is a bare position between two stops and has no colour, so its text starts empty
        // and the position below is written without a leading space: a hint at 30% prints as
        // "30%".
        std::string p = s.is_hint ? "" : color(s.color, current);
        if (s.position) {
            std::string pos = g.kind == Gradient::Kind::Conic && s.position->is_pure_percent()
                                  ? pct(s.position->fraction)
                                  : serialize_length_percentage(*s.position);
            p = p.empty() ? pos : p + " " + pos;
        }
        parts.push_back(p);
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += parts[i];
    }
    return out + ")";
}

std::string cursor(CursorKeyword k) {
    return std::string(keyword_name(kCursor, k));
}

std::string overflow(Overflow o) {
    return std::string(keyword_name(kOverflow, o));
}

// Gaps keep "normal" as a word here, since turning it into a length depends on the layout mode.
std::string gap(const LengthPctNormal& g) {
    return g.is_normal ? "normal" : serialize_length_percentage(g.value);
}

// A flexible breadth prints its factor with the fr unit, so 1.5 gives "1.5fr". The length field is
// read only for the Length kind and flex only for the Flex kind.
std::string breadth(const TrackBreadth& b) {
    switch (b.kind) {
        case TrackBreadth::Kind::Length:
            return serialize_length_percentage(b.length);
        case TrackBreadth::Kind::Flex:
            return serialize_number(b.flex) + "fr";
        case TrackBreadth::Kind::MinContent:
            return "min-content";
        case TrackBreadth::Kind::MaxContent:
            return "max-content";
        case TrackBreadth::Kind::Auto:
            return "auto";
    }
    return "auto";
}

// A plain breadth is stored in min alone; max matters only for MinMax. fit_content is a separate
// field used by the third kind.
std::string track_size(const TrackSize& t) {
    switch (t.kind) {
        case TrackSize::Kind::Breadth:
            return breadth(t.min);
        case TrackSize::Kind::MinMax:
            return "minmax(" + breadth(t.min) + ", " + breadth(t.max) + ")";
        case TrackSize::Kind::FitContent:
            return "fit-content(" + serialize_length_percentage(t.fit_content) + ")";
    }
    return "auto";
}

// An empty list gives "[]", so callers that want no text for unnamed lines have to test for that
// first, as the repeat branch of track_list does. Names are escaped one by one and separated by
// spaces.
std::string line_names(const std::vector<std::string>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += ' ';
        out += serialize_identifier(names[i]);
    }
    return out + "]";
}

// Skipping empty parts and adding the space only between parts lets callers build a list without
// tracking which item is first, and never leaves leading or doubled spaces.
void append_spaced(std::string& out, const std::string& part) {
    if (part.empty())
        return;
    if (!out.empty())
        out += ' ';
    out += part;
}

// Items are written in stored order, mixing line names, single tracks and repeat() groups. The
// none flag wins over whatever items holds.
std::string track_list(const GridTrackList& list) {
    if (list.none)
        return "none";
    std::string out;
    for (const TrackListItem& item : list.items) {
        switch (item.kind) {
            case TrackListItem::Kind::Names:
                append_spaced(out, line_names(item.names));
                break;
            case TrackListItem::Kind::Track:
                append_spaced(out, track_size(item.track));
                break;
            case TrackListItem::Kind::Repeat: {
                const TrackRepeat& rep = item.repeat;
                std::string inner;
                // In a repeat, names[i] belongs to the line before tracks[i]. With names a,
                // nothing, b and tracks 1fr, 2fr and a count of 2, the result is "repeat(2, [a]
                // 1fr 2fr [b])". The bounds check allows a names list shorter than the tracks.
                for (std::size_t i = 0; i < rep.tracks.size(); ++i) {
                    if (i < rep.names.size() && !rep.names[i].empty())
                        append_spaced(inner, line_names(rep.names[i]));
                    append_spaced(inner, track_size(rep.tracks[i]));
                }
                // One more names entry than tracks means that the last entry names the line after
                // the final track, which the loop above cannot reach.
                if (rep.names.size() > rep.tracks.size() && !rep.names.back().empty()) {
                    append_spaced(inner, line_names(rep.names.back()));
                }
                // The stored count is used only for a fixed repetition; the two automatic kinds
                // print their keyword and ignore it.
                std::string count = rep.kind == TrackRepeat::Kind::AutoFill  ? "auto-fill"
                                    : rep.kind == TrackRepeat::Kind::AutoFit ? "auto-fit"
                                                                             : std::to_string(rep.count);
                append_spaced(out, "repeat(" + count + ", " + inner + ")");
                break;
            }
        }
    }
    return out;
}

// Rebuilds each row cell by cell instead of echoing the source, then quotes it. A row stored as "a
// ...b" comes out as "a . b", so rows that mean the same grid print the same text.
std::string template_areas(const GridTemplateAreas& a) {
    if (a.rows.empty())
        return "none";
    std::string out;
    for (const std::string& row : a.rows) {
        // Cells are separated by single spaces; a run of dots is one null cell.
        std::string cells;
        std::size_t i = 0;
        while (i < row.size()) {
            char ch = row[i];
            if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f') {
                ++i;
                continue;
            }
            std::size_t j = i;
            if (ch == '.') {
                while (j < row.size() && row[j] == '.')
                    ++j;
                append_spaced(cells, ".");
            } else {
                // A dot ends a name even without a space, since null cells may touch their
                // neighbours. The current character is neither blank nor a dot here, so j moves at
                // least one step and the outer loop cannot stall.
                while (j < row.size() && row[j] != ' ' && row[j] != '\t' && row[j] != '\n' &&
                       row[j] != '\r' && row[j] != '\f' && row[j] != '.') {
                    ++j;
                }
                append_spaced(cells, row.substr(i, j - i));
            }
            i = j;
        }
        append_spaced(out, serialize_string(cells));
    }
    return out;
}

// An integer of 0 stands for no number given, as 0 is not a valid line or span count. Number and
// name are both optional, and the number comes first: 2 with the name foo gives "2 foo".
std::string grid_line(const GridLine& l) {
    switch (l.kind) {
        case GridLine::Kind::Auto:
            return "auto";
        case GridLine::Kind::Line: {
            std::string out = l.integer != 0 ? std::to_string(l.integer) : "";
            if (!l.name.empty())
                append_spaced(out, serialize_identifier(l.name));
            return out;
        }
        case GridLine::Kind::Span: {
            std::string out = "span";
            // A span of 1 is implied when a name is present, so span 1 foo shortens to "span foo".
            // Without a name the 1 is kept, because "span" alone is not a valid value.
            if (l.integer != 0 && !(l.integer == 1 && !l.name.empty()))
                append_spaced(out, std::to_string(l.integer));
            if (!l.name.empty())
                append_spaced(out, serialize_identifier(l.name));
            return out;
        }
    }
    return "auto";
}

// The float is widened to double on the way in, and the six-digit rounding hides the leftover
// error: 0.3f is about 0.300000012 and still prints "0.3s".
std::string seconds(float s) {
    return serialize_number(s) + "s";
}

// Chooses the shortest spelling for curves and steps: a named curve over its control points, and
// steps without a position when the position is the default.
std::string easing(const Easing& e) {
    switch (e.kind) {
        case Easing::Kind::Linear:
            return "linear";
        case Easing::Kind::CubicBezier: {
            // The match is exact with no tolerance, so the table and the stored style must hold
            // the same float values for a name to appear. A curve that is even slightly off prints
            // its four control points.
            for (const NamedEasing& n : kNamedEasing) {
                if (e.x1 == n.x1 && e.y1 == n.y1 && e.x2 == n.x2 && e.y2 == n.y2)
                    return std::string(n.name);
            }
            return "cubic-bezier(" + serialize_number(e.x1) + ", " + serialize_number(e.y1) + ", " +
                   serialize_number(e.x2) + ", " + serialize_number(e.y2) + ")";
        }
        case Easing::Kind::Steps: {
            if (e.steps == 1 && e.position == Easing::StepPosition::JumpStart)
                return "steps(1, start)";
            std::string out = "steps(" + std::to_string(e.steps);
            // Jump-start is written with its short name, start, and jump-end is the default and
            // left out: four steps give "steps(4, start)" and "steps(4)" respectively. The
            // remaining positions take their name from the keyword table.
            if (e.position == Easing::StepPosition::JumpStart)
                out += ", start";
            else if (e.position != Easing::StepPosition::JumpEnd)
                out.append(", ").append(keyword_name(kStepPosition, e.position));
            return out + ")";
        }
    }
    return "ease";
}

template <class T, class F>
std::string comma_list(const std::vector<T>& list, F item) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += item(list[i]);
    }
    return out;
}

// Tags are CSS strings and are quoted, giving entries such as "wght" 700. An empty list means that
// no axis is overridden, which CSS spells normal.
std::string font_variation_settings(const std::vector<FontVariation>& list) {
    if (list.empty())
        return "normal";
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += serialize_string(list[i].tag) + " " + serialize_number(list[i].value);
    }
    return out;
}

}  // namespace

// Tries the forms in a fixed order: a math tree first, then plain pixels, then a plain percentage,
// and last a calc() that mixes the two. When calc is set, the px and fraction fields are not
// consulted.
std::string serialize_length_percentage(const LengthPct& v) {
    if (v.calc) {
        std::string out = "calc(";
        calc_text(*v.calc, out, true);
        return out + ")";
    }
    // The flag decides and not the fraction, so a zero percentage stays "0%" and does not turn
    // into "0px".
    if (!v.has_percent)
        return px(v.px);
    if (v.px == 0)
        return pct(v.fraction);
    if (v.fraction == 0 && v.has_percent) {
        return "calc(0% " + std::string(v.px < 0 ? "- " : "+ ") + px(std::fabs(v.px)) + ")";
    }
    // The sign of the pixel part moves into the operator and the absolute value follows: a
    // fraction of 0.5 with -10 pixels gives "calc(50% - 10px)" and not "50% + -10px".
    return "calc(" + pct(v.fraction) + (v.px < 0 ? " - " : " + ") + px(std::fabs(v.px)) + ")";
}

// Compares the name against one property after another and returns at the first match. Names are
// compared exactly, so they must arrive in lower case. Style groups are dereferenced without a
// null check, so the style has to be fully populated before it is passed in.
std::optional<std::string> serialize_computed_value(const ComputedStyle& s, std::string_view p) {
    const Color& current = s.text->color;
    // These references and the text colour are bound before any name is tested, so the text, box,
    // flex and border groups are needed even when the property lives elsewhere.
    const BoxGroup& b = *s.box;
    const FlexGroup& f = *s.flex;
    const BorderGroup& br = *s.border;
    if (p == "display")
        return serialize_display(b.display);
    if (p == "position") {
        return std::string(keyword_name(kPosition, b.position));
    }
    if (p == "box-sizing")
        return std::string(keyword_name(kBoxSizing, b.box_sizing));
    if (p == "float") {
        return std::string(keyword_name(kFloat, b.float_));
    }
    if (p == "width")
        return size(b.width);
    if (p == "height")
        return size(b.height);
    if (p == "min-width")
        return size(b.min_width);
    if (p == "min-height")
        return size(b.min_height);
    if (p == "max-width")
        return size(b.max_width);
    if (p == "max-height")
        return size(b.max_height);
    if (p == "top")
        return lp_auto(b.top);
    if (p == "left")
        return lp_auto(b.left);
    if (p == "right")
        return lp_auto(b.right);
    if (p == "bottom")
        return lp_auto(b.bottom);
    if (p == "overflow-x")
        return overflow(b.overflow_x);
    if (p == "overflow-y")
        return overflow(b.overflow_y);
    // An empty optional is the auto value, which keeps it apart from an explicit z-index of 0.
    if (p == "z-index")
        return b.z_index ? std::to_string(*b.z_index) : "auto";
    if (p == "order")
        return std::to_string(b.order);
    if (p == "margin-top")
        return lp_auto(s.margin->top);
    if (p == "margin-right")
        return lp_auto(s.margin->right);
    if (p == "margin-bottom")
        return lp_auto(s.margin->bottom);
    if (p == "margin-left")
        return lp_auto(s.margin->left);
    if (p == "padding-top")
        return serialize_length_percentage(s.padding->top);
    if (p == "padding-right")
        return serialize_length_percentage(s.padding->right);
    if (p == "padding-bottom")
        return serialize_length_percentage(s.padding->bottom);
    if (p == "padding-left")
        return serialize_length_percentage(s.padding->left);
    if (p == "flex-direction") {
        return std::string(keyword_name(kFlexDirection, f.direction));
    }
    if (p == "flex-wrap") {
        return std::string(keyword_name(kFlexWrap, f.wrap));
    }
    if (p == "flex-grow")
        return serialize_number(f.grow);
    if (p == "flex-shrink")
        return serialize_number(f.shrink);
    // The MaxContent kind is shown as "content" for this property only; the other kinds share the
    // wording used for width and height.
    if (p == "flex-basis")
        return f.basis.kind == Size::Kind::MaxContent ? std::string("content") : size(f.basis);
    if (p == "align-items")
        return alignment(f.align_items);
    if (p == "align-self")
        return alignment(f.align_self);
    if (p == "align-content")
        return alignment(f.align_content);
    if (p == "justify-content")
        return alignment(f.justify_content);
    if (p == "justify-items")
        return alignment(f.justify_items);
    if (p == "justify-self")
        return alignment(f.justify_self);
    if (p == "row-gap")
        return gap(f.row_gap);
    if (p == "column-gap")
        return gap(f.column_gap);
    if (p == "opacity")
        return serialize_number(s.effects->opacity);
    if (p == "visibility") {
        return std::string(keyword_name(kVisibility, s.ui->visibility));
    }
    if (p == "color")
        return serialize_color(s.text->color);
    if (p == "background-color")
        return color(s.background->color, current);
    if (p == "background-image") {
        std::string out;
        for (std::size_t i = 0; i < s.background->images.size(); ++i) {
            const Image& img = s.background->images[i];
            if (i > 0)
                out += ", ";
            // Whatever is neither none nor a URL is treated as a gradient and its pointer is
            // followed, so a new image kind needs its own branch here. An empty image list gives
            // an empty string.
            if (img.kind == Image::Kind::None)
                out += "none";
            else if (img.kind == Image::Kind::Url)
                out += "url(" + serialize_string(img.url) + ")";
            else
                out += gradient(*img.gradient, current);
        }
        return out;
    }
    // Returns null for a word that is no physical side, which lets the border branch below try a
    // split of the name and carry on when it does not fit.
    auto side = [&](std::string_view name) -> const BorderSide* {
        if (name == "top")
            return &br.top;
        if (name == "right")
            return &br.right;
        if (name == "bottom")
            return &br.bottom;
        if (name == "left")
            return &br.left;
        return nullptr;
    };
    // Splits the rest of the name at its first dash: "border-top-width" becomes side top and part
    // width. "border-top-left-radius" also finds side top, but its part "left-radius" matches
    // nothing, so control falls to the radius tests. "border-collapse" and "border-spacing" have
    // no further dash and are answered much later, so this block must not return for names it does
    // not know.
    if (p.rfind("border-", 0) == 0) {
        std::string_view rest = p.substr(7);
        std::size_t dash = rest.find('-');
        if (dash != std::string_view::npos) {
            if (const BorderSide* sd = side(rest.substr(0, dash))) {
                std::string_view what = rest.substr(dash + 1);
                if (what == "width")
                    return px(sd->width);
                if (what == "style")
                    return border_style(sd->style);
                if (what == "color")
                    return color(sd->color, current);
            }
        }
        if (p == "border-top-left-radius")
            return radius(br.top_left);
        if (p == "border-top-right-radius")
            return radius(br.top_right);
        if (p == "border-bottom-right-radius")
            return radius(br.bottom_right);
        if (p == "border-bottom-left-radius")
            return radius(br.bottom_left);
    }
    if (p == "outline-width")
        return px(s.outline->width);
    if (p == "font-family") {
        std::string out;
        for (std::size_t i = 0; i < s.font->family.size(); ++i) {
            if (i > 0)
                out += ", ";
            out += family(s.font->family[i]);
        }
        return out;
    }
    if (p == "font-size")
        return px(s.font->size);
    // Stretch is stored as a percentage, with 75 meaning 75%, so it is divided by 100 to undo the
    // scaling in pct().
    if (p == "font-stretch")
        return pct(s.font->stretch / 100.0);
    if (p == "font-variation-settings")
        return font_variation_settings(s.font->variation_settings);
    if (p == "font-variant-caps") {
        return std::string(keyword_name(kFontVariantCaps, s.font->variant_caps));
    }
    auto auto_none = [](bool on) { return std::string(on ? "auto" : "none"); };
    if (p == "font-synthesis-weight")
        return auto_none(s.font->synthesis_weight);
    if (p == "font-synthesis-small-caps")
        return auto_none(s.font->synthesis_small_caps);
    if (p == "font-synthesis-position")
        return auto_none(s.font->synthesis_position);
    if (p == "font-synthesis-style") {
        return std::string(keyword_name(kFontSynthesisStyle, s.font->synthesis_style));
    }
    if (p == "font-optical-sizing")
        return auto_none(s.font->optical_sizing_auto);
    if (p == "font-language-override") {
        return s.font->language_override.empty() ? std::string("normal")
                                                 : serialize_string(s.font->language_override);
    }
    {
        const InheritedTextGroup& t = *s.text;
        if (p == "text-transform")
            return std::string(keyword_name(kTextTransform, t.text_transform));
        if (p == "word-break")
            return std::string(keyword_name(kWordBreak, t.word_break));
        if (p == "overflow-wrap")
            return std::string(keyword_name(kOverflowWrap, t.overflow_wrap));
        // Normal word spacing is reported as a zero length, unlike letter-spacing further down,
        // which keeps the word normal.
        if (p == "word-spacing")
            return t.word_spacing.is_normal ? std::string("0px")
                                            : serialize_length_percentage(t.word_spacing.value);
        // The length comes first, followed by the optional keywords in a fixed order, so setting
        // both flags on 20px gives "20px hanging each-line".
        if (p == "text-indent") {
            std::string out = serialize_length_percentage(t.text_indent);
            if (t.text_indent_hanging)
                out += " hanging";
            if (t.text_indent_each_line)
                out += " each-line";
            return out;
        }
        if (p == "direction")
            return std::string(keyword_name(kDirection, t.direction));
        if (p == "text-rendering")
            return std::string(keyword_name(kTextRendering, t.text_rendering));
    }
    {
        const MiscGroup& m = *s.misc;
        if (p == "unicode-bidi")
            return std::string(keyword_name(kUnicodeBidi, m.unicode_bidi));
        if (p == "text-decoration-style")
            return std::string(keyword_name(kTextDecorationStyle, m.text_decoration_style));
        if (p == "text-decoration-color")
            return color(m.text_decoration_color, current);
        // The lines are bits in one mask, so several can be set together. The fixed test order
        // makes the text independent of how they were declared: underline plus line-through gives
        // "underline line-through", and an empty mask gives "none".
        if (p == "text-decoration-line") {
            std::string out;
            if (m.text_decoration_line & text_decoration::kUnderline)
                append_spaced(out, "underline");
            if (m.text_decoration_line & text_decoration::kOverline)
                append_spaced(out, "overline");
            if (m.text_decoration_line & text_decoration::kLineThrough)
                append_spaced(out, "line-through");
            if (m.text_decoration_line & text_decoration::kBlink)
                append_spaced(out, "blink");
            return out.empty() ? std::string("none") : out;
        }
        if (p == "object-fit")
            return std::string(keyword_name(kObjectFit, m.object_fit));
        if (p == "object-position") {
            return serialize_length_percentage(m.object_position_x) + " " +
                   serialize_length_percentage(m.object_position_y);
        }
        // The Length kind has no keyword, so it is handled before the table lookup that serves the
        // other kinds.
        if (p == "vertical-align") {
            return m.vertical_align.kind == VerticalAlign::Kind::Length
                       ? serialize_length_percentage(m.vertical_align.length)
                       : std::string(keyword_name(kVerticalAlign, m.vertical_align.kind));
        }
        if (p == "table-layout")
            return std::string(keyword_name(kTableLayout, m.table_layout));
    }
    {
        const InheritedUiGroup& u = *s.ui;
        if (p == "image-rendering")
            return std::string(keyword_name(kImageRendering, u.image_rendering));
        if (p == "border-collapse")
            return std::string(keyword_name(kBorderCollapse, u.border_collapse));
        if (p == "border-spacing") {
            return u.border_spacing_x == u.border_spacing_y
                       ? px(u.border_spacing_x)
                       : px(u.border_spacing_x) + " " + px(u.border_spacing_y);
        }
        // Without a caret colour of its own the caret uses the text colour, so the query reports
        // that resolved colour and not the word auto.
        if (p == "caret-color")
            return u.caret_color ? color(*u.caret_color, current) : color(Color::current(), current);
        if (p == "list-style-position")
            return std::string(keyword_name(kListStylePosition, u.list_style_position));
        // Each kind uses the same value field differently: quoted for a string marker, wrapped as
        // the argument text for symbols(), and written as stored for a named style.
        if (p == "list-style-type") {
            switch (u.list_style_type.kind) {
                case ListStyleType::Kind::None:
                    return std::string("none");
                case ListStyleType::Kind::String:
                    return serialize_string(u.list_style_type.value);
                case ListStyleType::Kind::Symbols:
                    return "symbols(" + u.list_style_type.value + ")";
                case ListStyleType::Kind::Named:
                    return u.list_style_type.value;
            }
        }
    }
    if (p == "clear") {
        return std::string(keyword_name(kClear, b.clear));
    }
    if (p == "aspect-ratio") {
        // Two zero terms mean that no ratio was given. Otherwise the ratio is printed as two
        // numbers and not as a quotient: 16 and 9 with the auto flag give "auto 16 / 9".
        if (b.aspect_ratio_w == 0 && b.aspect_ratio_h == 0)
            return std::string("auto");
        std::string ratio = serialize_number(b.aspect_ratio_w) + " / " + serialize_number(b.aspect_ratio_h);
        return b.aspect_ratio_auto ? "auto " + ratio : ratio;
    }
    // Auto is a flag beside the ordinary style because the border styles, which share
    // border_style(), have no such value. The flag takes precedence.
    if (p == "outline-style")
        return s.outline->style_auto ? std::string("auto") : border_style(s.outline->style);
    if (p == "outline-color")
        return color(s.outline->color, current);
    if (p == "outline-offset")
        return px(s.outline->offset);
    {
        const AnimationGroup& a = *s.animation;
        if (p == "transition-property")
            return comma_list(a.transition_property, [](const std::string& n) { return n; });
        if (p == "transition-duration")
            return comma_list(a.transition_duration, seconds);
        if (p == "transition-delay")
            return comma_list(a.transition_delay, seconds);
        if (p == "transition-timing-function")
            return comma_list(a.transition_timing, easing);
        if (p == "animation-name") {
            return comma_list(a.animation_name, [](const std::string& n) {
                // An empty entry in the name list is the none keyword, so it must not reach the
                // identifier escaper.
                return n.empty() ? std::string("none") : serialize_identifier(n);
            });
        }
        if (p == "animation-duration")
            return comma_list(a.animation_duration, seconds);
        if (p == "animation-delay")
            return comma_list(a.animation_delay, seconds);
        if (p == "animation-timing-function")
            return comma_list(a.animation_timing, easing);
        if (p == "animation-iteration-count") {
            return comma_list(a.animation_iteration_count, [](float n) {
                // Infinity has to be caught before serialize_number, which would replace it with
                // the largest float and print a long row of digits.
                return std::isinf(n) ? std::string("infinite") : serialize_number(n);
            });
        }
        if (p == "animation-direction") {
            return comma_list(a.animation_direction, [](AnimationDirection d) {
                return std::string(keyword_name(kAnimationDirection, d));
            });
        }
        if (p == "animation-fill-mode") {
            return comma_list(a.animation_fill_mode, [](AnimationFillMode f) {
                return std::string(keyword_name(kAnimationFillMode, f));
            });
        }
    }
    {
        // Background lists show one entry per image layer, repeating the shorter lists.
        const BackgroundGroup& g = *s.background;
        // Hands each combined layer from g.layer(i) to the given formatter. The lists may differ
        // in length, so the loop runs to layer_count() and does not use comma_list on a single
        // vector.
        auto layers = [&](auto item) {
            std::string out;
            for (std::size_t i = 0; i < g.layer_count(); ++i) {
                if (i > 0)
                    out += ", ";
                out += item(g.layer(i));
            }
            return out;
        };
        // "text" is a clip box only, so the shared box table leaves it out.
        auto box = [](BackgroundBox b) {
            return b == BackgroundBox::Text ? std::string("text") : std::string(keyword_name(kBox, b));
        };
        using R = BackgroundRepeatKeyword;
        if (p == "background-clip")
            return layers([&](const BackgroundLayer& l) { return box(l.clip); });
        if (p == "background-origin")
            return layers([&](const BackgroundLayer& l) { return box(l.origin); });
        if (p == "background-position-x") {
            return layers([](const BackgroundLayer& l) { return serialize_length_percentage(l.position_x); });
        }
        if (p == "background-position-y") {
            return layers([](const BackgroundLayer& l) { return serialize_length_percentage(l.position_y); });
        }
        if (p == "background-repeat") {
            return layers([](const BackgroundLayer& l) {
                // The two one-axis combinations have their own keywords. Equal axes need one word,
                // and the remaining pairs are written horizontal first, so repeat with space gives
                // "repeat space".
                if (l.repeat_x == R::Repeat && l.repeat_y == R::NoRepeat)
                    return std::string("repeat-x");
                if (l.repeat_x == R::NoRepeat && l.repeat_y == R::Repeat)
                    return std::string("repeat-y");
                if (l.repeat_x == l.repeat_y)
                    return std::string(keyword_name(kBackgroundRepeat, l.repeat_x));
                return std::string(keyword_name(kBackgroundRepeat, l.repeat_x)) + " " +
                       std::string(keyword_name(kBackgroundRepeat, l.repeat_y));
            });
        }
        if (p == "background-size") {
            return layers([](const BackgroundLayer& l) {
                if (l.size.kind == BackgroundSize::Kind::Cover)
                    return std::string("cover");
                if (l.size.kind == BackgroundSize::Kind::Contain)
                    return std::string("contain");
                // A single auto covers both axes. Once either axis has a length both are written,
                // as in "50% auto".
                if (l.size.width.is_auto && l.size.height.is_auto)
                    return std::string("auto");
                return lp_auto(l.size.width) + " " + lp_auto(l.size.height);
            });
        }
    }
    if (p == "column-count")
        return s.misc->column_count ? std::to_string(*s.misc->column_count) : "auto";
    if (p == "column-width")
        return s.misc->column_width ? px(*s.misc->column_width) : "auto";
    if (p == "column-span")
        return std::string(s.misc->column_span_all ? "all" : "none");
    if (p == "grid-template-rows")
        return track_list(s.grid->template_rows);
    if (p == "grid-template-columns")
        return track_list(s.grid->template_columns);
    if (p == "grid-template-areas")
        return template_areas(s.grid->template_areas);
    if (p == "grid-auto-rows" || p == "grid-auto-columns") {
        // The two properties differ only in the list they read. Tracks are joined with spaces, not
        // commas, and an empty list gives an empty string.
        const auto& list = p == "grid-auto-rows" ? s.grid->auto_rows : s.grid->auto_columns;
        std::string out;
        for (const TrackSize& t : list)
            append_spaced(out, track_size(t));
        return out;
    }
    if (p == "grid-auto-flow") {
        // The axis word is written even when it is the default, so dense packing by rows reads
        // "row dense".
        std::string out = s.grid->auto_flow_column ? "column" : "row";
        if (s.grid->auto_flow_dense)
            out += " dense";
        return out;
    }
    if (p == "grid-row-start")
        return grid_line(s.grid->row_start);
    if (p == "grid-row-end")
        return grid_line(s.grid->row_end);
    if (p == "grid-column-start")
        return grid_line(s.grid->column_start);
    if (p == "grid-column-end")
        return grid_line(s.grid->column_end);
    if (p == "font-weight")
        return serialize_number(s.font->weight);
    if (p == "font-style") {
        if (s.font->style == FontStyleKind::Italic)
            return std::string("italic");
        if (s.font->style == FontStyleKind::Oblique) {
            // An oblique angle of 14 degrees is the CSS default and is left out; 20 degrees gives
            // "oblique 20deg".
            return s.font->oblique_angle == 14 ? std::string("oblique")
                                               : "oblique " + serialize_number(s.font->oblique_angle) + "deg";
        }
        return std::string("normal");
    }
    if (p == "letter-spacing") {
        const LengthPctNormal& l = s.text->letter_spacing;
        return l.is_normal ? std::string("normal") : serialize_length_percentage(l.value);
    }
    if (p == "line-height") {
        const LineHeight& l = s.text->line_height;
        if (l.kind == LineHeight::Kind::Normal)
            return std::string("normal");
        // A plain number is a multiple of the font size: 1.5 with a 16 pixel font gives "24px".
        // For any other kind that reaches this line the value is printed as a pixel length as it
        // stands.
        return px(l.kind == LineHeight::Kind::Number ? l.value * s.font->size : l.value);
    }
    if (p == "text-align") {
        return std::string(keyword_name(kTextAlign, s.text->text_align));
    }
    if (p == "white-space-collapse") {
        return std::string(keyword_name(kWhiteSpaceCollapse, s.text->white_space_collapse));
    }
    if (p == "text-wrap-mode")
        return std::string(s.text->text_wrap_mode == TextWrapMode::Wrap ? "wrap" : "nowrap");
    if (p == "cursor")
        return cursor(s.ui->cursor);
    if (p == "transform") {
        if (s.effects->transform.empty())
            return std::string("none");
        // Without a box, percentages resolve against zero; a style query reports the matrix.
        Matrix2D m = transform_to_matrix(s.effects->transform, 0, 0);
        // The entries are passed as finished strings so that the matrix follows the same rounding
        // as other numbers. A tiny remainder such as 6e-17, typical of the cosine of a quarter
        // turn, prints as 0 and not with an exponent.
        return fmt::format("matrix({}, {}, {}, {}, {}, {})", serialize_number(m.a), serialize_number(m.b),
                           serialize_number(m.c), serialize_number(m.d), serialize_number(m.e),
                           serialize_number(m.f));
    }
    if (p == "box-shadow") {
        if (s.effects->box_shadow.empty())
            return std::string("none");
        std::string out;
        for (std::size_t i = 0; i < s.effects->box_shadow.size(); ++i) {
            const BoxShadow& sh = s.effects->box_shadow[i];
            if (i > 0)
                out += ", ";
            // The colour leads and all four lengths are written even when they are zero, so the
            // text has the same shape for each shadow. A shadow with a vertical offset of 2 and a
            // blur of 4 reads, after its colour, "0px 2px 4px 0px".
            out += color(sh.color, current) + " " + px(sh.offset_x) + " " + px(sh.offset_y) + " " +
                   px(sh.blur) + " " + px(sh.spread);
            if (sh.inset)
                out += " inset";
        }
        return out;
    }
    // Tells the caller that the name is not handled, which differs from a handled property whose
    // text is empty. Shorthands such as margin and border-radius end up here, since only their
    // longhands are matched above.
    return std::nullopt;
}

}  // namespace css_engine
