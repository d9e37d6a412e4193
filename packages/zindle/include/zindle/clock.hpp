#pragma once

namespace zindle {

// Wall-clock seconds since the Unix epoch, with sub-second precision.
double now_seconds();

}  // namespace zindle
