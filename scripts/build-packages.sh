#!/usr/bin/env bash
# Builds the Debian packages with dpkg-buildpackage -us -uc -b from a copy of this checkout
# (its tracked files and the new ones git does not ignore), into build/default/packages. A
# build between releases gets a changelog entry of its own version first, so that the
# packages carry it (packaging/version.cmake).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$(repo_root)"

ensure_build_dependencies
cmake --preset default >/dev/null
version=$(cat build/default/packaging/version.txt)
packages=build/default/packages
source_copy=$packages/hlr7300-lut-update-$version
rm -rf "$packages"
mkdir -p "$source_copy"
git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -xf - -C "$source_copy"

release=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' debian/changelog)
if [ "$version" != "$release" ]; then
    trailer=$(grep -m 1 '^ -- ' debian/changelog | sed 's/>  .*/>/')
    {
        printf 'hlr7300-lut-update (%s) UNRELEASED; urgency=medium\n\n' "$version"
        printf '  * A build between releases, of commit %s.\n\n' "${version##*.g}"
        printf '%s  %s\n\n' "$trailer" "$(date -R)"
        cat debian/changelog
    } >"$source_copy/debian/changelog"
fi

jobs=$(nproc)
[ "$jobs" -le 6 ] || jobs=6
echo "== Debian packages of $version"
(cd "$source_copy" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b)
rm -rf "$source_copy"
ls "$packages"
