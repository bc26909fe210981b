/*
 * Serves blocks of memory through integer handles that behave like POSIX files. add files a block
 * under a name, open copies that entry into a second map keyed by handle, and the other calls look
 * the handle up with findOpenImage, which sets errno when it fails. The bytes themselves are not
 * copied on registration, so they must outlive both the entry and its open handles.
 */
#include "VeskEmbeddedZipImages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>

namespace Vesk {
namespace EmbeddedZipImages {

namespace {

struct Image {
    const uint8* data;
    size_t size;
    // May be null, in which case read delivers the bytes as stored.
    DecodeFunc decode;
};

struct OpenImage {
    Image image;
    int64 pos;
};

std::map<String, Image>& registeredImages()
{
    // A local static is built on first use, so images can be registered during static
    // initialisation.
    static std::map<String, Image> images;
    return images;
}

std::map<int, OpenImage>& openImages()
{
    static std::map<int, OpenImage> handles;
    return handles;
}

OpenImage* findOpenImage(int handle)
{
    const auto it = openImages().find(handle);
    if (it == openImages().end()) {
        errno = EBADF;
        return nullptr;
    }
    return &it->second;
}

} // namespace

void add(const String& name, const uint8* data, size_t size, DecodeFunc decode)
{
    registeredImages()[name] = Image{data, size, decode};
}

void remove(const String& name)
{
    registeredImages().erase(name);
}

int open(const char* name)
{
    const auto it = registeredImages().find(name);
    if (it == registeredImages().end()) {
        errno = ENOENT;
        return -1;
    }
    static int lastHandle = 0;
    std::map<int, OpenImage>& handles = openImages();
    // Handles run from 1 up and wrap from the largest int back to 1, skipping those still open, so
    // none is 0 or equal to the -1 of a failure.
    do
        lastHandle = lastHandle == std::numeric_limits<int>::max() ? 1 : lastHandle + 1;
    while (handles.count(lastHandle));
    handles[lastHandle] = OpenImage{it->second, 0};
    return lastHandle;
}

int close(int handle)
{
    if (!findOpenImage(handle))
        return -1;
    openImages().erase(handle);
    return 0;
}

int64 read(int handle, void* buf, size_t len)
{
    OpenImage* open = findOpenImage(handle);
    if (!open)
        return -1;
    const Image& image = open->image;
    // seek may leave the position past the end; testing that first keeps the subtraction below
    // from wrapping around.
    if (open->pos >= static_cast<int64>(image.size))
        return 0;
    const size_t pos = static_cast<size_t>(open->pos);
    // With 100 bytes, position 90 and len 32, this gives 10.
    const size_t count = std::min(len, image.size - pos);
    memcpy(buf, image.data + pos, count);
    // The decoder works on the caller's copy. If it refuses, buf is already overwritten but the
    // position stays.
    if (image.decode && !image.decode(pos, buf, count)) {
        errno = EIO;
        return -1;
    }
    open->pos += static_cast<int64>(count);
    return static_cast<int64>(count);
}

int64 seek(int handle, int64 offset, int whence)
{
    OpenImage* open = findOpenImage(handle);
    if (!open)
        return -1;
    int64 base;
    switch (whence) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = open->pos;
        break;
    case SEEK_END:
        base = static_cast<int64>(open->image.size);
        break;
    default:
        errno = EINVAL;
        return -1;
    }
    // Tested before adding, as signed overflow is undefined. From base 100, an offset of -100
    // gives 0 and -101 is refused.
    if ((offset < 0 && offset < -base) || (offset > 0 && offset > std::numeric_limits<int64>::max() - base)) {
        errno = EINVAL;
        return -1;
    }
    open->pos = base + offset;
    return open->pos;
}

int64 size(int handle)
{
    const OpenImage* open = findOpenImage(handle);
    return open ? static_cast<int64>(open->image.size) : -1;
}

} // namespace EmbeddedZipImages
} // namespace Vesk
