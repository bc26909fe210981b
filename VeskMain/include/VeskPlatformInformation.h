#ifndef VESK_PLATFORM_INFORMATION_H
#define VESK_PLATFORM_INFORMATION_H

#include "VeskPrerequisites.h"

namespace Vesk {

/// What the processor is and which instruction-set extensions it offers, detected once per process.
/// Processors other than x86 report no features.
class VESK_EXPORT PlatformInformation {
public:
    /// Bits of getCpuFeatures.
    enum CpuFeatures {
        CPU_FEATURE_SSE = 1 << 0,
        CPU_FEATURE_SSE2 = 1 << 1,
        CPU_FEATURE_SSE3 = 1 << 2,
        CPU_FEATURE_SSE41 = 1 << 3,
        CPU_FEATURE_SSE42 = 1 << 4,
        CPU_FEATURE_MMX = 1 << 5,
        CPU_FEATURE_MMXEXT = 1 << 6,
        CPU_FEATURE_3DNOW = 1 << 7,
        CPU_FEATURE_3DNOWEXT = 1 << 8,
        CPU_FEATURE_CMOV = 1 << 9,
        CPU_FEATURE_TSC = 1 << 10,
        CPU_FEATURE_INVARIANT_TSC = 1 << 11,
        CPU_FEATURE_FPU = 1 << 12,
        CPU_FEATURE_PRO = 1 << 13,
        CPU_FEATURE_HTT = 1 << 14,
        CPU_FEATURE_NONE = 0
    };

    /// The processor's brand text, or its vendor text when it has none ("Unknown" elsewhere).
    static const String& getCpuIdentifier();
    /// A combination of CpuFeatures bits.
    static uint32 getCpuFeatures();
    static bool hasCpuFeature(CpuFeatures feature);

    /// Writes the identification and one line per feature to `log` (the default log when null; nothing
    /// happens without one).
    static void log(Log* log = nullptr);
};

} // namespace Vesk

#endif
