#!/usr/bin/env bash
# Set-up, build and start the window program.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
exec ./build/src/compactra "$@"
