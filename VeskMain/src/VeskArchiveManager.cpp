#include "VeskArchiveManager.h"

#include "VeskArchive.h"
#include "VeskArchiveFactory.h"
#include "VeskException.h"
#include "VeskLogManager.h"

#include <memory>

VESK_DEFINE_SINGLETON(ArchiveManager)

namespace Vesk {

ArchiveManager::ArchiveManager() = default;

ArchiveManager::~ArchiveManager()
{
    // Each archive goes back to the factory that made it.
    for (auto& entry : mArchives) {
        Archive* arch = entry.second;
        try {
            arch->unload();
        }
        catch (const std::exception& e) {
            if (LogManager* lm = LogManager::getSingletonPtr())
                lm->logMessage(
                    "ArchiveManager::~ArchiveManager - cannot unload archive " + entry.first + ": " + e.what(),
                    MSG_CRITICAL);
        }
        destroyThroughFactory(arch);
    }
    mArchives.clear();
}

ArchiveFactory* ArchiveManager::factoryFor(const String& archiveType) const
{
    const auto it = mArchFactories.find(archiveType);
    return it == mArchFactories.end() ? nullptr : it->second;
}

Archive* ArchiveManager::load(const String& filename, const String& archiveType, bool readOnly)
{
    const auto existing = mArchives.find(filename);
    if (existing != mArchives.end()) {
        VESK_CHECK(
            existing->second->isReadOnly() == readOnly, "existing archive location has different readOnly status");
        return existing->second;
    }

    ArchiveFactory* factory = factoryFor(archiveType);
    if (!factory) {
        VESK_THROW(Exception::EXC_ITEM_IDENTITY,
            "Cannot find an archive factory to deal with archive of type " + archiveType, "ArchiveManager::load");
    }

    Archive* arch = factory->createInstance(filename, readOnly);
    try {
        arch->load();
    }
    catch (...) {
        // An archive that cannot be read is not kept; the caller sees the reason.
        factory->destroyInstance(arch);
        throw;
    }
    mArchives[filename] = arch;
    return arch;
}

void ArchiveManager::unload(Archive* arch)
{
    if (arch)
        unload(arch->getName());
}

void ArchiveManager::unload(const String& filename)
{
    const auto it = mArchives.find(filename);
    if (it == mArchives.end())
        return;
    Archive* arch = it->second;
    // Forgotten and destroyed even when its unload fails, so that the manager never holds a half-released
    // archive.
    mArchives.erase(it);
    try {
        arch->unload();
    }
    catch (...) {
        destroyThroughFactory(arch);
        throw;
    }
    destroyThroughFactory(arch);
}

void ArchiveManager::destroyThroughFactory(Archive* arch)
{
    // A factory that is gone by now (the host removed it first) cannot take the archive back.
    if (ArchiveFactory* factory = factoryFor(arch->getType()))
        factory->destroyInstance(arch);
}

ArchiveManager::ArchiveMapIterator ArchiveManager::getArchiveIterator()
{
    return ArchiveMapIterator(mArchives.begin(), mArchives.end());
}

void ArchiveManager::addArchiveFactory(ArchiveFactory* factory)
{
    VESK_CHECK(factory, "an archive factory is required");
    const String& type = factory->getType();
    mArchFactories[type] = factory;
    if (LogManager* lm = LogManager::getSingletonPtr())
        lm->logMessage("ArchiveFactory for archive type " + type + " registered.", MSG_NORMAL);
}

} // namespace Vesk
