#!/usr/bin/env bash
# The whole suite: the Debian package, the plain build's tests (the package's checks among
# them), the engine's tests under ThreadSanitizer, short fuzz runs, then the tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer. Ends on CTest's summary line.
#
#   scripts/run-tests.sh [--plain]
#
# --plain stops after the plain build's tests: what differs between Debian releases (the
# compiler, Qt, the sound servers, clang-format, lintian and AppStream). The sanitizer and
# fuzz builds test our own code, which is the same on every release.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
FUZZ_SECONDS=${FUZZ_SECONDS:-30}
plain_only=
[ "${1:-}" = --plain ] && plain_only=1
status=0

# Each step says how long the one before it took.
step_name=
step_start=$SECONDS
step() {
    [ -n "$step_name" ] && printf '==== %s: %d min %02d s\n' "$step_name" $(((SECONDS - step_start) / 60)) $(((SECONDS - step_start) % 60))
    step_name=$*
    step_start=$SECONDS
    [ -n "$step_name" ] || return 0
    echo
    echo "==== $*"
}
# The builds of every step (and the package's) go through ccache: a suite run again on the
# same sources compiles nothing twice, in this clone or another one.
if command -v ccache >/dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
    export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi

# A skip is never silent: every row a suite skipped, with its reason, from CTest's log.
skipped() {
    local log=$1/Testing/Temporary/LastTest.log
    [ -f "$log" ] || return 0
    local lines
    lines=$(grep -E '^SKIP +: ' "$log" | sed -E 's/^SKIP +: +//' | sort -u)
    if [ -n "$lines" ]; then
        echo "Skipped on $(. /etc/os-release && echo "$PRETTY_NAME"):"
        sed 's/^/    /' <<<"$lines"
    fi
}

# The tests that listen to real playback, one at a time. One dropout on a busy two-core
# machine can cut a tone, so each that fails runs once more, and says why its first run
# failed; a real fault fails both. Their retry's summary line starts with "retry:".
listening() {
    local dir=$1 preset=$2
    local out
    out=$(mktemp)
    ctest --preset "$preset" -L listens 2>&1 | tee "$out"
    if [ "${PIPESTATUS[0]}" -eq 0 ]; then
        rm -f "$out"
        return 0
    fi
    local failed=$dir/Testing/Temporary/LastTestsFailed.log
    local name
    while IFS=: read -r _ name; do
        echo "retry: $name failed its first run:"
        # Qt Test's verdict and where it was given, from the first run's output.
        awk -v t="$name" '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { on = index($0, " " t " ") > 0; if (on) print "    " $0; next }
                          /^ +Start +[0-9]+: / { on = 0 }
                          on && /^(FAIL!|   Loc:)/ { print "    " $0 }' "$out"
    done <"$failed"
    rm -f "$out"
    ctest --preset "$preset" --rerun-failed 2>&1 | sed -E 's/^([0-9]+% tests passed)/retry: \1/'
    return "${PIPESTATUS[0]}"
}

# Unformatted code fails at once, before anything is built.
step "formatting"
scripts/format.sh --check || exit 1

# First, so the package checks in the plain suite find it fresh; a build error shows here.
step "Debian package"
scripts/package.sh || status=1

step "plain build and tests"
if cmake --preset default && cmake --build --preset default -j "$jobs"; then
    ctest --preset default -j "$jobs" -LE listens || status=1
    listening build default || status=1
    skipped build
else
    status=1
fi
if [ -n "$plain_only" ]; then
    step
    exit $status
fi

# The engine's threads against fake outputs, under ThreadSanitizer: a few seconds.
step "thread sanitizer build and engine tests"
if cmake --preset tsan && cmake --build --preset tsan -j "$jobs"; then
    ctest --preset tsan || status=1
else
    status=1
fi

step "fuzzing, ${FUZZ_SECONDS}s per target"
scripts/run-fuzz.sh "$FUZZ_SECONDS" || status=1

# Memory and undefined behaviour; nothing here listens to real playback.
step "sanitizer build and tests"
if cmake --preset asan && cmake --build --preset asan -j "$jobs"; then
    ctest --preset asan -j "$jobs" || status=1
    skipped build-asan
else
    status=1
fi

step
exit $status
