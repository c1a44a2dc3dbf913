#!/usr/bin/env bash
# Sets up a fresh machine and runs every test: installs the Debian packages,
# builds a test build (with the test hosts of the platform and a test signing
# key), runs the tests that need no display once more under AddressSanitizer
# and UndefinedBehaviorSanitizer, then runs the whole suite. Ends with CTest's
# summary. Needs root for the private namespaces the tests run in.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

jobs=$(nproc)
test_settings=(
  -DBUILD_TESTING=ON
  -DVORLU_PLATFORM_HOST=kb.vorlu.test
  -DVORLU_PLATFORM_SECOND_HOST=www.vorlu.test
  -DVORLU_PLATFORM_DOMAIN=vorlu.test
  -DVORLU_SIGNIN_SERVICE=test.vorlu.desktop.signin
  -DVORLU_UPDATE_PUBLIC_KEY="$(tr -d ' \n' < tests/support/keys/update-test.pub.hex)"
)

cmake -S . -B build-asan "${test_settings[@]}" -DVORLU_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest -L unit --output-on-failure -j"$jobs")

cmake -S . -B build-tests "${test_settings[@]}" >/dev/null
cmake --build build-tests -j"$jobs"
cd build-tests
ctest --output-on-failure -j"$jobs"
