// The context paints with the colours of the scene interface: straight alpha, each channel 0 to 1.
#pragma once

#include "pictorel/rgba_color.hpp"

namespace nimbra {

using RgbaColor = pictorel::RgbaColor;

}  // namespace nimbra
