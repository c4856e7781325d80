#!/bin/sh
# Parses the machine's Python standard library with the front end and with CPython's ast.parse
# in the same run, and prints both throughputs (process CPU time, so that a busy machine skews
# neither), their ratio, and the front end's peak memory. Then times `tarnwick metrics --format
# json` over the same files and, when radon is installed, `radon cc -s -a` on them in the same
# run (a comparison only: radon is not a dependency).
#
#   bench/run.sh [BUILD_DIR]        (make bench passes its build directory)
set -eu

build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bench/parse_bench"
if [ ! -x "$bench" ]; then
  echo "run.sh: $bench is not built (cmake --build $build --target parse_bench)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# The standard library's own .py files, without the installed third-party packages.
python3 - > "$work/files" <<'EOF'
import os, sysconfig
root = sysconfig.get_paths()["stdlib"]
files = []
for dirpath, dirnames, filenames in os.walk(root):
    dirnames[:] = sorted(d for d in dirnames if d not in ("site-packages", "dist-packages"))
    files += [os.path.join(dirpath, f) for f in filenames if f.endswith(".py")]
print("\n".join(sorted(files)))
EOF

if [ -x /usr/bin/time ]; then
  /usr/bin/time -v -o "$work/time" "$bench" "$work/files" > "$work/ours"
else
  "$bench" "$work/files" > "$work/ours"
fi
python3 "$here/cpython_parse.py" "$work/files" > "$work/cpython"

grep -v '^parse_mb_per_s=' "$work/ours"
grep -v '^parse_mb_per_s=' "$work/cpython"
ours=$(sed -n 's/^parse_mb_per_s=//p' "$work/ours")
cpython=$(sed -n 's/^parse_mb_per_s=//p' "$work/cpython")
awk -v a="$ours" -v b="$cpython" 'BEGIN { printf "ratio: %.1fx CPython (goal: at least 20x)\n", a / b }'

if [ -f "$work/time" ]; then
  awk -F': ' '/Maximum resident set size/ {
    printf "peak memory of the front end: %.1f MB (goal: under 100 MB)\n", $2 / 1024 }' \
    "$work/time"
else
  echo "peak memory: /usr/bin/time not installed (Debian package \"time\")"
fi

# CPU seconds (user + system) and peak memory of one command over the file list.
measure() {
  out=$1
  shift
  tr '\n' '\0' < "$work/files" |
    /usr/bin/time -f '%U %S %M' -o "$out" xargs -0 "$@" > /dev/null 2>&1 || true
}

if [ -x /usr/bin/time ]; then
  measure "$work/metrics_time" "$build/tarnwick" metrics --format json
  ours_cpu=$(awk '{ printf "%.2f", $1 + $2 }' "$work/metrics_time")
  ours_mb=$(awk '{ printf "%.1f", $3 / 1024 }' "$work/metrics_time")
  echo "metrics --format json: $ours_cpu s CPU, peak memory $ours_mb MB"
  if command -v radon > /dev/null 2>&1; then
    measure "$work/radon_time" radon cc -s -a
    radon_cpu=$(awk '{ printf "%.2f", $1 + $2 }' "$work/radon_time")
    echo "radon cc -s -a: $radon_cpu s CPU"
    awk -v a="$radon_cpu" -v b="$ours_cpu" \
      'BEGIN { printf "metrics ratio: %.1fx radon cc (goal: at least 50x)\n", a / b }'
  else
    echo "radon cc: not installed (Debian package \"radon\"), no comparison"
  fi
fi

# The project pass: `check --preview` over the same files with and without the project-level
# rules (clones, fan-out, corrupted output, undeclared imports, ghost scaffolding), in the same
# run, as process CPU time and peak memory. Without them the per-file rules still run, so the
# difference is the pass's own (less the ghost scan, which runs whenever preview is on).
tarnwick="$build/tarnwick"
if [ -x "$tarnwick" ] && [ -x /usr/bin/time ]; then
  printf 'ignore = ["TWK020", "TWK090", "TWK180", "TWK220", "TWK240"]\n' > "$work/without.toml"
  printf '\n' > "$work/with.toml"
  # The standard library's top-level entries, without the installed packages beneath it.
  python3 - > "$work/roots" <<'PY'
import os, sysconfig
root = sysconfig.get_paths()["stdlib"]
for name in sorted(os.listdir(root)):
    if name not in ("site-packages", "dist-packages"):
        print(os.path.join(root, name))
PY
  for run in without with; do
    xargs -d '\n' /usr/bin/time -f "%U %S %M" -o "$work/$run.time" \
      "$tarnwick" check --preview --config "$work/$run.toml" < "$work/roots" > /dev/null 2>&1 || true
  done
  awk 'NR == FNR { cpu0 = $1 + $2; mem0 = $3; next } { cpu1 = $1 + $2; mem1 = $3 }
    END { printf "project pass: check --preview %.2f s without, %.2f s with (+%.0f%%); peak memory %.0f MB without, %.0f MB with\n",
                  cpu0, cpu1, (cpu1 / cpu0 - 1) * 100, mem0 / 1024, mem1 / 1024 }' \
    "$work/without.time" "$work/with.time"
else
  echo "project pass: $tarnwick or /usr/bin/time missing"
fi

# Every import-graph figure of the JSON report (graph_bench: cycles, propagation cost,
# modularity, concentration) on synthetic repositories of 1,250 to 20,000 modules, shaped like
# site-packages and like one monolith, in CPU time per size.
graph_bench="$build/bench/graph_bench"
if [ -x "$graph_bench" ]; then
  "$graph_bench" --benchmark_filter=BM_Figures 2>/dev/null |
    awk '/^BM_Figures\// && $5 == "ns" { printf "import graph figures, %s: %.1f ms CPU\n", substr($1, 12), $4 / 1e6 }'
else
  echo "import graph: $graph_bench is not built"
fi
