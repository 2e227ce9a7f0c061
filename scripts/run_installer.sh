#!/usr/bin/env bash
# Installs what is missing, builds the installer and runs its main job.
#
# Without arguments: a demonstration against a local update server in a private network (as
# root): an update check, then a portable install of a demo application; prints each step's
# exit code and where its logs are, and ends with 0 when every step ended as expected below.
# With arguments: the built installer, run with them as given.
set -euo pipefail

# The exit code each demonstration step is expected to end with: the update check answers 42
# (the server has a newer version), the portable install 0.
EXPECTED_CHECK_UPDATE=42
EXPECTED_PORTABLE=0

root=$(cd "$(dirname "$0")/.." && pwd)
build=${OVRA_BUILD_DIR:-$root/build}
"$root/scripts/build_program.sh"
if [ $# -gt 0 ]; then
  exec "$build/bin/KvetAdminInstaller_linux" "$@"
fi
exec python3 "$root/tests/e2e/demo.py" "$build" \
  --expect "CHECK_UPDATE=$EXPECTED_CHECK_UPDATE" --expect "PORTABLE=$EXPECTED_PORTABLE"
