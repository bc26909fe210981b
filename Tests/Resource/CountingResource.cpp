/*
 * Gives the two parameter commands their storage, shared by all CountingResource objects.
 */
#include "CountingResource.h"

namespace VeskTest {

CountingResource::CmdPayload CountingResource::msCmdPayload;
CountingResource::CmdReadFile CountingResource::msCmdReadFile;

} // namespace VeskTest
