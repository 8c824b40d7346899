#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sources the bash completion of roravuze-vncproxy and completes words with
# it: option values, and exactly the options that its --help shows (but
# --handle, which it names only to refuse).
#   check_vncproxy_completion.sh COMPLETION PROXY [EMULATOR...]
set -uo pipefail
completion=$1
proxy=$2
shift 2
emulator=("$@")
# shellcheck source=/dev/null
source "$completion" || exit 1
failures=0

complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _roravuze_vncproxy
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

expect "1 10 11 16" roravuze-vncproxy --dst-type 1
expect "81 82 86 88" roravuze-vncproxy --country 8
expect "127.0.0.1:" roravuze-vncproxy --server 1
expect "--src-cp --src-type" roravuze-vncproxy --src

want=$("${emulator[@]}" "$proxy" --help |
  grep -oE '(^|[ ,[])(--[a-z][-a-z]*|-[A-Za-z])([^-A-Za-z]|$)' |
  sed -E 's/^[ ,[]?(-[-A-Za-z]+).*/\1/' | grep -vx -- '--handle' | sort -u | tr '\n' ' ' |
  sed 's/ $//') || exit 1
expect "$want" roravuze-vncproxy -

if ((failures > 0)); then
  echo "$failures completions are wrong" >&2
  exit 1
fi
echo "completion: ok"
