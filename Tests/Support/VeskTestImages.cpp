/*
 * Loads, saves and compares RGBA images for tests, and leaves pictures on disk when a comparison
 * fails. matchesReference loads the expected image from the test data directory and passes it to
 * imagesMatch, which compares pixel by pixel using channelDifference. An empty image stands for a
 * failed load, so it is tested for before sizes or pixels are used. Failure pictures go under the
 * test binary directory, at paths built by failureImagePath; a passing comparison writes nothing.
 */
#include "VeskTestImages.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>

namespace VeskTest {

void PrintTo(const Rgba& colour, std::ostream* os)
{
    *os << "(" << int(colour.r) << ", " << int(colour.g) << ", " << int(colour.b) << ", " << int(colour.a) << ")";
}

TestImage::TestImage(unsigned width, unsigned height, Rgba fill)
    : mWidth(width), mHeight(height), mPixels(size_t(width) * height, fill)
{
}

TestImage TestImage::loadPng(const std::string& path)
{
    int width = 0, height = 0, channels = 0;
    // The final 4 makes stb_image deliver four bytes per pixel whatever the file holds, which the
    // copy below relies on; channels receives the file's own count and is not used.
    unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    TestImage image;
    if (!pixels)
        return image;
    image = TestImage(unsigned(width), unsigned(height));
    std::copy(pixels, pixels + size_t(width) * height * 4, image.data());
    stbi_image_free(pixels);
    return image;
}

bool TestImage::savePng(const std::string& path) const
{
    const std::filesystem::path file(path);
    // A directory that can't be created raises no exception; the write below then fails and the
    // function returns false.
    std::error_code ignored;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ignored);
    // The last argument is the row stride in bytes: a 10 pixel wide image has rows of 40.
    return stbi_write_png(path.c_str(), int(mWidth), int(mHeight), 4, data(), int(mWidth) * 4) != 0;
}

// Returns the largest difference of the four channels, not their sum: (10, 20, 30, 255) against
// (12, 20, 25, 255) gives 5.
int channelDifference(const Rgba& a, const Rgba& b)
{
    return std::max({std::abs(int(a.r) - int(b.r)), std::abs(int(a.g) - int(b.g)), std::abs(int(a.b) - int(b.b)),
        std::abs(int(a.a) - int(b.a))});
}

std::string failureImagePath(const std::string& name, const std::string& kind)
{
    // Slashes and dots become underscores, so a relative path yields a single file name:
    // "ui/button.png" with kind "diff" ends in "ui_button_png-diff.png". Names that differ only in
    // replaced characters share a file.
    std::string safe = name;
    for (char& c : safe) {
        // The cast is needed because isalnum is undefined for negative values other than EOF,
        // which a plain char can hold.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            c = '_';
    }
    return std::string(VESK_TEST_BINARY_DIR) + "/test-images/" + safe + "-" + kind + ".png";
}

::testing::AssertionResult imagesMatch(
    const std::string& name, const TestImage& actual, const TestImage& expected, int tolerance)
{
    if (expected.empty())
        return ::testing::AssertionFailure() << name << ": no expected image";
    // The loop below reads both images at the same coordinates, so the sizes must agree first.
    if (actual.width() != expected.width() || actual.height() != expected.height()) {
        actual.savePng(failureImagePath(name, "actual"));
        return ::testing::AssertionFailure() << name << ": the image is " << actual.width() << "x" << actual.height()
                                             << ", expected " << expected.width() << "x" << expected.height()
                                             << " (actual image: " << failureImagePath(name, "actual") << ")";
    }
    TestImage diff(actual.width(), actual.height());
    size_t mismatches = 0;
    int worst = 0;
    unsigned firstX = 0, firstY = 0;
    for (unsigned y = 0; y < actual.height(); ++y) {
        for (unsigned x = 0; x < actual.width(); ++x) {
            const int d = channelDifference(actual.at(x, y), expected.at(x, y));
            const Rgba& e = expected.at(x, y);
            // The tolerance is inclusive: with 2, a difference of 2 passes and 3 counts as a
            // mismatch.
            if (d > tolerance) {
                if (mismatches == 0) {
                    firstX = x;
                    firstY = y;
                }
                ++mismatches;
                diff.at(x, y) = Rgba{255, 0, 0, 255};
            }
            else {
                // Matching pixels show the expected colour at a quarter of its brightness (200
                // becomes 50) and opaque, so the red mismatches stand out.
                diff.at(x, y) = Rgba{uint8_t(e.r / 4), uint8_t(e.g / 4), uint8_t(e.b / 4), 255};
            }
            worst = std::max(worst, d);
        }
    }
    if (mismatches == 0)
        return ::testing::AssertionSuccess();
    const std::string actualPath = failureImagePath(name, "actual");
    const std::string diffPath = failureImagePath(name, "diff");
    actual.savePng(actualPath);
    diff.savePng(diffPath);
    std::ostringstream first;
    PrintTo(actual.at(firstX, firstY), &first);
    first << " instead of ";
    PrintTo(expected.at(firstX, firstY), &first);
    return ::testing::AssertionFailure() << name << ": " << mismatches << " pixels differ by more than " << tolerance
                                         << " (largest difference " << worst << "; first at " << firstX << ", "
                                         << firstY << ": " << first.str() << "). Actual image: " << actualPath
                                         << ", difference image: " << diffPath;
}

::testing::AssertionResult matchesReference(const std::string& relativePath, const TestImage& actual, int tolerance)
{
    const std::string path = std::string(VESK_TEST_DATA_DIR) + "/" + relativePath;
    const TestImage expected = TestImage::loadPng(path);
    if (expected.empty()) {
        // The actual image is saved even without a reference, so it can still be looked at.
        actual.savePng(failureImagePath(relativePath, "actual"));
        return ::testing::AssertionFailure() << "cannot read the reference image " << path
                                             << " (actual image: " << failureImagePath(relativePath, "actual") << ")";
    }
    return imagesMatch(relativePath, actual, expected, tolerance);
}

} // namespace VeskTest
