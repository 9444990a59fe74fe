#!/bin/sh
# Set-up from nothing on Debian 12, as root or with sudo:
#   sh tools/setup.sh run    installs what is missing, builds the program and starts it
#   sh tools/setup.sh test   installs what is missing, builds every tree and runs every test
# Only make is installed here; the Makefile's deps step (tools/deps.sh) installs the rest.
set -eu
cd "$(dirname "$0")/.."
case "${1:-}" in
  run | test) ;;
  *)
    echo "usage: sh tools/setup.sh run|test" >&2
    exit 2
    ;;
esac
if ! command -v make >/dev/null 2>&1; then
  # A root shell may have no sudo at all.
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  echo "installing: make"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends make
fi
exec make "$1"
