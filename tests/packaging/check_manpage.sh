#!/bin/sh
# The man page made from the help texts renders, and holds every command's help and every
# check option.
#   check_manpage.sh MANPAGE_SCRIPT TARNWICK
set -eu
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$1" "$2" "$tmp/tarnwick.1"
MANWIDTH=100 man -l "$tmp/tarnwick.1" 2>"$tmp/warnings" >"$tmp/page"
if grep -q . "$tmp/warnings"; then cat "$tmp/warnings"; exit 1; fi
fail=0
for want in 'tarnwick - lint Python' 'tarnwick parse' 'tarnwick rule' 'tarnwick check' \
  'tarnwick init' 'tarnwick metrics' '--write-baseline <WRITE_BASELINE>' \
  '--stdin-filename <STDIN_FILENAME>' 'github-actions' '--max-cyclomatic <MAX_CYCLOMATIC>'; do
  if ! grep -qF -- "$want" "$tmp/page"; then echo "missing from the man page: $want"; fail=1; fi
done
exit $fail
