// The last composed picture of the window, kept in a texture of its own so that a frame that
// would paint the same scene again only copies it back. UI thread only, with the window's GL
// context current.
#pragma once

#include <cstdint>
#include <optional>

#include "vantor_shell_zindle/scene_record.hpp"
#include "zindle/graphics/rendering_backend.hpp"

namespace vantor_shell_zindle {

class KeptFrame {
  public:
    KeptFrame() = default;
    KeptFrame(const KeptFrame&) = delete;
    KeptFrame& operator=(const KeptFrame&) = delete;
    ~KeptFrame();

    // Whether the kept picture is the one `scene` paints at this size.
    bool shows(const SceneRecord& scene, std::uint32_t width, std::uint32_t height) const;
    // Draws the kept picture over the frame being drawn.
    void present() const;
    // Takes a copy of the frame just drawn as the picture of `scene`; nothing is kept when GL
    // cannot give the copy a frame buffer.
    void keep(zindle::RenderingBackend& backend, SceneRecord scene, std::uint32_t width,
              std::uint32_t height);
    // Forgets the picture, keeping the texture for the next one.
    void forget() { scene_.reset(); }

  private:
    // Draws the texture over the frame buffer: a copy into a multisampled window must be drawn.
    struct Presenter {
        zindle::ShaderId shader;
        zindle::PipelineId pipeline;
        zindle::BufferId vertices;
        zindle::BufferId indices;
    };
    bool make_presenter(zindle::RenderingBackend& backend);
    void release();

    zindle::RenderingBackend* backend_ = nullptr;
    std::optional<Presenter> presenter_;
    std::optional<zindle::TextureId> texture_;
    std::uint32_t framebuffer_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::optional<SceneRecord> scene_;
};

}  // namespace vantor_shell_zindle
