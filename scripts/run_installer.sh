#!/usr/bin/env bash
# Installs what is missing, builds the installer and runs its main job.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install_deps.sh"
"$root/scripts/build.sh"
build=${OVRA_BUILD_DIR:-$root/build}
exec "$build/bin/KvetAdminInstaller_linux" --version "$@"
