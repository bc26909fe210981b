/*
 * Makes the begin-node step a no-op that ignores its node.
 */
#include "VeskRenderableCollactor.h"

namespace Vesk {

RenderableCollactor::~RenderableCollactor() = default;

void RenderableCollactor::beginCollectNode(SceneNode*)
{
}

} // namespace Vesk
