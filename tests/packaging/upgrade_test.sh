#!/usr/bin/env bash
# An upgrade from the packages of 1.0.0, as they were shipped, to the packages of this build,
# and a purge, in a throwaway Debian 12 root made by mmdebstrap:
#   1.0.0 installed and used: a history in its format, the metrics timer enabled;
#   the upgrade, with standard input closed: nothing asked, every package replaced, the
#   history still read, the timer still enabled, the device rule in place;
#   a purge of all four: nothing of ours left but the user's own history.
# The packages of 1.0.0 are built once from git (the last commit that made them with CPack)
# and kept in CACHE with the root's downloaded packages; a clone without that commit skips.
#   upgrade_test.sh SOURCE_DIR PACKAGES VERSION CACHE
set -euo pipefail
source_dir=$1 packages=$2 version=$3 cache=$4
release_commit=711a3e3
skip() { echo "SKIPPED: $*"; exit 77; }

if ! compgen -G "$packages/hlr7300-lut-update_*.changes" >/dev/null; then
    [ -z "${LUT_REQUIRE_PACKAGES:-}" ] || { echo "no packages in $packages" >&2; exit 1; }
    skip "no packages in $packages (scripts/build-packages.sh makes them)"
fi
built=$(sed -n 's/^Version: //p' "$packages"/hlr7300-lut-update_*.changes)
if [ "$built" != "$version" ]; then
    echo "the packages in $packages are of $built, this build is $version:" \
        "scripts/build-packages.sh makes them anew" >&2
    exit 1
fi
if ! git -C "$source_dir" cat-file -e "$release_commit^{commit}" 2>/dev/null; then
    skip "commit $release_commit, the last that made the packages of 1.0.0, is not in this clone (a shallow one?)"
fi
[ "$(id -u)" -eq 0 ] || skip "making a root with mmdebstrap needs root"
command -v mmdebstrap >/dev/null || { echo "mmdebstrap is not installed" >&2; exit 1; }

# The packages of 1.0.0.
old=$cache/release-1.0.0
if ! compgen -G "$old/*.deb" >/dev/null; then
    echo "== Building the packages of 1.0.0 from $release_commit"
    work=$cache/release-1.0.0-build
    rm -rf "$work" "$old"
    mkdir -p "$work/source"
    git -C "$source_dir" archive "$release_commit" | tar -x -C "$work/source"
    logged() {
        local log=$1
        shift
        "$@" >"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "failed: $*" >&2; exit 1; }
    }
    logged "$work/configure.log" cmake -S "$work/source" -B "$work/build" -G Ninja \
        -DLUT_BUILD_TESTS=OFF
    logged "$work/build.log" cmake --build "$work/build" -j 6
    logged "$work/cpack.log" cpack -G DEB --config "$work/build/CPackConfig.cmake" -B "$work/build"
    mkdir -p "$old"
    mv "$work"/build/*.deb "$old/"
    rm -rf "$work"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/hlr7300-upgrade.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/old" "$scratch/new" "$cache/archives"
cp "$old"/*.deb "$scratch/old/"
cp "$packages"/*_"$version"_*.deb "$scratch/new/"
cp "$(dirname "$0")/upgrade_scenario.sh" "$scratch/"

# The same sources as this machine's apt, with time limits, so that an unreachable registry is
# an error within minutes rather than a wait.
sources=$scratch/sources
cat /etc/apt/sources.list.d/*.sources 2>/dev/null >"$sources" || true
grep -h '^deb ' /etc/apt/sources.list 2>/dev/null >>"$sources" || true
[ -s "$sources" ] || echo "deb http://deb.debian.org/debian bookworm main" >"$sources"
apt_options=(--aptopt='Acquire::http::Timeout "30"' --aptopt='Acquire::Retries "2"')
if [ "$(apt-config dump --no-empty Acquire::Check-Valid-Until 2>/dev/null)" = 'Acquire::Check-Valid-Until "false";' ]; then
    apt_options+=(--aptopt='Acquire::Check-Valid-Until "false"')
fi

echo "== The root, 1.0.0, the upgrade to $version, the purge"
started=$SECONDS
timeout --kill-after=30 1500 mmdebstrap --variant=apt --mode=root --include=systemd,passwd \
    "${apt_options[@]}" --skip=download/empty --skip=essential/unlink \
    --setup-hook='mkdir -p "$1"/var/cache/apt/archives/' \
    --setup-hook="sync-in '$cache/archives' /var/cache/apt/archives/" \
    --customize-hook="cp -a '$scratch/old' '$scratch/new' '$scratch/upgrade_scenario.sh' \"\$1/tmp/\"" \
    --customize-hook="chroot \"\$1\" sh /tmp/upgrade_scenario.sh '$version' </dev/null" \
    --customize-hook="sync-out /var/cache/apt/archives '$cache/archives'" \
    bookworm /dev/null "$sources" </dev/null
echo "passed in $((SECONDS - started)) s"
