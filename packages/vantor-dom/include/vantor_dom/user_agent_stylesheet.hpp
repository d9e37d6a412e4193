// The document engine's built-in user-agent style sheet.
#pragma once

#include <string_view>

namespace vantor_dom {

std::string_view user_agent_stylesheet();

}  // namespace vantor_dom
