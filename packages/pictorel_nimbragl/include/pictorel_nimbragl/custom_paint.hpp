// Canvases painted by code of their own: sources registered process-wide under an id, asked for a
// frame at the size a CustomPaint brush requests.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <variant>

#include "support/shared_bytes.hpp"

namespace pictorel_nimbragl {

struct RgbaFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    support::SharedBytes pixels;  // four bytes a pixel, straight alpha
};

// A texture the source keeps owning.
struct GlTextureFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t gl_name = 0;
};

using CustomPaintFrame = std::variant<std::monostate, RgbaFrame, GlTextureFrame>;

class CustomPaintSource {
  public:
    virtual ~CustomPaintSource() = default;
    virtual CustomPaintFrame render(std::uint32_t width, std::uint32_t height, double scale) = 0;
};

// The process-wide registry; a lookup holds the lock only while it searches and copies the handle.
class CustomPaintRegistry {
  public:
    static std::shared_ptr<CustomPaintSource> get(std::uint64_t source_id);
    static void insert(std::uint64_t source_id, std::shared_ptr<CustomPaintSource> source);
    static void remove(std::uint64_t source_id);

  private:
    struct Map {
        std::mutex mutex;
        std::map<std::uint64_t, std::shared_ptr<CustomPaintSource>> sources;
    };
    static Map& init();
};

}  // namespace pictorel_nimbragl
