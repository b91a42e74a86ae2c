#!/bin/sh
# Installs the Debian packages the build and tests need. Safe to run again.
set -e
# `setup.sh fuzz` adds Clang (libFuzzer) for the fuzz preset only.
PKGS="cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev googletest \
libbenchmark-dev libcli11-dev libtomlplusplus-dev libncurses-dev tmux \
zlib1g-dev psf-unifont"
[ "$1" = fuzz ] && PKGS="$PKGS clang"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "installing:$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
