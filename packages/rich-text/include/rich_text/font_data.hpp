#pragma once

#include <support/font_data.hpp>

namespace rich_text {

using FontData = support::FontData;

}  // namespace rich_text
