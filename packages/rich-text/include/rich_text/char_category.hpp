// Unicode general categories that text tools need to tell apart from what they show.
#pragma once

namespace rich_text {

// Categories Cc and Cf: characters that draw nothing of their own (C0 and C1 controls, U+200B, the
// bidi marks and isolates, U+FEFF ...), so a dump that quotes text must name them to show them.
bool is_control_or_format(char32_t c);

}  // namespace rich_text
