#ifndef VESK_EMBEDDED_ZIP_IMAGES_H
#define VESK_EMBEDDED_ZIP_IMAGES_H

// The registry of zip images held in memory, and the file-like handles through which zziplib reads them.
// Process-wide and unlocked, like the factory that fills it.

#include "VeskPrerequisites.h"

namespace Vesk {
namespace EmbeddedZipImages {

/// Applied to every block read from an image, with the block's position; false fails the read.
typedef bool (*DecodeFunc)(size_t pos, void* buf, size_t len);

/// Registers (or replaces) an image; the data is the caller's.
void add(const String& name, const uint8* data, size_t size, DecodeFunc decode);
void remove(const String& name);

/// A handle on the image registered under `name`, with its own position and its own copy of the
/// registration (forgetting the name does not pull the image away from it); -1 and errno when there is no
/// such image.
int open(const char* name);
/// 0, or -1 and errno for an unknown handle.
int close(int handle);
/// Copies from the position (cut at the end of the image), decodes, and moves on. The count delivered, 0
/// at or past the end, or -1 and errno when the handle is unknown or the decoder refuses the block.
int64 read(int handle, void* buf, size_t len);
/// Positions like lseek: from the start (SEEK_SET), from the position (SEEK_CUR) or from the end, that is
/// the size plus the offset (SEEK_END). Every position from 0 on is valid, the size and beyond included.
/// The new position, or -1 and errno (nothing moves) for a negative result or an unknown handle.
int64 seek(int handle, int64 offset, int whence);
/// The image size, or -1 and errno for an unknown handle.
int64 size(int handle);

} // namespace EmbeddedZipImages
} // namespace Vesk

#endif
