// The processor report written at initialisation.
#include <VeskPlatformInformation.h>

#include "VeskTestSupport.h"

using namespace Vesk;

class PlatformInfo : public VeskTest::QuietLogFixture { };

TEST_F(PlatformInfo, LogListsIdentityAndEveryFeature)
{
    PlatformInformation::log();
    const std::vector<std::string> lines = mCapture->messages();
    const char* const names[] = {"SSE", "SSE2", "SSE3", "SSE41", "SSE42", "MMX", "MMXEXT", "3DNOW", "3DNOWEXT", "CMOV",
        "TSC", "INVARIANT TSC", "FPU", "PRO", "HT"};
    const size_t featureCount = sizeof(names) / sizeof(names[0]);
    // Title, upper rule, CPU ID and closing rule are the four extra lines, so 15 features make 19
    // lines. This has to be an ASSERT because the loop below indexes up to lines[17].
    ASSERT_EQ(lines.size(), featureCount + 4);
    EXPECT_EQ(lines[0], "CPU Identifier & Features");
    EXPECT_EQ(lines[1], std::string(25, '-'));
    EXPECT_EQ(lines[2], " *   CPU ID: " + PlatformInformation::getCpuIdentifier());
    EXPECT_FALSE(PlatformInformation::getCpuIdentifier().empty());
    for (size_t i = 0; i < featureCount; ++i) {
        const std::string& line = lines[3 + i];
        // The name starts at column 8 and runs to the colon. Only the padding after it is stripped
        // below, so the inner blank of "INVARIANT TSC" survives.
        const std::string name = line.substr(8, line.find(':') - 8);
        EXPECT_EQ(name.substr(0, name.find_last_not_of(' ') + 1), names[i]) << line;
        // The size tests keep the unsigned subtraction from wrapping on a very short line.
        const bool yes = line.size() > 5 && line.compare(line.size() - 5, 5, ": yes") == 0;
        const bool no = line.size() > 4 && line.compare(line.size() - 4, 4, ": no") == 0;
        EXPECT_TRUE(yes || no) << line;
        // The position in names doubles as the bit number: "SSE41" at index 3 is checked against 1
        // << 3 = 8. A feature added to the enumeration needs its name at the matching place in the
        // list.
        EXPECT_EQ(yes, PlatformInformation::hasCpuFeature(static_cast<PlatformInformation::CpuFeatures>(1 << i)))
            << line;
    }
    EXPECT_EQ(lines.back(), std::string(25, '-'));
}

#if defined(__x86_64__)
TEST(PlatformInformation, EveryX86_64HasTheBaseline)
{
    // The x86-64 baseline: a detector that reports none of these is broken.
    const uint32 baseline = PlatformInformation::CPU_FEATURE_SSE | PlatformInformation::CPU_FEATURE_SSE2 |
        PlatformInformation::CPU_FEATURE_MMX | PlatformInformation::CPU_FEATURE_CMOV |
        PlatformInformation::CPU_FEATURE_FPU | PlatformInformation::CPU_FEATURE_TSC;
    // The mask drops whatever else the processor offers, so only a missing baseline bit can fail.
    EXPECT_EQ(PlatformInformation::getCpuFeatures() & baseline, baseline);
    EXPECT_FALSE(PlatformInformation::hasCpuFeature(PlatformInformation::CPU_FEATURE_NONE));
}
#endif
