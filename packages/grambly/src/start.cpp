// Start-up: the window layer takes over the main thread and calls back once its GL context exists.
#include "grambly/framework_context.hpp"
#include "grambly/framework_stage.hpp"
#include "zindle/event_loop.hpp"
#include "zindle/graphics/gl_backend.hpp"

namespace grambly {

tl::expected<void, std::string> start(const FrameworkConf& conf, const std::function<Task()>& main_task) {
    return zindle::start_event_loop(conf.window, [&]() -> std::unique_ptr<zindle::EventHandler> {
        set_main_thread();
        install_context(std::make_unique<FrameworkContext>(
            conf.update_on.value_or(UpdateTrigger{}), conf.vertex_capacity, conf.index_capacity,
            WindowServices::window_layer(), zindle::new_rendering_backend()));
        return std::make_unique<FrameworkStage>(main_task());
    });
}

}  // namespace grambly
