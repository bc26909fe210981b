#ifndef VESK_TEST_PLUGINS_H
#define VESK_TEST_PLUGINS_H

// Helpers for tests that load plug-in libraries and follow them through the log.

#include "VeskTestSupport.h"

#include <string>

namespace VeskTest {

/// The folder the plug-in libraries are built into (absolute, without a final "/").
std::string pluginDir();
/// The built library of a plug-in target, with its ".so" suffix.
std::string pluginFile(const std::string& target);
/// Copies a built plug-in library to `destination` (creating its folders) and returns `destination`.
std::string copyPlugin(const std::string& target, const std::string& destination);

/// How many captured messages equal `text` exactly.
int countMessages(const LogCapture& capture, const std::string& text);
/// How many captured messages begin with `prefix`.
int countMessagesStartingWith(const LogCapture& capture, const std::string& prefix);
/// The index of the first captured message equal to `text` at or after `from`, or -1.
int indexOfMessage(const LogCapture& capture, const std::string& text, size_t from = 0);

} // namespace VeskTest

#endif
