#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test; then runs the
# thread stress tests again in a ThreadSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
jobs=${TUNELOFT_JOBS:-$(nproc)}
# TUNELOFT_WERROR=ON (as CI sets it) makes every compiler warning an error.
werror=${TUNELOFT_WERROR:-OFF}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy PYTHONDONTWRITEBYTECODE=1
# ctest with its output kept in a log: a skipped test fails the run as a failed one does, so a green
# run has run every test (a skip means an outside tool or package is missing).
run_ctest() {
    local log=$1
    shift
    ctest "$@" | tee "$log"
    if grep -q '(Skipped)' "$log"; then
        echo "tests were skipped (see above): install what they name with bash tools/deps.sh" >&2
        return 1
    fi
}
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DTUNELOFT_SANITIZE=address -DTUNELOFT_WERROR="$werror" >/dev/null
cmake --build build/asan -j "$jobs"
run_ctest build/asan/ctest.log --test-dir build/asan --output-on-failure -j "$jobs" --timeout 300
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DTUNELOFT_SANITIZE=thread -DTUNELOFT_WERROR="$werror" >/dev/null
cmake --build build/tsan -j "$jobs" --target tsan_targets
run_ctest build/tsan/ctest.log --test-dir build/tsan --output-on-failure -j "$jobs" --timeout 300 -L stress
