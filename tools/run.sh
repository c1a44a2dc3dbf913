#!/usr/bin/env bash
# Sets up a fresh machine and starts the shell: installs the Debian packages,
# builds the product at build/vorlu-kb and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)"
exec ./build/vorlu-kb "$@"
