# Shared by the scripts in this folder (sourced, from the repository's root). Each step prints one
# plain line of what it does and keeps its full output in build/logs/; a failing step names its log
# and shows the log's last lines.

logs=build/logs
mkdir -p "$logs"
jobs=${TARVO_BUILD_JOBS:-$(nproc)}
# Extra arguments for the next configure (set by a caller that needs them).
configure_args=()

# fail TITLE LOG [LINES]: names the failed step and its log, shows the log's last LINES (30) and ends
# the script.
fail() {
    echo "$1 failed; the whole output is in $(pwd)/$2" >&2
    if [ "${3:-30}" -gt 0 ]; then
        # A compiler's error comes first after ninja's FAILED line; other jobs' lines may follow it.
        if grep -q '^FAILED: ' "$2"; then
            echo "The first failure:" >&2
            sed -n '/^FAILED: /,$p' "$2" | head -n "${3:-30}" | sed 's/^/  | /' >&2
        else
            echo "Its last lines:" >&2
            tail -n "${3:-30}" "$2" | sed 's/^/  | /' >&2
        fi
    fi
    exit 1
}

# packages_of SECTION...: the packages listed under the "## SECTION" headings of scripts/packages.txt.
packages_of() {
    awk -v want=" $* " '/^## / { section = $2; sub(/:$/, "", section); next } /^#/ || NF == 0 { next }
                        index(want, " " section " ") { print $1 }' scripts/packages.txt
}

# install_packages SECTION...: installs the packages of those sections that are missing (as root,
# or through sudo).
install_packages() {
    local packages missing p
    packages=$(packages_of "$@" | xargs)
    missing=""
    # dpkg-query prints nothing for a package it has never heard of.
    for p in $packages; do
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q ' installed$' || missing="$missing $p"
    done
    missing=$(echo $missing)
    if [ -z "$missing" ]; then
        echo "Packages: all $(wc -w <<<"$packages") in place."
        return
    fi
    local sudo="" log=$logs/install.log
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing $(wc -w <<<"$missing") packages: $missing"
    { $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing; } \
        >"$log" 2>&1 </dev/null || fail "Installing packages" "$log"
}

# build PRESET [TARGET...]: configures and builds the preset (only the targets named, when any),
# showing ninja's count of steps.
build() {
    local preset=$1
    shift
    local log=$logs/build-$preset.log targets=()
    [ $# -eq 0 ] || targets=(--target "$@")
    cmake --preset "$preset" "${configure_args[@]}" >"$log" 2>&1 || fail "Configuring the $preset build" "$log"
    # pipefail: the pipe fails when the build does.
    cmake --build --preset "$preset" --parallel "$jobs" "${targets[@]}" 2>&1 |
        awk -v logfile="$log" -v title="Building $preset (${*:-everything})" -v tty="$([ -t 1 ] && echo 1)" '
            { print >> logfile; fflush(logfile) }
            match($0, /^\[[0-9]+\/[0-9]+\]/) {
                split(substr($0, 2, RLENGTH - 2), n, "/")
                done = n[1]; total = n[2]
                # On a terminal the line counts up; elsewhere it is printed at each quarter.
                if (tty) printf "\r%s: %d of %d", title, done, total
                else if (int(4 * done / total) > shown) { shown = int(4 * done / total); printf "%s: %d of %d\n", title, done, total }
                fflush()
            }
            END {
                if (total == 0) print title ": already up to date."
                else if (tty) print ""
            }' || fail "Building $preset" "$log"
}

# run_tests NAME CTEST-ARGUMENT...: runs ctest; prints its summary, or the failed tests and the log.
run_tests() {
    local name=$1 log=$logs/test-$1.log
    shift
    echo "Running the $name tests..."
    if ! ctest "$@" >"$log" 2>&1; then
        sed -n '/tests passed/p; /The following tests FAILED/,$p' "$log" >&2
        fail "The $name tests" "$log" 0
    fi
    # ctest counts a skipped test as passed: here it fails the step (each one's output, with the
    # reason, is in the build's Testing/Temporary/LastTest.log).
    if grep -q '^The following tests did not run:' "$log"; then
        awk '/^The following tests did not run:/ { on = 1 } on && /^$/ { exit } on' "$log" >&2
        fail "The $name tests (some were skipped)" "$log" 0
    fi
    grep -E 'tests passed|Total Test time' "$log" | sed 's/^/  /'
}

# check_format: every C++ file of the repository laid out as .clang-format says (clang-format's dry
# run), so that no change mixes layout with behaviour.
check_format() {
    local log=$logs/format.log
    echo "Checking the layout of the C++ files..."
    if ! git ls-files -z -- '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run --Werror >"$log" 2>&1; then
        echo "Files that clang-format would change (run clang-format -i on them):" >&2
        grep -oE '^[^: ]+\.[ch]pp:[0-9]+:[0-9]+: error' "$log" | cut -d: -f1 | sort -u | sed 's/^/  /' >&2
        fail "The layout check" "$log" 0
    fi
}

# on_own_display COMMAND...: runs COMMAND on a 1920x1080 virtual display of its own, and ends the
# display after it. Xvfb picks a free display number itself (-displayfd): xvfb-run -a guesses one
# from lock files, so two runs at once can take the same number and one's program then meets the
# other's display, or none.
on_own_display() {
    local fifo xvfb display code=0
    fifo=$(mktemp -u "${TMPDIR:-/tmp}/tarvo-display.XXXXXX")
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 </dev/null &
    xvfb=$!
    if ! read -r -t 20 display <"$fifo"; then
        rm -f "$fifo"
        kill "$xvfb" 2>/dev/null || true
        echo "Xvfb named no display within 20 s" >&2
        return 1
    fi
    rm -f "$fifo"
    DISPLAY=":$display" "$@" || code=$?
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    return "$code"
}

# run_benchmarks PRESET: runs each benchmark of the preset's build once, briefly, on a virtual
# display of its own (the overlay's needs one), so that a benchmark that no longer runs fails the
# step; the figures go to the log.
run_benchmarks() {
    local log=$logs/bench-$1.log out=$logs/bench-$1.last b name failed=""
    local args=()
    echo "Running each benchmark once, briefly..."
    : >"$log"
    for b in build/"$1"/bench/*_bench build/"$1"/bench/capture_encode_pass; do
        name=$(basename "$b")
        case $name in
            stream_bench | capture_encode_pass) args=(1) ;; # one-second phases; one pass
            *) args=(--benchmark_min_time=0.01) ;;
        esac
        # A Google benchmark that skips with an error still exits 0 and says so in its output.
        if ! on_own_display timeout 300 "$b" "${args[@]}" >"$out" 2>&1 </dev/null ||
            grep -q "ERROR OCCURRED" "$out"; then
            failed="$failed $name"
        fi
        { echo "== $name ${args[*]}"; cat "$out"; } >>"$log"
    done
    rm -f "$out"
    [ -z "$failed" ] || fail "The benchmarks ($(echo $failed))" "$log"
    echo "  $(ls build/"$1"/bench/*_bench build/"$1"/bench/capture_encode_pass | wc -l) benchmarks ran"
}
