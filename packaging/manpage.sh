#!/bin/sh
# Writes the man page tarnwick.1 from the program's own help texts with help2man: the program's
# screen gives the synopsis, description and options, and each command's screen becomes a
# subsection of COMMANDS, so the page never drifts from `--help`.
#   manpage.sh TARNWICK OUTPUT
set -eu
bin=$1
out=$2
include=$(mktemp)
trap 'rm -f "$include"' EXIT

# The commands as the program's screen lists them, so a new one needs no edit here.
commands=$("$bin" --help | awk '/^Commands:/ { on = 1; next } on && /^$/ { exit }
  on && /^  [a-z]/ { print $1 }')

{
  echo '[COMMANDS]'
  for command in $commands; do
    echo ".SS \"tarnwick $command\""
    echo '.nf'
    # Backslashes and lines starting with "." or "'" would be read as roff requests.
    "$bin" "$command" --help | sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
    echo '.fi'
  done
  echo '[SEE ALSO]'
  echo 'Rule documentation: \fBtarnwick rule\fR lists every rule, \fBtarnwick rule TWK030\fR explains one.'
} >"$include"

help2man --no-info --section=1 --source="tarnwick" \
  --name="lint Python for the marks AI coding assistants leave, and measure code quality" \
  --include="$include" --output="$out" "$bin"
