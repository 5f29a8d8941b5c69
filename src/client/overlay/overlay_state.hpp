#pragma once

// What the overlay thread owns and how one pass of its loop changes it: apply the commands that
// arrived, let finished shapes fade, and repaint and present when anything changed.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "client/overlay/overlay_canvas.hpp"
#include "client/overlay/overlay_cmd.hpp"
#include "platform/overlay_footprint.hpp"
#include "platform/overlay_surface.hpp"
#include "shape_list.hpp"

namespace tarvo::client {

// What the technician's drawings may hold on this desktop. A real pen stroke has a few thousand
// points; more is cut off where the shape arrives. A shape that would take the overlay past its
// count or its total of points is dropped (a new version of a shape held keeps the old one).
inline constexpr std::size_t kMaxShapePoints = 10'000;
inline constexpr std::size_t kMaxShapes = 256;
inline constexpr std::size_t kMaxTotalPoints = 200'000;

// Cuts a received shape's points to kMaxShapePoints and gives back what the rest held.
void bound_shape_points(Shape& shape);

class OverlayState {
public:
    // `footprint`, when given, learns where each picture shown can leave paint.
    explicit OverlayState(platform::OverlaySurface& surface, MonotonicNow now = {},
                          std::shared_ptr<platform::OverlayFootprint> footprint = {})
        : surface_(surface), footprint_(std::move(footprint)) {
        if (now) shapes_.now = std::move(now);
    }

    // Applies the batch in arrival order, expires faded shapes and renders when needed.
    void run_pass(std::vector<OverlayCmd> batch);

    // A finished, not kept shape is fading or will: the loop then wakes every 33 ms.
    bool has_fading_shape() const;

    bool placed() const { return placed_; }
    const std::optional<OverlayCanvas>& canvas() const { return canvas_; }
    const ShapeList& shapes() const { return shapes_; }

private:
    void apply(OverlayCmd cmd);
    void upsert_within_limits(Shape shape);
    void drop_shapes();
    void forget_kept_layer();
    void render_and_present();

    void publish_footprint(std::vector<platform::DesktopRect> rects);

    platform::OverlaySurface& surface_;
    std::shared_ptr<platform::OverlayFootprint> footprint_;
    ShapeList shapes_;
    std::size_t total_points_ = 0;  // of the shapes in shapes_
    std::optional<OverlayCanvas> canvas_;
    OverlayCmd::Place target_rect_;
    bool placed_ = false;
    bool drawn_blending_ = true;  // whether the last picture was drawn for a blending surface
    // The finished, kept shapes at the front of the list, painted once: a pass paints only the
    // shapes after them over a copy. Without it every pass would paint every kept shape anew.
    std::optional<OverlayCanvas> kept_layer_;
    std::size_t kept_painted_ = 0;  // how many shapes from the front kept_layer_ holds
    Colours kept_colours_ = Colours::Translucent;
};

}  // namespace tarvo::client
