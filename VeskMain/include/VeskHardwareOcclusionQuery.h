#ifndef VESK_HARDWAREOCCLUSIONQUERY_H
#define VESK_HARDWAREOCCLUSIONQUERY_H

#include "VeskPrerequisites.h"

namespace Vesk {

/// A GPU query counting the fragments that pass the depth test between its begin and end. Render systems
/// make them and keep them (RenderSystem::destroyHardwareOcclusionQuery deletes one).
class VESK_EXPORT HardwareOcclusionQuery {
public:
    HardwareOcclusionQuery() = default;
    virtual ~HardwareOcclusionQuery();

    HardwareOcclusionQuery(const HardwareOcclusionQuery&) = delete;
    HardwareOcclusionQuery& operator=(const HardwareOcclusionQuery&) = delete;

    virtual void beginOcclusionQuery() = 0;
    virtual void endOcclusionQuery() = 0;
    /// Waits for the result; false when the query could not be answered.
    virtual bool pullOcclusionQuery(unsigned int* numOfFragments) = 0;
    /// Whether the GPU is still counting.
    virtual bool isStillOutstanding() = 0;

    /// The count of the last query pulled.
    unsigned int getLastQuerysPixelcount() const { return mPixelCount; }

protected:
    unsigned int mPixelCount = 0;
    bool mIsQueryResultStillOutstanding = false;
};

} // namespace Vesk

#endif
