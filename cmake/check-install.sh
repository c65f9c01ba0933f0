#!/usr/bin/env bash
# check-install.sh <build dir> <c++ compiler>
# Installs the build into a temporary prefix, then checks that an installed
# program starts and that a front end built with the pkg-config flags runs,
# both without LD_LIBRARY_PATH.
set -euo pipefail
build=$1
cxx=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset LD_LIBRARY_PATH
cmake --install "$build" --prefix "$work/prefix" >/dev/null
libdir=$(dirname "$(find "$work/prefix" -name quor.pc -path '*/pkgconfig/*' | head -n 1)")
export PKG_CONFIG_PATH="$libdir"

# Quor_CLI without arguments prints its usage and exits with status 1.
status=0
"$work/prefix/bin/Quor_CLI" >"$work/usage.txt" 2>&1 || status=$?
if [ "$status" -ne 1 ] || ! grep -q '^Usage: Quor_CLI' "$work/usage.txt"; then
  echo "installed Quor_CLI did not start (status $status):"
  cat "$work/usage.txt"
  exit 1
fi

cat >"$work/front.cpp" <<'CPP'
#include <cstdio>

#include "kesh/String.h"
#include "kesh/Tune.h"
#include "quor/UnitName.h"

int main() {
  String s;
  String_Ctor(&s);
  String_SetChars(&s, "A4");
  const double hz = Tune_SPNToFreq_Double(&s);
  const int safe = Quor_IsSafeUnitName(&s);
  String_Dtor(&s);
  std::printf("%.1f %d\n", hz, safe);
  return 0;
}
CPP
# shellcheck disable=SC2046
"$cxx" -std=c++20 -o "$work/front" "$work/front.cpp" $(pkg-config --cflags --libs quor)
out=$("$work/front")
if [ "$out" != "440.0 1" ]; then
  echo "front end built with pkg-config printed '$out', expected '440.0 1'"
  exit 1
fi
echo "installed tree works without LD_LIBRARY_PATH"
