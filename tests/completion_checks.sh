# SPDX-License-Identifier: MIT
# What the completion checks share; sourced. The caller sets
# completion_function to the completion function under test.
failures=0

# complete WORD... : COMPREPLY for the command line "WORD..." with the cursor
# at the end of the last word, sorted, one line.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  "$completion_function"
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

# The verdict: exit 1 when a completion was wrong.
report() {
  if ((failures > 0)); then
    echo "$failures completions are wrong" >&2
    exit 1
  fi
  echo "completion: ok"
}
