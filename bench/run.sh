#!/bin/sh
# Whole-process comparisons, each run one process launch, all in the same run of this script:
#
# 1. Over the machine's standard library and over its site-packages: CPython's ast.parse over
#    the same files (bench/cpython_parse.py), then `check` with every rule off, `check`,
#    `check --preview` and `metrics --format json`, each with --threads 1 and with every thread.
#    For each: wall time, throughput, peak memory and the speed-up over ast.parse; then, per
#    command, the time per MB over site-packages divided by that over the standard library (1.0
#    means the cost grows linearly with the tree).
# 2. The front end alone over the standard library against ast.parse (process CPU time), and its
#    peak memory.
# 3. `radon cc -s -a` against `metrics --format json` when radon is installed (a comparison
#    only: radon is not a dependency), and the project pass's share of `check --preview`, in all
#    and rule by rule.
# 4. Memory that should not follow the tree: site-packages three times over against once, and
#    one large generated file of each of five shapes against its size.
# 5. Every import-graph figure on synthetic repositories of growing size (graph_bench).
#
# The machine may be shared: compare figures of one run with each other, not across runs. Wall
# time is what a user waits; CPU time (user + system, all threads) is the work done, which a
# busy machine disturbs less.
#
#   bench/run.sh [BUILD_DIR]        (make bench passes its build directory)
set -eu

build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bench/parse_bench"
tarnwick="$build/tarnwick"
for program in "$bench" "$tarnwick"; do
  if [ ! -x "$program" ]; then
    echo "run.sh: $program is not built (cmake --build $build)" >&2
    exit 2
  fi
done
if [ ! -x /usr/bin/time ]; then
  echo "run.sh: /usr/bin/time is missing (Debian package \"time\")" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# The trees: the standard library's top-level entries without the installed packages, and
# site-packages. Each gets its roots (what tarnwick is given) and its .py files (what ast.parse
# reads), walked as tarnwick walks: hidden entries skipped.
python3 - "$work" <<'EOF'
import os, site, sys, sysconfig
work = sys.argv[1]
stdlib = sysconfig.get_paths()["stdlib"]
packages = site.getsitepackages()[0]
trees = {
    "stdlib": [os.path.join(stdlib, n) for n in sorted(os.listdir(stdlib))
               if n not in ("site-packages", "dist-packages") and not n.startswith(".")],
    "site-packages": [packages],
}
for name, roots in trees.items():
    files = []
    for root in roots:
        if os.path.isfile(root):
            if root.endswith(".py"):
                files.append(root)
            continue
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith("."))
            files += [os.path.join(dirpath, f) for f in sorted(filenames)
                      if f.endswith(".py") and not f.startswith(".")]
    with open(os.path.join(work, name + ".roots"), "w") as f:
        f.write("\n".join(roots) + "\n")
    with open(os.path.join(work, name + ".files"), "w") as f:
        f.write("\n".join(files) + "\n")
EOF

printf 'ignore = ["TWK"]\n' > "$work/rules_off.toml"
printf '\n' > "$work/defaults.toml"
cpus=$(nproc)

# One process launch under /usr/bin/time: appends "label wall_s user_s sys_s peak_kb" to
# $work/$tree.runs;
# its standard output is left in $work/last.out.
timed() {
  tree=$1
  label=$2
  shift 2
  /usr/bin/time -f '%e %U %S %M' -o "$work/last.time" "$@" > "$work/last.out" 2> /dev/null || true
  printf '%s %s\n' "$label" "$(cat "$work/last.time" | tail -n 1)" >> "$work/$tree.runs"
}

for tree in stdlib site-packages; do
  : > "$work/$tree.runs"
  roots="$work/$tree.roots"
  timed "$tree" "ast.parse|1" python3 "$here/cpython_parse.py" "$work/$tree.files"
  cp "$work/last.out" "$work/$tree.cpython"
  for threads in 1 "$cpus"; do
    timed "$tree" "check,_every_rule_off|$threads" \
      xargs -d '\n' -a "$roots" "$tarnwick" check --config "$work/rules_off.toml" --threads "$threads"
    timed "$tree" "check|$threads" \
      xargs -d '\n' -a "$roots" "$tarnwick" check --config "$work/defaults.toml" --threads "$threads"
    timed "$tree" "check_--preview|$threads" \
      xargs -d '\n' -a "$roots" "$tarnwick" check --preview --config "$work/defaults.toml" \
      --threads "$threads"
    timed "$tree" "metrics_--format_json|$threads" \
      xargs -d '\n' -a "$roots" "$tarnwick" metrics --format json --config "$work/defaults.toml" \
      --threads "$threads"
  done
done

mb_of() { awk '{ n++; s += $0 } END { printf "%.1f", s / 1e6 }' "$1"; }
for tree in stdlib site-packages; do
  tr '\n' '\0' < "$work/$tree.files" | xargs -0 stat -c %s > "$work/$tree.sizes"
done

echo "machine: $(nproc) CPU(s) allowed, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
for tree in stdlib site-packages; do
  mb=$(mb_of "$work/$tree.sizes")
  echo
  echo "$tree: $(wc -l < "$work/$tree.files") files, $mb MB ($(head -n 1 "$work/$tree.cpython"))"
  printf '  %-24s %7s %8s %8s %8s %8s %12s\n' "run" "threads" "wall s" "CPU s" "MB/s" "peak MB" \
    "vs ast.parse"
  awk -v mb="$mb" '
    { split($1, key, "|"); label = key[1]; gsub("_", " ", label)
      if (NR == 1) base = $2
      printf "  %-24s %7s %8.2f %8.2f %8.1f %8.1f %11.1fx\n", label, key[2], $2, $3 + $4, mb / $2,
             $5 / 1024, base / $2 }' "$work/$tree.runs"
done
echo
echo "growth: time per MB over site-packages / time per MB over stdlib (1.00 = linear)"
std_mb=$(mb_of "$work/stdlib.sizes")
pkg_mb=$(mb_of "$work/site-packages.sizes")
awk -v a="$std_mb" -v b="$pkg_mb" '
  NR == FNR { std[$1] = $2; next }
  { split($1, key, "|"); label = key[1]; gsub("_", " ", label)
    printf "  %-24s %7s %8.2f\n", label, key[2], ($2 / b) / (std[$1] / a) }' \
  "$work/stdlib.runs" "$work/site-packages.runs"

# The front end alone, process CPU time, over the standard library.
echo
/usr/bin/time -v -o "$work/front.time" "$bench" "$work/stdlib.files" > "$work/ours"
grep -v '^parse_mb_per_s=' "$work/ours"
grep -v '^parse_mb_per_s=' "$work/stdlib.cpython"
ours=$(sed -n 's/^parse_mb_per_s=//p' "$work/ours")
cpython=$(sed -n 's/^parse_mb_per_s=//p' "$work/stdlib.cpython")
awk -v a="$ours" -v b="$cpython" 'BEGIN { printf "front end: %.1fx CPython ast.parse\n", a / b }'
awk -F': ' '/Maximum resident set size/ {
  printf "peak memory of the front end: %.1f MB\n", $2 / 1024 }' "$work/front.time"

# radon against metrics, process CPU time, over the standard library.
cpu_of() {
  out=$1
  shift
  /usr/bin/time -f '%U %S' -o "$out" "$@" > /dev/null 2>&1 || true
  awk '{ printf "%.2f", $1 + $2 }' "$out"
}
ours_cpu=$(cpu_of "$work/metrics.cpu" xargs -d '\n' -a "$work/stdlib.roots" "$tarnwick" metrics \
  --format json --threads 1)
echo "metrics --format json, one thread: $ours_cpu s CPU"
if command -v radon > /dev/null 2>&1; then
  radon_cpu=$(cpu_of "$work/radon.cpu" xargs -d '\n' -a "$work/stdlib.roots" radon cc -s -a)
  echo "radon cc -s -a: $radon_cpu s CPU"
  awk -v a="$radon_cpu" -v b="$ours_cpu" 'BEGIN { printf "metrics: %.1fx radon cc\n", a / b }'
else
  echo "radon cc: not installed (Debian package \"radon\"), no comparison"
fi

# The project pass: `check --preview` with and without the project-level rules (clones,
# fan-out, corrupted output, undeclared imports, ghost scaffolding), one thread. Without them
# the per-file rules still run, so the difference is the pass's own.
printf 'ignore = ["TWK020", "TWK090", "TWK180", "TWK220", "TWK240"]\n' > "$work/without.toml"
for run in without defaults; do
  xargs -d '\n' -a "$work/stdlib.roots" /usr/bin/time -f "%U %S %M" -o "$work/$run.time" \
    "$tarnwick" check --preview --threads 1 --config "$work/$run.toml" > /dev/null 2>&1 || true
done
awk 'NR == FNR { cpu0 = $1 + $2; mem0 = $3; next } { cpu1 = $1 + $2; mem1 = $3 }
  END { printf "project pass: check --preview %.2f s without, %.2f s with (+%.0f%%); peak memory %.0f MB without, %.0f MB with\n",
                cpu0, cpu1, (cpu1 / cpu0 - 1) * 100, mem0 / 1024, mem1 / 1024 }' \
  "$work/without.time" "$work/defaults.time"

# The same, one project rule at a time: the other four of the five ignored, so each line is
# what that rule adds on its own. Each figure is the least CPU time of three runs, against the
# least of three without any of the five: one run's noise is the size of the smaller rules.
least_cpu_of_three() {
  for run in 1 2 3; do
    xargs -d '\n' -a "$work/stdlib.roots" /usr/bin/time -f "%U %S" -o "$work/only.time" \
      "$tarnwick" check --preview --threads 1 --config "$1" > /dev/null 2>&1 || true
    tail -n 1 "$work/only.time"
  done | awk 'NR == 1 || $1 + $2 < least { least = $1 + $2 } END { printf "%.3f", least }'
}
project_rules="TWK020 TWK090 TWK180 TWK220 TWK240"
without_cpu=$(least_cpu_of_three "$work/without.toml")
for rule in $project_rules; do
  others=$(for r in $project_rules; do [ "$r" = "$rule" ] || printf '"%s", ' "$r"; done)
  printf 'ignore = [%s]\n' "${others%, }" > "$work/only.toml"
  awk -v rule="$rule" -v a="$without_cpu" -v b="$(least_cpu_of_three "$work/only.toml")" \
    'BEGIN { printf "  %s alone: %+.2f s (%+.0f%%)\n", rule, b - a, (b / a - 1) * 100 }'
done

# Peak memory over a tree holding site-packages three times (three links to it) against
# site-packages once: `check --preview` with every thread, and how many more findings the
# copies give.
mkdir "$work/thrice"
for copy in a b c; do ln -s "$(head -n 1 "$work/site-packages.roots")" "$work/thrice/$copy"; done
peak_and_lines() {
  /usr/bin/time -f '%M' -o "$work/thrice.peak" "$tarnwick" check --preview --threads "$cpus" \
    --config "$work/defaults.toml" "$@" 2> /dev/null > "$work/thrice.out" || true
  printf '%s %s' "$(tail -n 1 "$work/thrice.peak")" "$(wc -l < "$work/thrice.out")"
}
once=$(peak_and_lines "$work/thrice/a")
thrice=$(peak_and_lines "$work/thrice/a" "$work/thrice/b" "$work/thrice/c")
rm -f "$work/thrice.out"
echo "$once $thrice" | awk '{
  printf "site-packages three times: peak %.0f MB against %.0f MB once (%.2fx); %d output lines against %d (%.2fx)\n",
         $3 / 1024, $1 / 1024, $3 / $1, $4, $2, $4 / $2 }'

# One large generated file of each of five shapes, about 20 MB: peak memory over the file's
# size, `check` and `check --preview`, one thread.
python3 - "$work" <<'EOF'
import sys
work = sys.argv[1]
shapes = {
    "assignments": ("", lambda i: "x = 1\n", ""),
    "comments": ("", lambda i: "# note this\n", ""),
    "dict_table": ("TABLE = {\n", lambda i: f"    {i:#06x}: 'NAME OF ENTRY {i}',\n", "}\n"),
    "tuple_rows": ("ROWS = [\n", lambda i: f"    ({i}, {i * 3}, 'r{i}', {i / 7:.3f}),\n", "]\n"),
    "small_functions": (
        "", lambda i: f"def call_{i}(client, arg):\n    return client.invoke('m{i}', arg, timeout=30)\n\n\n", ""),
}
for name, (head, line, tail) in shapes.items():
    parts, size, i = [head], len(head), 0
    while size < 20_000_000:
        parts.append(line(i))
        size += len(parts[-1])
        i += 1
    parts.append(tail)
    with open(f"{work}/{name}.py", "w") as f:
        f.write("".join(parts))
EOF
echo "one large file, peak memory over its size (one thread):"
for shape in assignments comments dict_table tuple_rows small_functions; do
  file="$work/$shape.py"
  peaks=""
  for preview in "" --preview; do
    /usr/bin/time -f '%M' -o "$work/large.peak" "$tarnwick" check $preview --threads 1 \
      --config "$work/defaults.toml" "$file" > /dev/null 2>&1 || true
    peaks="$peaks $(tail -n 1 "$work/large.peak")"
  done
  echo "$peaks" | awk -v shape="$shape" -v size="$(stat -c %s "$file")" '{ gsub("_", " ", shape)
    printf "  %-16s %5.1f MB: check %5.1fx, check --preview %5.1fx\n", shape, size / 1e6,
           $1 * 1024 / size, $2 * 1024 / size }'
  rm -f "$file"
done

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
