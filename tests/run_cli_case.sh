#!/usr/bin/env bash
# Runs one end-to-end case directory against the built binary.
#   args    one argument per line (no shell quoting); absent means no arguments
#   stdin   optional, fed to standard input
#   env     optional, KEY=VALUE lines added to the environment
#   setup   optional executable, run in the working directory before the command, with the
#           binary's path in $TARNWICK (to prepare state with an earlier run)
#   after   optional executable, run in the working directory after the command; what it
#           prints is appended to the command's standard output (to show files it wrote)
#   tree/   copied to a fresh temporary directory that becomes the working directory
#   stdout, stderr, status   the expected bytes; the working directory's absolute path
#                            is written as <TMP> in them
# With UPDATE=1 the expected files are rewritten from the actual run.
set -u
bin=$1
case_dir=$2
tmp=$(mktemp -d)
trap 'chmod -R u+rwx "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
work=$tmp/work
mkdir -p "$work" "$tmp/home"
if [ -d "$case_dir/tree" ]; then cp -a "$case_dir/tree/." "$work/"; fi
if [ -x "$case_dir/setup" ]; then
  (cd "$work" && HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" TARNWICK="$bin" \
    "$case_dir/setup") || { echo "setup failed"; exit 1; }
fi
args=()
if [ -f "$case_dir/args" ]; then mapfile -t args < "$case_dir/args"; fi
envs=(HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config")
if [ -f "$case_dir/env" ]; then mapfile -t extra < "$case_dir/env"; envs+=("${extra[@]}"); fi
stdin=/dev/null
if [ -f "$case_dir/stdin" ]; then stdin="$case_dir/stdin"; fi
(cd "$work" && env -u NO_COLOR -u CLICOLOR -u CLICOLOR_FORCE "${envs[@]}" "$bin" "${args[@]}" \
  <"$stdin" >"$tmp/stdout.raw" 2>"$tmp/stderr.raw")
echo $? >"$tmp/status"
if [ -x "$case_dir/after" ]; then
  (cd "$work" && "$case_dir/after") >>"$tmp/stdout.raw" || { echo "after failed"; exit 1; }
fi
real_work=$(cd "$work" && pwd -P)
for s in stdout stderr; do
  sed -e "s#$real_work#<TMP>#g" -e "s#$work#<TMP>#g" "$tmp/$s.raw" >"$tmp/$s"
done
if [ "${UPDATE:-0}" = 1 ]; then
  for f in stdout stderr status; do cp "$tmp/$f" "$case_dir/$f"; done
  exit 0
fi
fail=0
for f in status stdout stderr; do
  if [ ! -f "$case_dir/$f" ]; then echo "missing expected file $f"; fail=1; continue; fi
  if ! diff -u --label "expected $f" --label "actual $f" "$case_dir/$f" "$tmp/$f"; then fail=1; fi
done
exit $fail
