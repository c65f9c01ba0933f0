#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the benchmarks and the
# demo need, skipping those already present.
set -euo pipefail
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libcjson-dev libyaml-cpp-dev libfftw3-dev zlib1g-dev clang libclang-rt-14-dev
          espeak-ng sox python3-yaml praat python3-numpy python3-scipy
          libcairo2-dev chromium)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq || true
$sudo apt-get install -y -qq "${missing[@]}"
