#!/bin/sh
# A fresh Wine prefix, booted with the overrides every test run uses (the first argument), leaves
# the user's home folder alone: Wine's menu builder, were it to run, would write menu entries and
# folders under ~/.local/share and ~/.config/menus.
set -eu
overrides=$1
work=$(mktemp -d)
trap 'WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/home"
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$work/home" WINEPREFIX="$work/prefix" WINEDEBUG=-all \
  WINEDLLOVERRIDES="$overrides" DISPLAY= WAYLAND_DISPLAY= /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
# wineboot returns before the helpers it started; the prefix's server ends once they have.
WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -w
[ -f "$work/prefix/system.reg" ] || { echo "no prefix was created"; exit 1; }
written=$(cd "$work/home" && find . -mindepth 1)
if [ -n "$written" ]; then
  echo "the first boot wrote into the home folder:"
  echo "$written"
  exit 1
fi
