/*
 * Tells control and format characters from others by their ICU general category.
 */
#include <rich_text/char_category.hpp>

#include <unicode/uchar.h>

namespace rich_text {

bool is_control_or_format(char32_t c) {
    const auto category = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
    return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
}

}  // namespace rich_text
