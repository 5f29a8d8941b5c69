#!/usr/bin/env bash
# The fetch logic of scripts/windows-deps against a stand-in apt: which version it chooses, how it
# falls back when the archive does not serve one, that it retries a failed download, and that it
# checks what it has against the .dsc.
#   tests/build/windows_deps_fetch_test.sh SOURCE_DIR
set -uo pipefail

fetch="${1:?usage: windows_deps_fetch_test.sh SOURCE_DIR}/scripts/windows-deps.d/fetch.sh"
work=$(mktemp -d /tmp/tarvo-windows-deps-fetch-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

expect_eq() {
    if [ "$2" != "$3" ]; then
        echo "FAIL $1: expected '$3', got '$2'" >&2
        failures=$((failures + 1))
    else
        echo "ok   $1"
    fi
}

# Each case runs in a fresh shell with a fresh cache root; the stand-ins answer from files in $work.
run_case() {
    local name=$1; shift
    rm -rf "$work/root" "$work/served" "$work/calls" "$work/out"
    mkdir -p "$work/root/sources" "$work/served"
    : >"$work/calls"
    (
        root="$work/root"
        log() { :; }
        die() { echo "die: $*" >"$work/died"; exit 3; }
        declare -A upstream=([alpha]=1.2 [beta]=3.0)
        source "$fetch"
        # What the archive lists: alpha 1.20 and 1.3 are another upstream version, not candidates.
        apt_showsrc() {
            printf 'Package: alpha\nVersion: 1.2-1\n\nPackage: alpha\nVersion: 1.2-2+deb12u1\n\n'
            printf 'Package: alpha\nVersion: 1.20-1\n\nPackage: alpha\nVersion: 1.3-1\n\n'
            printf 'Package: beta\nVersion: 3.0.9-1\n\nPackage: beta\nVersion: 3.0.11-1~deb12u2\n'
        }
        # Serves what $work/served holds for "name=version": "404", "fail-once", or the files.
        apt_download() {
            echo "$1" >>"$work/calls"
            local answer
            answer=$(cat "$work/served/$1" 2>/dev/null || echo 404)
            case "$answer" in
                404) echo "Err:1 http://archive.invalid $1 404  Not Found"; return 100 ;;
                fail-once)
                    echo files >"$work/served/$1"
                    echo "Err:1 http://archive.invalid $1 Connection timed out"; return 100 ;;
                debian-part-404)
                    write_package "${1%%=*}" "${1#*=}" orig
                    echo "Err:2 http://archive.invalid ${1%%=*}.debian.tar.xz 404  Not Found"; return 100 ;;
            esac
            write_package "${1%%=*}" "${1#*=}" orig debian
        }
        retry_pause() { :; }
        # write_package NAME VERSION PARTS...: the .dsc of a source package and the parts named.
        write_package() {
            local name=$1 v=$2 part file; shift 2
            local dsc="$root/sources/${name}_${v}.dsc"
            printf 'Source: %s\nVersion: %s\nChecksums-Sha256:\n' "$name" "$v" >"$dsc"
            for part in orig debian; do
                file="${name}_${v}.$part.tar.xz"
                echo "$name $v $part" >"$work/$file"
                echo " $(sha256sum <"$work/$file" | cut -d' ' -f1) 10 $file" >>"$dsc"
            done
            echo "Files:" >>"$dsc"
            for part in "$@"; do cp "$work/${name}_${v}.$part.tar.xz" "$root/sources/"; done
        }
        read_candidates
        choose_versions
        "$name"
    )
}

# The candidates of each package, newest first in Debian's version order; the newest is chosen.
case_candidates() {
    echo "${candidates[alpha]}|${candidates[beta]}|${version[alpha]}|${version[beta]}" >"$work/out"
}
run_case case_candidates
expect_eq "candidates and choice" "$(cat "$work/out")" "1.2-2+deb12u1 1.2-1|3.0.11-1~deb12u2 3.0.9-1|1.2-2+deb12u1|3.0.11-1~deb12u2"

# A version answered with 404 is marked for a day and the next older one is fetched.
case_fall_back() {
    echo files >"$work/served/alpha=1.2-1"
    download_source alpha
    echo "${version[alpha]} $(source_form alpha)" >"$work/out"
    [ -f "$(unavailable_marker alpha 1.2-2+deb12u1)" ] && echo marked >>"$work/out"
}
run_case case_fall_back
expect_eq "404 falls back to the next older version" "$(tr '\n' ' ' <"$work/out")" "1.2-1 debian marked "
expect_eq "404 falls back: what was asked" "$(tr '\n' ' ' <"$work/calls")" "alpha=1.2-2+deb12u1 alpha=1.2-1 "

# A marked version is passed over when choosing, so the next run goes straight to the older one.
case_marked() {
    touch "$(unavailable_marker alpha 1.2-2+deb12u1)"
    choose_versions
    echo "${version[alpha]}" >"$work/out"
}
run_case case_marked
expect_eq "a marked version is passed over" "$(cat "$work/out")" "1.2-1"

# A failure other than 404 is tried again.
case_retry() {
    echo fail-once >"$work/served/beta=3.0.11-1~deb12u2"
    download_source beta
    echo "${version[beta]}" >"$work/out"
}
run_case case_retry
expect_eq "a failed download is retried" "$(cat "$work/out")" "3.0.11-1~deb12u2"
expect_eq "a failed download is retried: what was asked" "$(tr '\n' ' ' <"$work/calls")" \
    "beta=3.0.11-1~deb12u2 beta=3.0.11-1~deb12u2 "

# Files already here that match the .dsc are not fetched again; a short one is.
case_cached() {
    write_package alpha 1.2-2+deb12u1 orig debian
    download_source alpha
    echo "first $(wc -l <"$work/calls")" >"$work/out"
    echo short >"$root/sources/alpha_1.2-2+deb12u1.orig.tar.xz"
    echo files >"$work/served/alpha=1.2-2+deb12u1"
    download_source alpha
    echo "then $(wc -l <"$work/calls")" >>"$work/out"
}
run_case case_cached
expect_eq "files matching the .dsc are kept, a short one is fetched" "$(tr '\n' ' ' <"$work/out")" "first 0 then 1 "

# When no version is served whole, one whose .dsc and upstream tarball arrived is built from those.
case_upstream_only() {
    echo debian-part-404 >"$work/served/alpha=1.2-2+deb12u1"
    download_source alpha
    echo "${version[alpha]} $(source_form alpha)" >"$work/out"
}
run_case case_upstream_only
expect_eq "upstream sources alone when Debian's part is not served" "$(cat "$work/out")" "1.2-2+deb12u1 upstream-only"

# Nothing served at all ends the run with a message.
case_nothing() {
    download_source alpha
    echo "not reached" >"$work/out"
}
rm -f "$work/died"; : >"$work/out"
run_case case_nothing
expect_eq "nothing served ends the run" "$(cut -c1-39 "$work/died" 2>/dev/null)" "die: could not download Debian's source"

# A package at another upstream version than expected ends the run.
(
    root="$work/root"; log() { :; }; die() { echo "die: $*" >"$work/died"; exit 3; }
    declare -A upstream=([alpha]=9.9)
    source "$fetch"
    apt_showsrc() { printf 'Package: alpha\nVersion: 1.2-1\n'; }
    read_candidates
)
expect_eq "another upstream version ends the run" "$(cut -c1-33 "$work/died")" "die: source package alpha is at 1"

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed" >&2; exit 1; }
echo "all cases passed"
