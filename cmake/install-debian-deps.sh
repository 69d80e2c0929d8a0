#!/usr/bin/env bash
# Installs what kin needs on a fresh Debian 12 machine. Run as root (or
# through sudo).
#
# Usage: install-debian-deps.sh [--with-test-tools]
#   By default: what building and running kin need (the compiler, CMake,
#   the libraries, Node.js and npm from Debian when the machine has none,
#   then the npm packages of package-lock.json).
#   --with-test-tools: also what only tests/run_all.sh needs (clang-format
#   and git for the formatting check, Google Benchmark, the i386 packages,
#   MinGW-w64 and Wine for the 32-bit Windows leg, clang-14 and its
#   run-time for the fuzzers, Ninja and lld for shorter builds, Chromium
#   for the browser tests).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export DEBIAN_FRONTEND=noninteractive

test_tools=false
for argument in "$@"; do
  case $argument in
    --with-test-tools) test_tools=true ;;
    -h | --help)
      sed -n '2,13p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "install-debian-deps.sh: unknown argument '$argument' (run it with --help)" >&2
      exit 1
      ;;
  esac
done

# Building and running: the GoogleTest headers too, which configuring
# with the default options looks for.
packages=(
  cmake g++ make pkg-config
  libassimp-dev zlib1g-dev libcli11-dev nlohmann-json3-dev
  libtinygltf-dev libtinyxml2-dev
  libgtest-dev libgmock-dev
)
# Node.js and npm build the page of `kin view`; a machine's own (e.g. a
# newer one) is kept.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
if $test_tools; then
  packages+=(
    git clang-format libbenchmark-dev
    clang-14 libclang-rt-14-dev
    ninja-build lld
    chromium
  )
  # The 32-bit Windows leg runs its tests under 32-bit Wine: i386 packages.
  dpkg --add-architecture i386
fi
apt-get update -q
apt-get install -y -q --no-install-recommends "${packages[@]}"
if $test_tools; then
  # The MinGW-w64 cross compiler for 32-bit Windows and Wine to run its
  # programs (with Wine's recommended libraries, as on the CI machines).
  apt-get install -y -q g++-mingw-w64-i686 wine wine32:i386
fi

# The JavaScript packages pinned in package-lock.json: three.js and
# esbuild, which the build bundles into `kin view`; the glTF validator, the
# Chromium driver and the FBX converter (fbx2gltf, the FBX tests' second
# referee) that the tests run. Under sudo they are installed as the user
# who called it, who owns the checkout.
cd "$root"
if [[ -n ${SUDO_USER:-} && $SUDO_USER != root ]]; then
  sudo -u "$SUDO_USER" -- npm ci --no-audit --no-fund
else
  npm ci --no-audit --no-fund
fi
