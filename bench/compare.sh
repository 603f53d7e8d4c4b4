#!/bin/sh
# Times our imaging benchmarks and the whole pipeline beside Pillow's equivalents in one run and
# prints their ratios (see bench/README.md), on the synthetic and on a real photograph, plus the
# inference benchmarks with a real-size network. Figures are meant to come from a Release build.
# The photograph and the network are made into bench-data/ beside the benchmark's bin/ folder
# on the first run (the photograph needs apt-get to download Debian's python3-skimage).
# Usage: bench/compare.sh [path/to/quorv_bench] [extra pillow_baseline.py options]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bench=${1:-$here/../build/bin/quorv_bench}
[ $# -gt 0 ] && shift
build=$(dirname "$(dirname "$bench")")
cache=$build/CMakeCache.txt
type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$cache" 2>/dev/null || true)
data=$build/bench-data
/usr/bin/python3 "$here/make_photos.py" "$data" >&2
[ -f "$data/model44m.onnx" ] || /usr/bin/python3 "$here/gen_bench_model.py" "$data/model44m.onnx" >&2
echo "bench: $bench (${type:-unknown} build); $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$type" = Release ] || echo "warning: not a Release build; figures are not comparable" >&2
exec /usr/bin/python3 "$here/pillow_baseline.py" --compare "$bench" \
  --real-photo "$data/photo_real.jpg" --model "$data/model44m.onnx" "$@"
