#ifndef VESK_SCENE_LINK_H
#define VESK_SCENE_LINK_H

// Where the scene classes reach the render system and viewports. Kept in one place so that wiring the
// render-system side in is a change to one file.

#include "VeskPrerequisites.h"

namespace Vesk {
namespace SceneLink {

/// Converts an engine projection matrix into the current render system's form, without (`rs`) and with
/// (`rsDepth`) the render system's own depth range. False, leaving both alone, when there is no render
/// system.
bool convertProjectionMatrix(const Matrix4& engine, Matrix4& rs, Matrix4& rsDepth);

/// Tells the current render system that `cam` is going away, so that no viewport keeps showing it.
void notifyCameraRemoved(Camera* cam);

/// The viewport's height in pixels; 0 when it cannot be asked.
int viewportActualHeight(const Viewport* vp);

/// The viewport's visibility mask; every bit when it cannot be asked.
uint32 viewportVisibilityMask(const Viewport* vp);

} // namespace SceneLink
} // namespace Vesk

#endif
