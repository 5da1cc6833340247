# Shared by the README's commands: installing what is missing and building.
# shellcheck shell=bash

repo_root() { cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "error: installing packages needs root or sudo: $*" >&2
        return 1
    fi
}

package_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# Installs with apt-get only the packages that are not installed yet.
ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! package_installed "$package"; then
            missing+=("$package")
        fi
    done
    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

# What building the tool needs: the Build-Depends of debian/control, and a compiler.
build_packages() {
    echo build-essential
    awk '/^Build-Depends:/ { field = 1; sub(/^Build-Depends:/, "") }
         field && /^[^ \t]/ && !/^Build-Depends:/ { field = 0 }
         field { print }' "$(repo_root)/debian/control" |
        tr ',' '\n' | sed 's/([^)]*)//; s/\[[^]]*\]//; s/[[:space:]]//g' |
        sed 's/^debhelper-compat$/debhelper/' | grep -v '^$'
}
mapfile -t BUILD_PACKAGES < <(build_packages)

# Installs what building needs, when something of it is missing.
ensure_build_dependencies() {
    if command -v dpkg-checkbuilddeps >/dev/null 2>&1 &&
        dpkg-checkbuilddeps "$(repo_root)/debian/control" 2>/dev/null; then
        return 0
    fi
    ensure_packages "${BUILD_PACKAGES[@]}"
}
# What the tests need on top.
TEST_PACKAGES=(libgtest-dev libgmock-dev googletest libbenchmark-dev clang libclang-rt-14-dev
               xvfb xauth x11-utils bash-completion man-db
               file dpkg-dev lintian mmdebstrap appstream desktop-file-utils librsvg2-bin
               umockdev libumockdev-dev gir1.2-umockdev-1.0 udev
               ansible-core ansible-lint prometheus prometheus-node-exporter systemd
               dbus-daemon)

build_preset() {
    local preset=$1
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -- -k 0
}

# Builds only the given targets of the default build. Where GoogleTest is not installed (a
# first run installs only what building needs) the build leaves the tests out; the test
# command, which installs it, turns them on again through its preset.
build_programs() {
    local tests=ON
    package_installed libgtest-dev && package_installed libgmock-dev || tests=OFF
    cmake --preset default -DLUT_BUILD_TESTS="$tests" >/dev/null
    cmake --build --preset default --target "$@"
}
