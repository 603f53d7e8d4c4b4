#!/bin/sh
# Times our imaging benchmarks and the whole pipeline beside Pillow's equivalents in one run and
# prints their ratios (see bench/README.md). Figures are meant to come from a Release build.
# Usage: bench/compare.sh [path/to/quorv_bench] [extra pillow_baseline.py options]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bench=${1:-$here/../build/bin/quorv_bench}
[ $# -gt 0 ] && shift
cache=$(dirname "$(dirname "$bench")")/CMakeCache.txt
type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$cache" 2>/dev/null || true)
echo "bench: $bench (${type:-unknown} build); $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$type" = Release ] || echo "warning: not a Release build; figures are not comparable" >&2
exec /usr/bin/python3 "$here/pillow_baseline.py" --compare "$bench" "$@"
