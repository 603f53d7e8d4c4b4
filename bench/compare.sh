#!/bin/sh
# Times our imaging benchmarks and Pillow's equivalents in one run and prints their ratio.
# Usage: bench/compare.sh [path/to/quorv_bench] [extra pillow_baseline.py options]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bench=${1:-$here/../build/bin/quorv_bench}
[ $# -gt 0 ] && shift
exec /usr/bin/python3 "$here/pillow_baseline.py" --compare "$bench" "$@"
