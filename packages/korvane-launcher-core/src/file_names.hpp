// The one rule for a name that a package, a manifest or the installed-version record puts on the
// disk: a package is made for Windows, so a name must mean there what it says, and it is judged
// the same way wherever it is checked.
#pragma once

#include <string_view>

namespace korvane_launcher_core {

// Whether one component of a relative path (anything but "." and "..", which the callers walk
// themselves) names exactly the file it spells on Windows. Windows drops a trailing dot or space
// from a name, opens a device for a reserved name whatever extension follows it, reads ":" as a
// drive or a data stream and refuses the wildcard and quoting characters; a control character
// belongs in no file name.
bool is_portable_name_component(std::string_view component);

}  // namespace korvane_launcher_core
