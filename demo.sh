#!/usr/bin/env bash
# Installs what is missing, builds the demo and runs it. Arguments are passed to the demo
# (for example --window to render in a window instead of to an image).
source "$(dirname "${BASH_SOURCE[0]}")/tools/common.sh"

cmake --preset release >/dev/null
cmake --build --preset release -j "$(vesk_jobs)" --target VeskDemo
exec "$VESK_ROOT/build/release/bin/VeskDemo" "$@"
