#!/usr/bin/env bash
# Runs tools/install-deps with stand-ins for dpkg-query, apt-get and sudo on
# an otherwise empty PATH, and checks what it asks apt-get for: every
# preset's packages without an argument, only the release preset's with
# `programs`, node and npm only where either is missing, only the packages
# not installed yet, nothing at all where everything is, and a usage fault
# for any other argument. Without an argument and with node 20, it also
# installs VS Code for the browser with npm into the user's cache, once for a
# lock file, with the archive that keeps its search package from fetching.
#
#   install_deps_test.sh INSTALL_DEPS WORK_DIR
set -uo pipefail

script=$1
work=$2
bash=$(command -v bash)
grep=$(command -v grep)

programs='cmake ninja-build g++ libgtest-dev libgmock-dev jq nlohmann-json3-dev dpkg-dev file groff-base'
others='clang libclang-rt-14-dev libbenchmark-dev emscripten chromium neovim libkrb5-dev libsecret-1-dev libxkbfile-dev libx11-dev ripgrep g++-mingw-w64-x86-64 wine wine64'
no_code_server="$script: node is not version 20: VS Code for the browser is not installed"
install='install -y -qq --no-install-recommends'
usage="usage: $script [programs]"

# Each case: its name, the arguments, whether node and npm are on PATH, the
# packages installed already, the status, what apt-get is asked (one call a
# line, after `DEBIAN_FRONTEND=...`), what goes to standard error.
cases=(
  "everything|-|yes|-|0|update -qq;$install $programs $others|$no_code_server"
  "everything installed|-|yes|$programs $others|0||$no_code_server"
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

# With node 20 and every package there: npm ci in the cache, from the lock
# file's folder, its temporary folder holding the search program's archive,
# the headers of this node, and no prebuilt binaries; then nothing more while
# the lock file is the same.
name="VS Code for the browser"
rm -rf "$work" && mkdir -p "$bin"
for program in grep cmp cp mkdir rm tar gzip; do
  ln -s "$(command -v "$program")" "$bin/$program"
done
printf '#!%s\nprintf "install ok installed"\n' "$bash" >"$bin/dpkg-query"
printf '#!%s\necho 20\n' "$bash" >"$bin/node"
printf '#!%s\necho "the rg program"\n' "$bash" >"$bin/rg"
# shellcheck disable=SC2016
printf '#!%s\nprintf "%%s\\n" "$* in $PWD, TMPDIR=$TMPDIR nodedir=$npm_config_nodedir from source=$npm_config_build_from_source" >>%q\nmkdir node_modules\n' \
  "$bash" "$work/npm" >"$bin/npm"
chmod +x "$bin"/*
cache=$work/cache/dfncheck/code-server
lock_dir=$(cd "$(dirname "$script")/../tests/editors/vscode" && pwd)
for run in first second; do
  XDG_CACHE_HOME=$work/cache PATH=$bin "$bash" "$script" >"$work/stdout" 2>"$work/stderr"
  actual_status=$?
  check "status of the $run run" "$actual_status" 0
  check "standard error of the $run run" "$(<"$work/stderr")" ""
  check "npm after the $run run" "$(<"$work/npm")" \
    "ci --no-audit --no-fund in $cache, TMPDIR=$cache/tmp nodedir=$work from source=true"
done
check "the search program's archive" \
  "$(tar -xzOf "$cache/tmp/vscode-ripgrep-cache-1.15.11/ripgrep-v13.0.0-10-x86_64-unknown-linux-musl.tar.gz" rg | tail -1)" \
  'echo "the rg program"'
for file in package.json package-lock.json; do
  cmp -s "$lock_dir/$file" "$cache/$file" || check "$file in the cache" "a different file" "$lock_dir/$file"
done

if ((failures > 0)); then
  echo "$failures failures" >&2
  exit 1
fi
echo "$((${#cases[@]} + 1)) cases pass"
