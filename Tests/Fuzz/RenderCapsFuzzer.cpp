// The capability-file parser: ".rendercaps" files describe devices a render system can be made to act as.
// They are written by hand and read from folders and archives the host points at.
//
// The input is the file. It is parsed into a capabilities manager, and every device it defines is reported to
// the log. Each is then written back and the text parsed again: writing what was read back must give the same
// text, so nothing the parser stores is lost or changed by the writer (values holding a carriage return
// aside, see below).

#include "VeskFuzzSupport.h"

#include <VeskLogManager.h>
#include <VeskRenderSystemCapabilities.h>
#include <VeskRenderSystemCapabilitiesManager.h>
#include <VeskRenderSystemCapabilitiesSerializer.h>

#include <map>
#include <memory>

namespace RenderCapsFuzz {

using Vesk::RenderSystemCapabilitiesManager;
using Vesk::String;

// Each device the manager holds, written as a block of its own.
std::map<String, String> writtenBlocks(const RenderSystemCapabilitiesManager& manager)
{
    Vesk::RenderSystemCapabilitiesSerializer writer;
    std::map<String, String> blocks;
    for (const auto& entry : manager.getCapabilities()) {
        VeskFuzz::check(entry.second != nullptr, "a registered device has capabilities");
        blocks[entry.first] = writer.writeString(entry.second, entry.first);
    }
    return blocks;
}

} // namespace RenderCapsFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace RenderCapsFuzz;
    VeskFuzz::ensureQuietLog();

    std::map<String, String> first;
    {
        RenderSystemCapabilitiesManager manager;
        Vesk::DataStreamPtr stream = VeskFuzz::makeMemoryStream(data, size, "fuzz.rendercaps");
        manager.parseCapabilitiesFromStream(stream);
        Vesk::Log* log = Vesk::LogManager::getSingleton().getDefaultLog();
        for (const auto& entry : manager.getCapabilities())
            entry.second->log(log);
        first = writtenBlocks(manager);
    }

    for (const auto& block : first) {
        // Lines are trimmed of carriage returns but not split at them, so a value holding one (a stray
        // carriage return inside a line) is kept as read, yet may not survive being written on a line of its
        // own.
        if (block.second.find('\r') != String::npos)
            continue;
        RenderSystemCapabilitiesManager manager;
        Vesk::DataStreamPtr stream = VeskFuzz::makeMemoryStream(
            reinterpret_cast<const uint8_t*>(block.second.data()), block.second.size(), "written.rendercaps");
        manager.parseCapabilitiesFromStream(stream);
        const std::map<String, String> again = writtenBlocks(manager);
        VeskFuzz::check(
            again.size() == 1 && again.begin()->first == block.first, "a written device is read back under its name");
        VeskFuzz::check(again.begin()->second == block.second, "a written device is read back unchanged");
    }
    return 0;
}
