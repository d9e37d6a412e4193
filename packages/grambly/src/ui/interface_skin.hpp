// The toolkit's default look.
#pragma once

#include "grambly/ui/interface_types.hpp"

namespace grambly {

// Places the skin's images in the atlas (taking its lock).
InterfaceSkin default_interface_skin(SharedAtlas& atlas, const FrameworkFont& font);

}  // namespace grambly
