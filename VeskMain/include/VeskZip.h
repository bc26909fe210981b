#ifndef VESK_ZIP_H
#define VESK_ZIP_H

#include "VeskArchiveFactory.h"
#include "VeskPrerequisites.h"

namespace Vesk {

/// Makes "Zip" archives: a zip file, read-only, whose names are case-sensitive. Entries are read through a
/// stream that keeps the last bytes it delivered, so that the short backward skips of line readers do not
/// restart the decompressor.
class VESK_EXPORT ZipArchiveFactory : public ArchiveFactory {
public:
    const String& getType() const override;
    using ArchiveFactory::createInstance;
    Archive* createInstance(const String& name, bool readOnly) override;
    void destroyInstance(Archive* ptr) override;
};

/// Makes "EmbeddedZip" archives: zip files whose images the host holds in memory and registers by name.
///
/// The registry is process-wide and takes no locks.
class VESK_EXPORT EmbeddedZipArchiveFactory : public ZipArchiveFactory {
public:
    /// Called on every block read from an image, with the block's position in the image; it may change the
    /// bytes in place (to decode them). Returning false fails the read.
    typedef bool (*DecryptEmbeddedZipFileFunc)(size_t pos, void* buf, size_t len);

    const String& getType() const override;
    using ZipArchiveFactory::createInstance;
    /// A zip archive over the image registered under `name`; loading it fails when there is none.
    Archive* createInstance(const String& name, bool readOnly) override;

    /// Registers (or replaces) a zip image under a name. The image is not copied: it must stay alive, and
    /// unchanged, while archives read it.
    static void addEmbbeddedFile(
        const String& name, const uint8* fileData, size_t fileSize, DecryptEmbeddedZipFileFunc decryptFunc);
    /// Forgets an image. Archives already reading it keep their view of it.
    static void removeEmbbeddedFile(const String& name);
};

} // namespace Vesk

#endif
