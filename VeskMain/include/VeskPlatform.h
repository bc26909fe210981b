#ifndef VESK_PLATFORM_H
#define VESK_PLATFORM_H

// Compiler and platform switches, and the export macro of the engine library.

#include "VeskBuildSettings.h"
#include "VeskExports.h"

#if defined(__GNUC__) || defined(__clang__)
#define VESK_FUNCTION_SIGNATURE __PRETTY_FUNCTION__
#define VESK_LIKELY(x) __builtin_expect(!!(x), 1)
#define VESK_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define VESK_NO_SANITIZE_VPTR __attribute__((no_sanitize("vptr")))
#else
#define VESK_NO_SANITIZE_VPTR
#define VESK_FUNCTION_SIGNATURE __func__
#define VESK_LIKELY(x) (x)
#define VESK_UNLIKELY(x) (x)
#endif

// Plug-in modules export only their two entry points.
#define VESK_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// Shared libraries carry this suffix on this platform.
#define VESK_DYNLIB_SUFFIX ".so"

#endif
