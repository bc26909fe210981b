/*
 * Detects the processor's name and feature bits through cpuid and serves them to callers and to a
 * log dump. The first query runs detectCpu, whose result a function-local static keeps; later
 * queries read that copy. A table drives most of the feature tests, while the family and
 * hyper-threading checks and the name are coded by hand. On builds without cpuid support the name
 * is "Unknown" and the feature mask stays 0.
 */
#include "VeskPlatformInformation.h"

#include "VeskLog.h"
#include "VeskLogManager.h"
#include "VeskStringUtil.h"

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

/// One feature bit of one register of one cpuid leaf.
struct CpuidFeatureBit {
    unsigned leaf;
    int reg; // 0 EAX, 1 EBX, 2 ECX, 3 EDX
    unsigned bit;
    uint32 feature;
};

// Matching rows are ORed into one mask, so MMXEXT is set either by the SSE bit of leaf 1 or by its
// own bit in leaf 0x80000001.
const CpuidFeatureBit kCpuidFeatureBits[] = {
    {1, 3, 1u << 0, PlatformInformation::CPU_FEATURE_FPU},
    {1, 3, 1u << 4, PlatformInformation::CPU_FEATURE_TSC},
    {1, 3, 1u << 15, PlatformInformation::CPU_FEATURE_CMOV},
    {1, 3, 1u << 23, PlatformInformation::CPU_FEATURE_MMX},
    // SSE brought the integer MMX extensions with it.
    {1, 3, 1u << 25, PlatformInformation::CPU_FEATURE_SSE | PlatformInformation::CPU_FEATURE_MMXEXT},
    {1, 3, 1u << 26, PlatformInformation::CPU_FEATURE_SSE2},
    {1, 2, 1u << 0, PlatformInformation::CPU_FEATURE_SSE3},
    {1, 2, 1u << 19, PlatformInformation::CPU_FEATURE_SSE41},
    {1, 2, 1u << 20, PlatformInformation::CPU_FEATURE_SSE42},
    {0x80000001u, 3, 1u << 22, PlatformInformation::CPU_FEATURE_MMXEXT},
    {0x80000001u, 3, 1u << 30, PlatformInformation::CPU_FEATURE_3DNOWEXT},
    {0x80000001u, 3, 1u << 31, PlatformInformation::CPU_FEATURE_3DNOW},
    {0x80000007u, 3, 1u << 8, PlatformInformation::CPU_FEATURE_INVARIANT_TSC},
};

CpuDescription detectCpu()
{
    CpuDescription cpu;
    unsigned regs[4] = {};

    const unsigned maxLeaf = __get_cpuid_max(0, nullptr);
    const unsigned maxExtLeaf = __get_cpuid_max(0x80000000u, nullptr);
    for (const CpuidFeatureBit& f : kCpuidFeatureBits) {
        // Basic and extended leaves have separate maxima. A leaf above its maximum can return
        // another leaf's data, so its rows are skipped: with an extended maximum of 0x80000004,
        // the row for 0x80000007 is not queried.
        const unsigned highest = f.leaf >= 0x80000000u ? maxExtLeaf : maxLeaf;
        if (highest < f.leaf)
            continue;
        __cpuid(f.leaf, regs[0], regs[1], regs[2], regs[3]);
        if (regs[f.reg] & f.bit)
            cpu.features |= f.feature;
    }

    char vendor[13] = {};
    if (maxLeaf >= 1) {
        __cpuid(0, regs[0], regs[1], regs[2], regs[3]);
        // The vendor text lies in EBX, EDX, ECX order, hence registers 1, 3, 2; the thirteenth
        // byte stays 0 as terminator.
        std::memcpy(vendor + 0, &regs[1], 4);
        std::memcpy(vendor + 4, &regs[3], 4);
        std::memcpy(vendor + 8, &regs[2], 4);

        // EAX bits 8 to 11 hold the base family, so 0x000306A9 gives 6. The extended family field
        // need not be added, because processors that use it already read 15 here.
        __cpuid(1, regs[0], regs[1], regs[2], regs[3]);
        // Family 6 and the extended families are the "pro" generation and later.
        if (((regs[0] >> 8) & 0xF) >= 6)
            cpu.features |= PlatformInformation::CPU_FEATURE_PRO;
        // Hyper-threading: the flag, and more than one logical processor per package.
        if ((regs[3] & (1u << 28)) && ((regs[1] >> 16) & 0xFF) > 1)
            cpu.features |= PlatformInformation::CPU_FEATURE_HTT;
    }

    // The brand string spans three leaves of 16 bytes each, and the 49th byte of text keeps it
    // terminated even when all 48 are used.
    if (maxExtLeaf >= 0x80000004u) {
        unsigned brand[12];
        for (unsigned i = 0; i < 3; ++i)
            __cpuid(0x80000002u + i, brand[i * 4 + 0], brand[i * 4 + 1], brand[i * 4 + 2], brand[i * 4 + 3]);
        char text[49] = {};
        std::memcpy(text, brand, 48);
        cpu.identifier = text;
        StringUtil::trim(cpu.identifier);
    }
    // The vendor text is only a fallback for a missing or blank brand string.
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
    // Initialisation of a local static runs once even when several threads arrive together, and
    // the returned reference stays valid after the call.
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
    // Any overlap counts, so a value combining several bits passes when just one of them is
    // present.
    return (getCpuFeatures() & static_cast<uint32>(feature)) != 0;
}

void PlatformInformation::log(Log* log)
{
    // A null argument selects the default log; with no manager or no default log, nothing is
    // written.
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
        // Pads the name to column 22 so the answers line up: "SSE" makes 11 characters with its
        // prefix and gets 11 spaces. Longer lines still get one space, which also keeps the
        // subtraction from wrapping around.
        line.append(line.size() < 22 ? 22 - line.size() : 1, ' ');
        line += hasCpuFeature(f.feature) ? ": yes" : ": no";
        log->logMessage(line);
    }
    log->logMessage("-------------------------");
}

} // namespace Vesk
