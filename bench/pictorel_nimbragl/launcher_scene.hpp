// The benchmark's launcher-like frame (1,000 rounded rectangles with borders, a quarter of them with
// gradients, and 2,000 glyphs) and a rendering back end that does nothing, shared by the benchmark and
// by the tool that fingerprints what the back end receives.
#pragma once

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "geometry/affine.hpp"
#include "geometry/rounded_rect.hpp"
#include "pictorel/scene_painter.hpp"
#include "zindle/graphics/rendering_backend.hpp"

namespace launcher_bench {

using geometry::Affine2D;

struct LauncherScene {
    int width;
    int height;
    std::vector<geometry::RoundedRect> boxes;
    pictorel::Gradient gradient{pictorel::LinearGradient{{0, 0}, {0, 1}}, {{0, {0.2f, 0.3f, 0.9f, 1}}, {1, {0.1f, 0.1f, 0.3f, 1}}}};
    pictorel::FontData font;
    std::vector<std::vector<pictorel::PositionedGlyph>> runs;

    LauncherScene(int w, int h) : width(w), height(h) {
        const int columns = 40, rows = 25;
        const double cw = static_cast<double>(w) / columns, ch = static_cast<double>(h) / rows;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                boxes.push_back({{c * cw + 1, r * ch + 1, (c + 1) * cw - 1, (r + 1) * ch - 1},
                                 geometry::RoundedRectRadii::uniform(std::min(cw, ch) * 0.25)});
            }
        }
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        font.data = support::SharedBytes(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
        for (int run = 0; run < 40; ++run) {
            std::vector<pictorel::PositionedGlyph> glyphs;
            for (int i = 0; i < 50; ++i) {
                glyphs.push_back({static_cast<float>(4 + (i * 7) % (w - 8)),
                                  static_cast<float>(12 + (run * h / 40) % (h - 4)),
                                  static_cast<std::uint16_t>(36 + (run * 50 + i) % 60)});
            }
            runs.push_back(std::move(glyphs));
        }
    }

    void paint(pictorel::ScenePainter& p) const {
        pictorel::StrokeStyle border;
        border.width = 1;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const auto& box = boxes[i];
            if (i % 4 == 0) {
                const Affine2D place{{1, 0, 0, box.rect.height(), box.rect.x0, box.rect.y0}};
                p.fill(pictorel::FillRule::NonZero, Affine2D::identity(), std::cref(gradient), place, box);
            } else {
                p.fill(pictorel::FillRule::NonZero, Affine2D::identity(), pictorel::RgbaColor{0.1f, 0.12f, 0.2f, 1},
                       std::nullopt, box);
            }
            p.stroke(border, Affine2D::identity(), pictorel::RgbaColor{0.4f, 0.5f, 0.8f, 1}, std::nullopt, box);
        }
        for (const auto& run : runs) {
            p.draw_glyphs(font, 12, false, {}, pictorel::GlyphStyle::Fill, pictorel::RgbaColor{1, 1, 1, 1}, 1,
                          Affine2D::identity(), std::nullopt, run);
        }
    }
};

// A rendering back end that does nothing: what remains is our own work, tessellation and recording.
class NullBackend : public zindle::RenderingBackend {
public:
    using ContextInfo = zindle::ContextInfo;
    using ShaderId = zindle::ShaderId;
    using ShaderError = zindle::ShaderError;
    using ShaderSource = zindle::ShaderSource;
    using ShaderMeta = zindle::ShaderMeta;
    using TextureId = zindle::TextureId;
    using TextureAccess = zindle::TextureAccess;
    using TextureSource = zindle::TextureSource;
    using TextureParams = zindle::TextureParams;
    using FilterMode = zindle::FilterMode;
    using MipmapFilterMode = zindle::MipmapFilterMode;
    using TextureWrap = zindle::TextureWrap;
    using RenderPassId = zindle::RenderPassId;
    using PipelineId = zindle::PipelineId;
    using BufferLayout = zindle::BufferLayout;
    using VertexAttribute = zindle::VertexAttribute;
    using PipelineParams = zindle::PipelineParams;
    using BufferId = zindle::BufferId;
    using BufferType = zindle::BufferType;
    using BufferUsage = zindle::BufferUsage;
    using BufferSource = zindle::BufferSource;
    using Bindings = zindle::Bindings;
    using UniformsSource = zindle::UniformsSource;
    using ClearColor = zindle::ClearColor;
    using PassAction = zindle::PassAction;
    using PassRect = zindle::PassRect;

    void reset_gl_state() override {}
    ContextInfo info() override { return {}; }
    tl::expected<ShaderId, ShaderError> new_shader(const ShaderSource&, const ShaderMeta&) override { return ShaderId{++key_}; }
    TextureId new_texture(TextureAccess, const TextureSource&, const TextureParams&) override { return TextureId::managed(++textures_); }
    TextureId new_render_texture(const TextureParams&) override { return TextureId::managed(++textures_); }
    TextureId new_texture_from_data(std::span<const std::uint8_t>, const TextureParams&) override { return TextureId::managed(++textures_); }
    TextureId new_texture_from_raw_id(std::uint32_t, const TextureParams&) override { return TextureId::managed(++textures_); }
    TextureId new_texture_from_rgba8(std::uint16_t, std::uint16_t, std::span<const std::uint8_t>) override { return TextureId::managed(++textures_); }
    TextureParams texture_params(TextureId) override { return {}; }
    std::pair<std::uint32_t, std::uint32_t> texture_size(TextureId) override { return {0, 0}; }
    std::uint32_t texture_raw_id(TextureId) override { return 0; }
    void texture_update(TextureId, std::span<const std::uint8_t>) override {}
    void texture_set_filter(TextureId, FilterMode, MipmapFilterMode) override {}
    void texture_set_min_filter(TextureId, FilterMode, MipmapFilterMode) override {}
    void texture_set_mag_filter(TextureId, FilterMode) override {}
    void texture_set_wrap(TextureId, TextureWrap, TextureWrap) override {}
    void texture_generate_mipmaps(TextureId) override {}
    void texture_resize(TextureId, std::uint32_t, std::uint32_t, std::optional<std::span<const std::uint8_t>>) override {}
    void read_pixels(TextureId, std::span<std::uint8_t>) override {}
    void update_texture_part(TextureId, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::span<const std::uint8_t>) override {}
    RenderPassId new_render_pass(TextureId, std::optional<TextureId>) override { return {}; }
    RenderPassId new_render_pass_mrt(std::span<const TextureId>, std::optional<std::span<const TextureId>>, std::optional<TextureId>) override { return {}; }
    TextureId render_pass_texture(RenderPassId) override { return TextureId::managed(++textures_); }
    std::vector<TextureId> render_pass_color_attachments(RenderPassId) override { return {}; }
    void delete_render_pass(RenderPassId) override {}
    PipelineId new_pipeline(std::span<const BufferLayout>, std::span<const VertexAttribute>, ShaderId, const PipelineParams&) override { return PipelineId{++key_}; }
    void apply_pipeline(PipelineId) override {}
    void delete_pipeline(PipelineId) override {}
    BufferId new_buffer(BufferType, BufferUsage, const BufferSource&) override { return BufferId{++key_}; }
    void buffer_update(BufferId, const BufferSource&) override {}
    std::size_t buffer_size(BufferId) override { return 0; }
    void delete_buffer(BufferId) override {}
    void delete_texture(TextureId) override {}
    void delete_shader(ShaderId) override {}
    void apply_viewport(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void apply_scissor_rect(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void apply_bindings_from_slice(std::span<const BufferId>, BufferId, std::span<const TextureId>) override {}
    void apply_bindings(const Bindings&) override {}
    void apply_uniforms(const UniformsSource&) override {}
    void apply_uniforms_from_bytes(const void*, std::size_t) override {}
    void clear(std::optional<ClearColor>, std::optional<float>, std::optional<std::int32_t>) override {}
    void begin_default_pass(const PassAction&) override {}
    void begin_pass(std::optional<RenderPassId>, std::optional<PassRect>, std::optional<PassRect>, const PassAction&) override {}
    void end_render_pass() override {}
    void commit_frame() override {}
    void flush_commands() override {}
    void draw(std::int32_t, std::int32_t, std::int32_t) override {}

private:
    std::uint64_t key_ = 0;
    std::size_t textures_ = 0;
};

}  // namespace launcher_bench
