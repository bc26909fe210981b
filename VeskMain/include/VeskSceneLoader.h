#ifndef VESK_SCENE_LOADER_H
#define VESK_SCENE_LOADER_H

#include "VeskPrerequisites.h"

namespace Vesk {

/// Reads a scene description file and builds its content under a scene node. Registered with the
/// SceneLoaderManager for the file extensions it understands; the manager does not own it.
class VESK_EXPORT SceneLoader {
public:
    virtual ~SceneLoader();

    /// Builds the scene read from `stream` below `rootNode`, loading what it needs from `groupName`.
    virtual void load(const DataStreamPtr& stream, const String& groupName, SceneNode* rootNode) = 0;
};

} // namespace Vesk

#endif
