# Fetching the Windows libraries' sources (sourced by scripts/windows-deps): which Debian 12 version
# of each source package, its download with retries and fall-backs, and the checks against its .dsc.
# Needs: root (the cache root), the map upstream[package]=expected upstream version, log and die.
# Fills: candidates[package] (newest first) and version[package] (the one chosen).
# The two calls that reach apt are functions of their own, so that a test can stand in for them.

declare -A candidates=()
declare -A version=()

# "Package: ..." and "Version: ..." stanzas of the source packages named.
apt_showsrc() { apt-cache showsrc --only-source "$@" 2>/dev/null; }

# Downloads one source package ("name=version") into the current folder; prints apt's output.
apt_download() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 source --download-only -q "$1" 2>&1; }

# Waits before another try of a failed download.
retry_pause() { sleep $(($1 * 10)); }

# --- versions ------------------------------------------------------------------------------------------

# Every version of each source package that the machine's apt sources offer and that starts with the
# expected upstream version, newest first.
read_candidates() {
    local name v sorted i
    declare -A seen=()
    while read -r name v; do
        seen[$name]+="$v "
        case "${v#*:}" in
            "${upstream[$name]}"|"${upstream[$name]}"[.+~-]*) candidates[$name]+="$v " ;;
        esac
    done < <(apt_showsrc "${!upstream[@]}" | awk '/^Package:/ { p = $2 } /^Version:/ { print p, $2 }')
    for name in "${!upstream[@]}"; do
        [ -n "${seen[$name]:-}" ] ||
            die "apt knows no source package '$name' (is the deb-src entry right? try apt-get update)"
        [ -n "${candidates[$name]:-}" ] ||
            die "source package $name is at ${seen[$name]}but upstream ${upstream[$name]} (Debian 12's) is expected"
        # Insertion sort by Debian version order; there are only a few versions per package.
        sorted=()
        for v in ${candidates[$name]}; do
            for ((i = 0; i < ${#sorted[@]}; i++)); do
                dpkg --compare-versions "$v" gt "${sorted[i]}" && break
            done
            sorted=("${sorted[@]:0:i}" "$v" "${sorted[@]:i}")
        done
        candidates[$name]="${sorted[*]}"
    done
}

# A version the archive answered 404 for is passed over for a day; then the next run tries it again.
unavailable_marker() { echo "$root/sources/${1}_${2#*:}.unavailable"; }
marked_unavailable() { [ -n "$(find "$(unavailable_marker "$1" "$2")" -mmin -1440 2>/dev/null)" ]; }

# Chooses the newest version of each package that is not marked unavailable.
choose_versions() {
    local name v
    for name in "${!upstream[@]}"; do
        version[$name]=""
        for v in ${candidates[$name]}; do
            marked_unavailable "$name" "$v" || { version[$name]=$v; break; }
        done
        [ -n "${version[$name]}" ] || version[$name]=${candidates[$name]%% *}
    done
}

# --- the .dsc and its files ----------------------------------------------------------------------------

dsc_path() { echo "$root/sources/${1}_${2#*:}.dsc"; }

# "sha256 file" for each file the .dsc lists.
dsc_files() {
    awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on && NF == 3 { print $1, $3 }' "$(dsc_path "$1" "$2")"
}

# Debian's changes to the upstream sources: the .debian.tar.* or .diff.gz the .dsc lists.
is_debian_part() { case "$1" in *.debian.tar.*|*.diff.gz) return 0 ;; esac; return 1; }

missing_files() {
    local sum file
    while read -r sum file; do [ -f "$root/sources/$file" ] || echo "$file"; done < <(dsc_files "$1" "$2")
}

# Every file the .dsc lists is here and matches its hash (an interrupted download leaves a short file).
all_files_good() {
    [ -f "$(dsc_path "$1" "$2")" ] &&
        (cd "$root/sources" && dsc_files "$1" "$2" | awk '{ print $1 "  " $2 }' | sha256sum -c --quiet - >/dev/null 2>&1)
}

missing_upstream_files() {
    local file
    for file in $(missing_files "$1" "$2"); do is_debian_part "$file" || echo "$file"; done
}

# How a package will be built: from Debian's source package, or (when the archive would not serve
# Debian's part) from Debian's copy of the upstream tarball alone. Part of the cache key.
source_form() {
    local name=$1 v=${version[$1]}
    if [ -f "$(dsc_path "$name" "$v")" ] && [ -n "$(missing_files "$name" "$v")" ]; then
        echo "upstream-only"
    else
        echo "debian"
    fi
}

# --- downloads -----------------------------------------------------------------------------------------

# apt-get source keeps what it already has (it checks the hashes), so a retry fetches only what is
# missing. When the archive answers 404 for the chosen version (a point release can replace it while a
# mirror lags), the next older Debian 12 version is taken; nothing is fetched from outside Debian's archive.
download_source() {
    local name=$1 v attempt out dlog="$root/sources/download.log" from=0 not_served=""
    for v in ${candidates[$name]}; do
        [ "$v" = "${version[$name]}" ] && from=1
        [ "$from" -eq 1 ] || continue
        if all_files_good "$name" "$v"; then
            version[$name]=$v
            return 0
        fi
        log "fetching $name $v"
        for attempt in 1 2 3; do
            if out=$(cd "$root/sources" && apt_download "$name=$v"); then
                echo "$out" >>"$dlog"
                version[$name]=$v
                return 0
            fi
            echo "$out" >>"$dlog"
            if grep -q ' 404 ' <<<"$out"; then
                touch "$(unavailable_marker "$name" "$v")"
                not_served="$not_served $v"
                log "Debian's archive does not serve $name $v (404)"
                continue 2
            fi
            log "downloading $name $v failed (attempt $attempt of 3)"
            [ "$attempt" -eq 3 ] || retry_pause "$attempt"
        done
        break
    done
    for v in $not_served; do
        if [ -f "$(dsc_path "$name" "$v")" ] && [ -z "$(missing_upstream_files "$name" "$v")" ]; then
            log "warning: building $name $v from Debian's copy of the upstream sources only: the archive" \
                "does not serve its Debian changes"
            version[$name]=$v
            return 0
        fi
    done
    die "could not download Debian's source package $name (${candidates[$name]% }); what arrived is kept" \
        "in $root/sources and the next run resumes (see $dlog)"
}

fetch_sources() {
    local name
    mkdir -p "$root/sources"
    for name in $(printf '%s\n' "${!upstream[@]}" | sort); do download_source "$name"; done
}

# --- unpacking -----------------------------------------------------------------------------------------

# unpack_source NAME INTO LOG: unpacks with Debian's patches applied; without Debian's part, unpacks
# the upstream tarball after checking it against the .dsc.
unpack_source() {
    local name=$1 into=$2 unpack_log=$3 v=${version[$1]} dsc sum file
    dsc=$(dsc_path "$name" "$v")
    [ -f "$dsc" ] || die "missing $dsc after download"
    if [ "$(source_form "$name")" = debian ]; then
        dpkg-source -x "$dsc" "$into" >>"$unpack_log" 2>&1 ||
            die "dpkg-source could not unpack $dsc (see $unpack_log)"
        return 0
    fi
    mkdir -p "$into"
    while read -r sum file; do
        is_debian_part "$file" && continue
        echo "$sum  $root/sources/$file" | sha256sum -c --quiet - >>"$unpack_log" 2>&1 ||
            die "$root/sources/$file does not match $dsc"
        case "$file" in
            *.orig.tar.*) tar -xf "$root/sources/$file" -C "$into" --strip-components=1 ;;
        esac
    done < <(dsc_files "$name" "$v")
}
