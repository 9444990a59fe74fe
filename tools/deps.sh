#!/bin/sh
# Installs the Debian packages the build and the tests need, when missing.
set -eu
need="cmake ninja-build pkgconf g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev qt6-base-dev libxcb1-dev fonts-liberation2 fontconfig xvfb xdotool"
missing=""
for p in $need; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
# A root shell may have no sudo at all.
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "installing:$missing"
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
