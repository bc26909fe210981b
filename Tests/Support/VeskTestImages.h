#ifndef VESK_TEST_IMAGES_H
#define VESK_TEST_IMAGES_H

// Images for tests that check rendered pixels: 8-bit RGBA, rows top-down, PNG reading and writing, and a
// comparison with a tolerance that keeps the actual and the difference image when it fails.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VeskTest {

struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Rgba& o) const { return !(*this == o); }
};

/// Prints as "(r, g, b, a)" in test messages.
void PrintTo(const Rgba& colour, std::ostream* os);

/// An 8-bit RGBA image, rows top-down.
class TestImage {
public:
    TestImage() = default;
    TestImage(unsigned width, unsigned height, Rgba fill = Rgba{0, 0, 0, 0});

    unsigned width() const { return mWidth; }
    unsigned height() const { return mHeight; }
    bool empty() const { return mPixels.empty(); }
    Rgba& at(unsigned x, unsigned y) { return mPixels[size_t(y) * mWidth + x]; }
    const Rgba& at(unsigned x, unsigned y) const { return mPixels[size_t(y) * mWidth + x]; }
    uint8_t* data() { return reinterpret_cast<uint8_t*>(mPixels.data()); }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(mPixels.data()); }

    /// Reads a PNG (any channel layout, converted to RGBA); an empty image when it cannot be read.
    static TestImage loadPng(const std::string& path);
    /// Writes the image as a PNG, creating the folders; false on failure.
    bool savePng(const std::string& path) const;

private:
    unsigned mWidth = 0;
    unsigned mHeight = 0;
    std::vector<Rgba> mPixels;
};

/// The largest difference of any channel of two colours.
int channelDifference(const Rgba& a, const Rgba& b);

/// Succeeds when every pixel of `actual` is within `tolerance` of `expected` in every channel. Otherwise the
/// actual image and a difference image (mismatching pixels red, the rest dimmed) are written to
/// failureImagePath(name) and the message names them.
::testing::AssertionResult imagesMatch(
    const std::string& name, const TestImage& actual, const TestImage& expected, int tolerance);
/// The same against the PNG `Data/<relativePath>`.
::testing::AssertionResult matchesReference(const std::string& relativePath, const TestImage& actual, int tolerance);

/// Where a failing comparison named `name` keeps its images (under the build folder); `kind` is "actual" or
/// "diff".
std::string failureImagePath(const std::string& name, const std::string& kind);

} // namespace VeskTest

#endif
