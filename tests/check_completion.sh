#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sources the bash completion of roravuze and completes words with it: the
# commands, option values and script names, and for every command that
# `roravuze --help` lists exactly the options that its --help shows.
#   check_completion.sh COMPLETION TOOL [EMULATOR...]
set -uo pipefail
completion=$1
tool=$2
shift 2
emulator=("$@")
# shellcheck source=/dev/null
source "$completion" || exit 1
failures=0

# complete WORD... : COMPREPLY for the command line "WORD..." with the cursor
# at the end of the last word, sorted, one line.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _roravuze
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {
  local want=$1
  shift
  local got
  got=$(complete_words "$@")
  if [[ $got != "$want" ]]; then
    echo "completing '$*': expected '$want', got '$got'" >&2
    failures=$((failures + 1))
  fi
}

# The options a --help text shows: -x and --long-name where they start a word.
options_of() {
  grep -oE '(^|[ ,[])(--[a-z][-a-z]*|-[A-Za-z])([^-A-Za-z]|$)' |
    sed -E 's/^[ ,[]?(-[-A-Za-z]+).*/\1/' | sort -u | tr '\n' ' ' | sed 's/ $//'
}

work=$(mktemp -d "${TMPDIR:-/tmp}/roravuze-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/scripts"
touch "$work/japan.session" "$work/notes.txt"
cd "$work" || exit 1

expect "identify" roravuze i
expect "matrix" roravuze m
expect "--help --version" roravuze --
expect "translate" roravuze help tr
expect "csv" roravuze matrix --format c
expect "json" roravuze matrix -c 81 -f j
expect "1 10 11 16" roravuze translate --dst-type 1
expect "81 82 86 88" roravuze identify --country 8
expect "--src-cp --src-type" roravuze matrix --src
expect "japan.session scripts" roravuze run ""
expect "notes.txt" roravuze identify --config-sys n
expect "" roravuze translate --codepages 9
expect "codepages countries" roravuze list c
expect "--help --json -h -j" roravuze list -
# The key names come from the tool itself, where it runs here.
if ((${#emulator[@]} == 0)); then
  PATH="$(cd "$(dirname "$tool")" && pwd):$PATH"
  expect "hangul hanja" roravuze how-to-type --key han
fi

help=$("${emulator[@]}" "$tool" --help) || exit 1
commands=$(sed -n '/^Commands:/,/^$/p' <<<"$help" | sed -nE 's/^  ([a-z][-a-z]*) .*/\1/p')
[[ -n $commands ]] || { echo "no commands in 'roravuze --help'" >&2; exit 1; }
expect "$(sort <<<"$commands"$'\n'help | tr '\n' ' ' | sed 's/ $//')" roravuze ""
for command in $commands; do
  want=$("${emulator[@]}" "$tool" "$command" --help | options_of) || exit 1
  expect "$want" roravuze "$command" -
done

if ((failures > 0)); then
  echo "$failures completions are wrong" >&2
  exit 1
fi
echo "completion: ok"
