// Named profiling scopes. The frame profiler is not wired in yet, so a scope only marks the region;
// the name must outlive the scope (string literals in practice).
#pragma once

#include <string_view>

namespace support {

class ProfileScope {
  public:
    explicit ProfileScope(std::string_view name) noexcept : name_(name) {}
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;
    std::string_view name() const { return name_; }

  private:
    std::string_view name_;
};

}  // namespace support
