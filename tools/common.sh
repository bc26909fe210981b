# Shared by ./test.sh and ./demo.sh: installs what is missing and points the compile cache at a place that
# survives clean clones, so a fresh checkout on the same machine reuses earlier compiles.
set -euo pipefail

VESK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$VESK_ROOT"

"$VESK_ROOT/tools/setup.sh"

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vesk-ccache}"
export CCACHE_BASEDIR="$VESK_ROOT"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

vesk_jobs() {
  local n
  n=$(nproc 2>/dev/null || echo 2)
  echo "$n"
}

vesk_elapsed() {
  local start=$1
  local now
  now=$(date +%s)
  printf '%dm%02ds' $(((now - start) / 60)) $(((now - start) % 60))
}
