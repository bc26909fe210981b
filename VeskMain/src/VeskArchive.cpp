/*
 * Supplies refusing defaults for creating and removing files, so an archive type without write
 * support needs neither, while a writable one overrides both.
 */
#include "VeskArchive.h"

#include "VeskArchiveFactory.h"
#include "VeskException.h"

namespace Vesk {

Archive::~Archive() = default;

DataStreamPtr Archive::create(const String&)
{
    VESK_THROW(Exception::EXC_NOT_IMPLEMENTED, "This archive does not support creation of files.", "Archive::create");
}

void Archive::remove(const String&)
{
    VESK_THROW(Exception::EXC_NOT_IMPLEMENTED, "This archive does not support removal of files.", "Archive::remove");
}

ArchiveFactory::~ArchiveFactory() = default;

} // namespace Vesk
