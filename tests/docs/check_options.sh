#!/bin/sh
# Every option (and every listed value of an option) that a command's --help shows appears in
# that command's reference, docs/commands/<command>.md, and the program's own options in
# docs/README.md: the reference cannot silently fall behind the help texts.
#   check_options.sh TARNWICK DOCS_DIR
set -eu
bin=$1
docs=$2
fail=0

# The commands, as the program's --help lists them ("Commands:" up to the next blank line).
commands=$("$bin" --help | awk '/^Commands:/ { on = 1; next } on && /^$/ { exit }
  on && /^  [a-z]/ { print $1 }')
if [ -z "$commands" ]; then
  echo "no commands found in \`tarnwick --help\`"
  exit 1
fi

# The long options of a help screen, each once, --help left out (docs/README.md says it once).
options_of() {
  sed -n 's/^ *\(-[A-Za-z], \)\{0,1\}\(--[a-z0-9][a-z0-9-]*\).*/\2/p' | grep -vx -- '--help' | sort -u
}
# The values listed under "Possible values:", as "- name" or "- name: what it does".
values_of() {
  awk '/Possible values:/ { on = 1; next } on && /^ *$/ { on = 0 }
    on && /^ *- / { sub(/^ *- /, ""); sub(/:.*/, ""); print }' | sort -u
}
# An option counts when the file has it in backquotes, alone or followed by a blank
# (`--x VALUE`); a value, alone or after its option (`--format json`).
documented() {
  grep -qE "\`$1(\`| )" "$2"
}
documented_value() {
  grep -qE "(\`|\`--[a-z0-9-]+ )$1(\`| )" "$2"
}

for option in $("$bin" --help | options_of); do
  documented "$option" "$docs/README.md" || { echo "docs/README.md: $option is missing"; fail=1; }
done
for command in $commands; do
  page="$docs/commands/$command.md"
  if [ ! -f "$page" ]; then
    echo "docs/commands/$command.md is missing"
    fail=1
    continue
  fi
  help=$("$bin" "$command" --help)
  for option in $(printf '%s\n' "$help" | options_of); do
    documented "$option" "$page" || { echo "docs/commands/$command.md: $option is missing"; fail=1; }
  done
  for value in $(printf '%s\n' "$help" | values_of); do
    documented_value "$value" "$page" ||
      { echo "docs/commands/$command.md: the value $value is missing"; fail=1; }
  done
done
exit $fail
