/*
 * Serves named memory blocks as files of an archive. appendFile() records a block, and open()
 * wraps the recorded block in a stream. The factory keeps its archives in a registry keyed by
 * name, which owns them until destroyInstance() erases the entry.
 */
#include "VeskMemoryArchive.h"

#include "VeskException.h"

#include <algorithm>
#include <map>
#include <memory>

namespace Vesk {

namespace MemoryArchiveRegistry {

// Being local to the function, the map is built at the first call, so it is ready even for callers
// running during static initialisation.
std::map<String, std::unique_ptr<MemoryArchive>>& archives()
{
    static std::map<String, std::unique_ptr<MemoryArchive>> byName;
    return byName;
}

} // namespace MemoryArchiveRegistry

MemoryArchive::MemoryArchive(const String& name, const String& archType) : Archive(name, archType)
{
}

MemoryArchive::~MemoryArchive() = default;

// The first entry with the name wins, so a later duplicate stays hidden behind it. An unknown name
// gives a null stream pointer, not an exception.
DataStreamPtr MemoryArchive::open(const String& filename, bool)
{
    for (const Entry& entry : mEntries) {
        if (entry.name == filename)
            return DataStreamPtr(new MemoryDataStream(entry.data, static_cast<size_t>(entry.size), false, true));
    }
    return DataStreamPtr();
}

StringVectorPtr MemoryArchive::list(bool, bool) const
{
    return StringVectorPtr(new StringVector());
}

FileInfoListPtr MemoryArchive::listFileInfo(bool, bool) const
{
    return FileInfoListPtr(new FileInfoList());
}

StringVectorPtr MemoryArchive::find(const String&, bool, bool) const
{
    return StringVectorPtr(new StringVector());
}

FileInfoListPtr MemoryArchive::findFileInfo(const String&, bool, bool) const
{
    return FileInfoListPtr(new FileInfoList());
}

bool MemoryArchive::exists(const String& filename) const
{
    return std::any_of(mEntries.begin(), mEntries.end(), [&](const Entry& e) { return e.name == filename; });
}

void MemoryArchive::appendFile(const char* name, char* data, int size)
{
    VESK_CHECK(name, "a file of a memory archive needs a name");
    // A negative size would become an enormous length in the stream over the block.
    if (size < 0 || (!data && size > 0)) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            "Invalid block for file " + String(name) + " of memory archive " + mName, "MemoryArchive::appendFile");
    }
    // No bytes are copied here: the block must stay valid while it can still be opened. Null data
    // gets this far only with size 0.
    mEntries.push_back(Entry{data, size, String(name)});
}

void MemoryArchive::clear()
{
    mEntries.clear();
}

const String& MemoryArchiveFactory::getType() const
{
    static const String name = "Memory";
    return name;
}

Archive* MemoryArchiveFactory::createInstance(const String& name, bool)
{
    return getArchive(name);
}

void MemoryArchiveFactory::destroyInstance(Archive* ptr)
{
    auto& archives = MemoryArchiveRegistry::archives();
    for (auto it = archives.begin(); it != archives.end(); ++it) {
        if (it->second.get() == ptr) {
            // Erasing deletes the archive and invalidates the iterator, hence the immediate
            // return.
            archives.erase(it);
            return;
        }
    }
    // Every archive this factory makes is registered: anything else is not its own to delete (or is gone
    // already).
}

MemoryArchive* MemoryArchiveFactory::getArchive(const String& name)
{
    // operator[] adds an empty slot for a new name, filled just below; a known name yields the
    // existing archive, so callers using the same name share one object.
    std::unique_ptr<MemoryArchive>& slot = MemoryArchiveRegistry::archives()[name];
    if (!slot)
        slot.reset(new MemoryArchive(name, "Memory"));
    return slot.get();
}

} // namespace Vesk
