#include "VeskRenderable.h"

#include "VeskException.h"

#include <algorithm>

namespace Vesk {

Renderable::RenderSystemData::~RenderSystemData() = default;

Renderable::Visitor::~Visitor() = default;

Renderable::Renderable() : mPolygonModeOverrideable(true), mUseIdentityProjection(false), mUseIdentityView(false)
{
}

Renderable::~Renderable() = default;

Technique* Renderable::getTechnique() const
{
    // The material's best technique (getBestTechnique(0, this)) once materials exist; until then there is
    // no technique to choose from.
    return nullptr;
}

bool Renderable::preRender(SceneManager*, RenderSystem*)
{
    return true;
}

void Renderable::postRender(SceneManager*, RenderSystem*)
{
}

void Renderable::getWorldColour(ColourValue*) const
{
}

uint16 Renderable::getNumWorldTransforms() const
{
    return 1;
}

bool Renderable::getCastsShadows() const
{
    return false;
}

void Renderable::_updateCustomGpuParameter(const AutoConstantEntry&, GpuProgramParameters*) const
{
    // Program parameters are not part of the library yet. Once they are, this looks up the custom
    // parameter at the entry's data index and, when there is one, writes it at the entry's physical index
    // through Detail::writeCustomParameterFloats with the entry's element count.
}

const Vector4& Renderable::getCustomParameter(uint32 index) const
{
    auto it = mCustomParameters.find(index);
    if (it == mCustomParameters.end()) {
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Parameter at the given index was not found.",
            "Renderable::getCustomParameter");
    }
    return it->second;
}

namespace Detail {
void writeCustomParameterFloats(const Vector4& value, size_t elementCount, float* dest)
{
    const size_t copied = std::min<size_t>(elementCount, 4);
    std::copy(value.ptr(), value.ptr() + copied, dest);
    std::fill(dest + copied, dest + elementCount, 0.0f);
}
} // namespace Detail

} // namespace Vesk
