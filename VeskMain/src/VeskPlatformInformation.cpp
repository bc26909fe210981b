#include "VeskPlatformInformation.h"

#include "VeskLog.h"
#include "VeskLogManager.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VESK_PLATFORM_HAS_CPUID 1
#endif

namespace Vesk {

namespace {

struct CpuDescription {
    String identifier;
    uint32 features = 0;
};

#ifdef VESK_PLATFORM_HAS_CPUID

// Feature bits that <cpuid.h> does not name. Leaf 1, EDX:
constexpr unsigned kCpuidFpu = 1u << 0;
constexpr unsigned kCpuidTsc = 1u << 4;
constexpr unsigned kCpuidHtt = 1u << 28;
// Leaf 0x80000001, EDX (AMD):
constexpr unsigned kCpuidMmxExt = 1u << 22;
constexpr unsigned kCpuid3DNowExt = 1u << 30;
constexpr unsigned kCpuid3DNow = 1u << 31;
// Leaf 0x80000007, EDX:
constexpr unsigned kCpuidInvariantTsc = 1u << 8;

String trimmedCpuText(const char* text)
{
    String s(text);
    const String::size_type first = s.find_first_not_of(' ');
    if (first == String::npos)
        return String();
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

CpuDescription detectCpu()
{
    CpuDescription cpu;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;

    const unsigned maxLeaf = __get_cpuid_max(0, nullptr);
    char vendor[13] = {};
    if (maxLeaf >= 1) {
        __cpuid(0, eax, ebx, ecx, edx);
        std::memcpy(vendor + 0, &ebx, 4);
        std::memcpy(vendor + 4, &edx, 4);
        std::memcpy(vendor + 8, &ecx, 4);

        __cpuid(1, eax, ebx, ecx, edx);
        const unsigned family = (eax >> 8) & 0xF;
        const unsigned logicalPerPackage = (ebx >> 16) & 0xFF;
        if (edx & kCpuidFpu)
            cpu.features |= PlatformInformation::CPU_FEATURE_FPU;
        if (edx & kCpuidTsc)
            cpu.features |= PlatformInformation::CPU_FEATURE_TSC;
        if (edx & bit_CMOV)
            cpu.features |= PlatformInformation::CPU_FEATURE_CMOV;
        if (edx & bit_MMX)
            cpu.features |= PlatformInformation::CPU_FEATURE_MMX;
        if (edx & bit_SSE) {
            // SSE brought the integer MMX extensions with it.
            cpu.features |= PlatformInformation::CPU_FEATURE_SSE | PlatformInformation::CPU_FEATURE_MMXEXT;
        }
        if (edx & bit_SSE2)
            cpu.features |= PlatformInformation::CPU_FEATURE_SSE2;
        if (ecx & bit_SSE3)
            cpu.features |= PlatformInformation::CPU_FEATURE_SSE3;
        if (ecx & bit_SSE4_1)
            cpu.features |= PlatformInformation::CPU_FEATURE_SSE41;
        if (ecx & bit_SSE4_2)
            cpu.features |= PlatformInformation::CPU_FEATURE_SSE42;
        // Family 6 and the extended families are the "pro" generation and later.
        if (family >= 6)
            cpu.features |= PlatformInformation::CPU_FEATURE_PRO;
        if ((edx & kCpuidHtt) && logicalPerPackage > 1)
            cpu.features |= PlatformInformation::CPU_FEATURE_HTT;
    }

    const unsigned maxExtLeaf = __get_cpuid_max(0x80000000u, nullptr);
    if (maxExtLeaf >= 0x80000001u) {
        __cpuid(0x80000001u, eax, ebx, ecx, edx);
        if (edx & kCpuidMmxExt)
            cpu.features |= PlatformInformation::CPU_FEATURE_MMXEXT;
        if (edx & kCpuid3DNow)
            cpu.features |= PlatformInformation::CPU_FEATURE_3DNOW;
        if (edx & kCpuid3DNowExt)
            cpu.features |= PlatformInformation::CPU_FEATURE_3DNOWEXT;
    }
    if (maxExtLeaf >= 0x80000007u) {
        __cpuid(0x80000007u, eax, ebx, ecx, edx);
        if (edx & kCpuidInvariantTsc)
            cpu.features |= PlatformInformation::CPU_FEATURE_INVARIANT_TSC;
    }
    if (maxExtLeaf >= 0x80000004u) {
        unsigned brand[12];
        for (unsigned i = 0; i < 3; ++i)
            __cpuid(0x80000002u + i, brand[i * 4 + 0], brand[i * 4 + 1], brand[i * 4 + 2], brand[i * 4 + 3]);
        char text[49] = {};
        std::memcpy(text, brand, 48);
        cpu.identifier = trimmedCpuText(text);
    }
    if (cpu.identifier.empty())
        cpu.identifier = vendor[0] ? String(vendor) : String("Unknown");
    return cpu;
}

#else

CpuDescription detectCpu()
{
    CpuDescription cpu;
    cpu.identifier = "Unknown";
    return cpu;
}

#endif

const CpuDescription& cpuDescription()
{
    static const CpuDescription description = detectCpu();
    return description;
}

} // namespace

const String& PlatformInformation::getCpuIdentifier()
{
    return cpuDescription().identifier;
}

uint32 PlatformInformation::getCpuFeatures()
{
    return cpuDescription().features;
}

bool PlatformInformation::hasCpuFeature(CpuFeatures feature)
{
    return (getCpuFeatures() & static_cast<uint32>(feature)) != 0;
}

void PlatformInformation::log(Log* log)
{
    if (!log) {
        LogManager* lm = LogManager::getSingletonPtr();
        log = lm ? lm->getDefaultLog() : nullptr;
        if (!log)
            return;
    }
    static const struct {
        CpuFeatures feature;
        const char* name;
    } features[] = {
        {CPU_FEATURE_SSE, "SSE"},
        {CPU_FEATURE_SSE2, "SSE2"},
        {CPU_FEATURE_SSE3, "SSE3"},
        {CPU_FEATURE_SSE41, "SSE41"},
        {CPU_FEATURE_SSE42, "SSE42"},
        {CPU_FEATURE_MMX, "MMX"},
        {CPU_FEATURE_MMXEXT, "MMXEXT"},
        {CPU_FEATURE_3DNOW, "3DNOW"},
        {CPU_FEATURE_3DNOWEXT, "3DNOWEXT"},
        {CPU_FEATURE_CMOV, "CMOV"},
        {CPU_FEATURE_TSC, "TSC"},
        {CPU_FEATURE_INVARIANT_TSC, "INVARIANT TSC"},
        {CPU_FEATURE_FPU, "FPU"},
        {CPU_FEATURE_PRO, "PRO"},
        {CPU_FEATURE_HTT, "HT"},
    };
    log->logMessage("CPU Identifier & Features");
    log->logMessage("-------------------------");
    log->logMessage(" *   CPU ID: " + getCpuIdentifier());
    for (const auto& f : features) {
        String line = " *      ";
        line += f.name;
        line.append(line.size() < 22 ? 22 - line.size() : 1, ' ');
        line += hasCpuFeature(f.feature) ? ": yes" : ": no";
        log->logMessage(line);
    }
    log->logMessage("-------------------------");
}

} // namespace Vesk
