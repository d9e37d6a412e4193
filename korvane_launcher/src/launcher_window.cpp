#include "korvane_launcher/launcher_window.hpp"

namespace korvane_launcher {

namespace {
#include "launcher_icons.inc"
}  // namespace

zindle::WindowIcon launcher_window_icon() {
    return zindle::WindowIcon{{std::begin(kIcon16), std::end(kIcon16)},
                              {std::begin(kIcon32), std::end(kIcon32)},
                              {std::begin(kIcon64), std::end(kIcon64)}};
}

zindle::WindowConf launcher_window_conf() {
    zindle::WindowConf conf = zindle::WindowConf::defaults();
    conf.title = "Korvane World Launcher";
    conf.width = 620;
    conf.height = 330;
    conf.high_dpi = true;
    conf.window_resizable = false;
    conf.icon = launcher_window_icon();
    return conf;
}

}  // namespace korvane_launcher
