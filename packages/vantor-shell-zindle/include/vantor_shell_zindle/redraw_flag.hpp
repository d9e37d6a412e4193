// The flag by which a document's redraw requests reach its view. Copies share one atomic flag,
// which any thread may set; the view takes it once per frame on the UI thread.
#pragma once

#include <atomic>
#include <memory>

namespace vantor_shell_zindle {

class RedrawFlag {
  public:
    RedrawFlag() : flag_(std::make_shared<std::atomic<bool>>(false)) {}

    void set() const { flag_->exchange(true); }
    // Whether the flag was set; it is clear afterwards.
    bool take() const { return flag_->exchange(false); }
    bool is_set() const { return flag_->load(); }

  private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace vantor_shell_zindle
