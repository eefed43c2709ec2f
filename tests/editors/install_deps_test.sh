#!/usr/bin/env bash
# Runs tools/install-deps with stand-ins for dpkg-query, apt-get and sudo on
# an otherwise empty PATH, and checks what it asks apt-get for: every
# preset's packages without an argument, only the release preset's with
# `programs`, node and npm only where either is missing, only the packages
# not installed yet, nothing at all where everything is, and a usage fault
# for any other argument.
#
#   install_deps_test.sh INSTALL_DEPS WORK_DIR
set -uo pipefail

script=$1
work=$2
bash=$(command -v bash)
grep=$(command -v grep)

programs='cmake ninja-build g++ libgtest-dev libgmock-dev jq nlohmann-json3-dev dpkg-dev file groff-base'
others='clang libclang-rt-14-dev libbenchmark-dev emscripten chromium neovim g++-mingw-w64-x86-64 wine wine64'
install='install -y -qq --no-install-recommends'
usage="usage: $script [programs]"

# Each case: its name, the arguments, whether node and npm are on PATH, the
# packages installed already, the status, what apt-get is asked (one call a
# line, after `DEBIAN_FRONTEND=...`), what goes to standard error.
cases=(
  "everything|-|yes|-|0|update -qq;$install $programs $others|"
  "programs|programs|yes|-|0|update -qq;$install $programs|"
  "programs without node|programs|no|-|0|update -qq;$install $programs nodejs npm|"
  "some installed|programs|yes|cmake g++ file|0|update -qq;$install ninja-build libgtest-dev libgmock-dev jq nlohmann-json3-dev dpkg-dev groff-base|"
  "all installed|programs|no|$programs nodejs npm|0||"
  "an unknown argument|wasm|yes|-|2||$usage"
  "two arguments|programs programs|yes|-|2||$usage"
)

failures=0
# check WHAT ACTUAL EXPECTED: counts and reports a difference.
check() {
  if [[ $2 != "$3" ]]; then
    printf '%s: %s is\n  %s\nexpected\n  %s\n' "$name" "$1" "$2" "$3" >&2
    failures=$((failures + 1))
  fi
}

for entry in "${cases[@]}"; do
  IFS='|' read -r name arguments node installed status calls errors <<<"$entry"
  bin=$work/bin
  rm -rf "$work" && mkdir -p "$bin"
  ln -s "$grep" "$bin/grep"
  [[ $installed == - ]] && installed=
  tr ' ' '\n' <<<"$installed" >"$work/installed"
  # dpkg-query -W -f=FORMAT PACKAGE: the status of the packages listed in
  # $work/installed, an error for the others. The stand-ins expand their
  # variables when they run.
  # shellcheck disable=SC2016
  printf '#!%s\nif %s -qxF -- "${!#}" %q; then printf "install ok installed"; else exit 1; fi\n' \
    "$bash" "$grep" "$work/installed" >"$bin/dpkg-query"
  # shellcheck disable=SC2016
  printf '#!%s\nprintf "%%s\\n" "DEBIAN_FRONTEND=$DEBIAN_FRONTEND ${0##*/} $*" >>%q\n' \
    "$bash" "$work/calls" >"$bin/apt-get"
  printf '#!%s\nexec "$@"\n' "$bash" >"$bin/sudo"
  if [[ $node == yes ]]; then
    printf '#!%s\n' "$bash" >"$bin/node"
    cp "$bin/node" "$bin/npm"
  fi
  chmod +x "$bin"/*
  : >"$work/calls"

  [[ $arguments == - ]] && arguments=
  # shellcheck disable=SC2086  # the arguments are split on purpose
  PATH=$bin "$bash" "$script" $arguments >"$work/stdout" 2>"$work/stderr"
  actual_status=$?

  expected_calls=
  [[ -n $calls ]] && expected_calls=$(tr ';' '\n' <<<"$calls" | sed 's/^/DEBIAN_FRONTEND=noninteractive apt-get /')
  check status "$actual_status" "$status"
  check "what apt-get was asked" "$(<"$work/calls")" "$expected_calls"
  check "standard output" "$(<"$work/stdout")" ""
  check "standard error" "$(<"$work/stderr")" "$errors"
done

if ((failures > 0)); then
  echo "$failures failures" >&2
  exit 1
fi
echo "${#cases[@]} cases pass"
