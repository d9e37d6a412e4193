// Transitions and @keyframes animations: their computed values, timing and interpolation.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "css_engine/computed_style.hpp"
#include "css_engine/computed_values.hpp"
#include "css_engine/element.hpp"
#include "css_engine/property.hpp"
#include "css_engine/selector.hpp"
#include "css_engine/stylist.hpp"

namespace css_engine {

class Stylist;

// Writes into `out` the value of `id` between `from` (p = 0) and `to` (p = 1). Values without
// an interpolation switch at p = 0.5.
void interpolate_property(PropertyId id, const ComputedStyle& from, const ComputedStyle& to, float p,
                          ComputedStyle& out);
// Whether the values of `id` in the two styles blend (rather than switch halfway).
bool can_interpolate(PropertyId id, const ComputedStyle& from, const ComputedStyle& to);
// True when the two styles hold different values of `id`.
bool property_differs(PropertyId id, const ComputedStyle& a, const ComputedStyle& b);

struct AnimationKey {
    ElementId element = kNoElement;
    PseudoElement pseudo = PseudoElement::None;
    friend auto operator<=>(const AnimationKey&, const AnimationKey&) = default;
};

enum class AnimationState : std::uint8_t { Pending, Running, Finished, Cancelled };

// Running transitions and animations of a document, keyed by element and pseudo-element.
class AnimationSet {
  public:
    // Starts, replaces or cancels transitions for a style change at time `now` (seconds).
    void update_transitions(AnimationKey key, const ComputedStyle& before, const ComputedStyle& after,
                            double now);
    // Starts or stops @keyframes animations named by the new style. Keyframe values compute
    // like the element's own: em of font-size and "inherit" refer to `inputs.parent`, rem to
    // `inputs.root`, other relative lengths to the element's font.
    void update_animations(Stylist& stylist, AnimationKey key, const ComputedStyle& after, double now,
                           const StyleInputs& inputs = {});
    // The style with the running animations and transitions of `key` applied at `now`.
    ComputedStyleRef apply(AnimationKey key, const ComputedStyleRef& base, double now) const;
    // Advances states to `now`: pending ones start, ended ones finish.
    void tick(double now);
    // Drops finished transitions, finished animations that fill nothing, and cancelled ones.
    void cleanup();
    void remove_element(ElementId e);
    void remove(AnimationKey key);

    bool has_active(AnimationKey key) const;
    bool any_active() const;
    // Elements whose animated values move at `now`, or that the last tick finished, and so need
    // a restyle. An animation that finished earlier and keeps filling holds still.
    std::vector<AnimationKey> keys_needing_restyle() const;

  private:
    struct Transition {
        PropertyId property;
        ComputedStyleRef from;
        ComputedStyleRef to;
        double start = 0;
        double duration = 0;
        Easing easing;
        AnimationState state = AnimationState::Pending;
        bool finished_by_last_tick = false;
    };
    struct Keyframes {
        std::vector<float> offsets;
        std::vector<ComputedStyleRef> styles;  // one per offset, the element's style with the frame applied
        std::vector<std::vector<PropertyId>> properties;  // set by each frame
        std::vector<std::optional<Easing>> easings;       // a frame's own easing to the next one
    };
    struct Animation {
        std::string name;
        Keyframes frames;
        double start = 0;
        float duration = 0;
        float delay = 0;
        Easing easing;
        float iterations = 1;
        AnimationDirection direction = AnimationDirection::Normal;
        AnimationFillMode fill = AnimationFillMode::None;
        bool paused = false;
        AnimationState state = AnimationState::Pending;
        bool finished_by_last_tick = false;
    };
    struct Entry {
        std::vector<Transition> transitions;
        std::vector<Animation> animations;
    };
    void apply_animation(const Animation& a, double now, ComputedStyle& out, const ComputedStyle& base) const;
    std::map<AnimationKey, Entry> entries_;
    double last_tick_ = 0;
};

}  // namespace css_engine
