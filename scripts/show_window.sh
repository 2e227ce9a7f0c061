#!/usr/bin/env bash
# Installs what is missing, builds the installer and shows one of its window modes against
# the demonstration's local update server, in its private network (as root):
#
#   bash scripts/show_window.sh FULL_INSTALL   # the preferences page, then the installation
#   bash scripts/show_window.sh DO_UPDATE      # the update of an installed older version
#   bash scripts/show_window.sh ASK_UPDATE     # the update offer for an installed older version
#
# With DISPLAY set the window opens there, for the user to go through; the command ends when
# the run and every installer it started have ended, with the run's exit code. Without
# DISPLAY, or with OVRA_XVFB=1, it opens on an X server of its own (Xvfb), the first page on
# which the run waits for its user is saved as build/demo-logs/<MODE>.png and the run is then
# ended. The run's logs are kept in
# build/demo-logs/<MODE>/.
set -euo pipefail
usage="usage: show_window.sh FULL_INSTALL|DO_UPDATE|ASK_UPDATE"
# One mode the demonstration has a window for, or a refusal before anything is installed or
# built.
[ $# -eq 1 ] || { echo "show_window: one window mode, not $#; $usage" >&2; exit 2; }
mode=$1
case "$mode" in
  FULL_INSTALL | DO_UPDATE | ASK_UPDATE) ;;
  *) echo "show_window: no window mode '$mode'; $usage" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OVRA_BUILD_DIR:-$root/build}
"$root/scripts/install_deps.sh" window
"$root/scripts/build_program.sh"
xvfb=()
[ "${OVRA_XVFB:-0}" != 1 ] || xvfb=(--xvfb)
exec python3 "$root/tests/e2e/demo.py" "$build" --window "$mode" "${xvfb[@]}"
