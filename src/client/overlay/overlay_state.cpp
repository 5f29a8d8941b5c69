/*
 * Applies overlay commands to the shape list and turns the result into a picture on the surface.
 * run_pass is the way in: it applies a batch, expires shapes, recounts the points and renders at
 * most once. To keep rendering cheap, finished kept shapes at the front of the list are painted
 * once into kept_layer_, and pictures start from a copy of it. Code that alters or removes one of
 * those shapes must call forget_kept_layer, or its old paint stays visible.
 */
#include "client/overlay/overlay_state.hpp"

#include "client/overlay/overlay_footprint_rects.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace tarvo::client {
namespace {

// Rows wider than this would overflow 32-bit byte offsets; such a placement draws nothing.
constexpr std::uint32_t kWidestCanvas = 536'870'911;

}  // namespace

void bound_shape_points(Shape& shape) {
    if (shape.points.size() <= kMaxShapePoints) return;
    shape.points.resize(kMaxShapePoints);
    shape.points.shrink_to_fit();
}

void OverlayState::upsert_within_limits(Shape shape) {
    bound_shape_points(shape);
    auto held = std::find_if(shapes_.shapes.begin(), shapes_.shapes.end(),
                             [&](const LocalShape& entry) { return entry.shape.id == shape.id; });
    const std::size_t replaced = held == shapes_.shapes.end() ? 0 : held->shape.points.size();
    // A shape already in the kept layer changes: the layer is painted anew.
    if (held != shapes_.shapes.end() &&
        static_cast<std::size_t>(held - shapes_.shapes.begin()) < kept_painted_)
        forget_kept_layer();
    // Only new shapes are refused at the count limit; one already held can still be updated.
    if (held == shapes_.shapes.end() && shapes_.shapes.size() >= kMaxShapes) return;
    // With 199,000 points in total, replacing a 500-point shape by one of 1,200 gives 199,700 and
    // passes, while a new shape of 1,200 would make 200,200 and is dropped.
    if (total_points_ - replaced + shape.points.size() > kMaxTotalPoints) return;
    total_points_ = total_points_ - replaced + shape.points.size();
    upsert_shape(shapes_, std::move(shape));
}

void OverlayState::forget_kept_layer() {
    // Layer and count go together: a count left without its layer would make render_and_present
    // believe those shapes were already painted.
    kept_layer_.reset();
    kept_painted_ = 0;
}

void OverlayState::drop_shapes() {
    forget_kept_layer();
    // Swapped out rather than cleared, so that the memory goes back now.
    std::vector<LocalShape>().swap(shapes_.shapes);
    total_points_ = 0;
}

bool OverlayState::has_fading_shape() const {
    return std::any_of(shapes_.shapes.begin(), shapes_.shapes.end(), [](const LocalShape& entry) {
        return entry.done_at.has_value() && !entry.shape.keep;
    });
}

void OverlayState::apply(OverlayCmd cmd) {
    std::visit(
        [this](auto&& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, OverlayCmd::Place>) {
                // The old canvas and layer are released before the new canvas is allocated, so
                // their memory is not held at the same time.
                canvas_.reset();
                forget_kept_layer();
                // At four bytes a pixel the widest row takes 2,147,483,644 bytes, just within a
                // signed 32-bit offset. If no canvas results, canvas_ stays empty and run_pass
                // skips rendering.
                if (value.width <= kWidestCanvas) canvas_ = OverlayCanvas::create(value.width, value.height);
                drop_shapes();
                surface_.place({value.x, value.y, value.width, value.height});
                placed_ = true;
                target_rect_ = value;
            } else if constexpr (std::is_same_v<T, OverlayCmd::Hide>) {
                canvas_.reset();
                drop_shapes();
                placed_ = false;
                surface_.hide();
                publish_footprint({});
            } else if constexpr (std::is_same_v<T, OverlayCmd::Upsert>) {
                upsert_within_limits(std::move(value.shape));
            } else {
                drop_shapes();
            }
        },
        std::move(cmd.value));
}

void OverlayState::run_pass(std::vector<OverlayCmd> batch) {
    const bool applied = !batch.empty();
    for (OverlayCmd& cmd : batch) apply(std::move(cmd));
    // The pass in which the last fading shape expires still repaints, without it.
    const bool was_fading = has_fading_shape();
    expire_shapes(shapes_);
    // Recounted because expiry can remove shapes without adjusting the total that the next upsert
    // is checked against.
    total_points_ = 0;
    for (const LocalShape& entry : shapes_.shapes) total_points_ += entry.shape.points.size();
    // A compositor started or stopped: the picture on screen was drawn for the other case.
    const bool blending_changed = surface_.blends() != drawn_blending_;
    if ((applied || was_fading || blending_changed) && placed_ && canvas_) render_and_present();
}

void OverlayState::render_and_present() {
    // Holds pointers to the shapes, not copies, so shapes_ must not change until this method is
    // done.
    std::vector<VisibleShape> visible;
    for (const ShapeOpacity& entry : visible_shapes(shapes_)) {
        visible.push_back({&entry.element.get().shape, entry.opacity});
    }
    drawn_blending_ = surface_.blends();
    const Colours colours = drawn_blending_ ? Colours::Translucent : Colours::Opaque;
    if (kept_colours_ != colours) forget_kept_layer();
    // Kept shapes never fade: the front ones are the first entries of `visible` too.
    std::size_t settled = 0;
    // Stops at the first unfinished or unkept shape: if the third of four is still being drawn,
    // settled is 2, and the fourth is painted each time so that it stays on top.
    while (settled < shapes_.shapes.size() && shapes_.shapes[settled].shape.keep &&
           shapes_.shapes[settled].done_at)
        ++settled;
    if (settled < kept_painted_) forget_kept_layer();
    if (settled > kept_painted_) {
        if (!kept_layer_) {
            kept_layer_ = OverlayCanvas::create(canvas_->width(), canvas_->height());
            kept_painted_ = 0;
        }
        if (kept_layer_) {
            // Adds only what the layer lacks: with 2 painted and 5 settled, the shapes at index 2
            // to 4.
            paint_shapes(*kept_layer_, std::span(visible).subspan(kept_painted_, settled - kept_painted_),
                         colours);
            kept_painted_ = settled;
            kept_colours_ = colours;
        }
    }
    if (kept_layer_)
        render_overlay(*canvas_, *kept_layer_, std::span(visible).subspan(kept_painted_), colours);
    else
        render_overlay(*canvas_, visible, colours);
    // create raises a zero side to 1, so a placement with an empty side differs from its canvas
    // here and is never presented.
    if (target_rect_.width != canvas_->width() || target_rect_.height != canvas_->height()) return;
    // Known to the grab before the new picture can reach the screen.
    std::vector<platform::DesktopRect> rects =
        overlay_footprint_rects(visible, canvas_->width(), canvas_->height());
    for (platform::DesktopRect& rect : rects) {
        // From canvas to desktop coordinates: on a monitor starting at x 1920, a box at 10 moves
        // to 1930.
        rect.x += target_rect_.x;
        rect.y += target_rect_.y;
    }
    publish_footprint(std::move(rects));
    surface_.present({target_rect_.x, target_rect_.y, target_rect_.width, target_rect_.height},
                     canvas_->pixels(), canvas_->stride());
}

void OverlayState::publish_footprint(std::vector<platform::DesktopRect> rects) {
    if (footprint_) footprint_->set(std::move(rects));
}

}  // namespace tarvo::client
