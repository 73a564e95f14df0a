#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# build-deb.sh WORK OUT
#
# Builds the Debian packages of this tree (libvand1, libvand-dev, vand-tools,
# vandd) with debhelper: the tree is copied into WORK with packaging/debian
# as its debian/, the changelog names the project's version, and the
# packages go to OUT (their debug symbols to OUT/debug). What is built is the
# working tree as it is, committed or not, without the build folders.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath -m "${1:?usage: build-deb.sh WORK OUT}") out=$(realpath -m "${2:?usage: build-deb.sh WORK OUT}")

version=$(sed -n 's/^project(VandDll VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "build-deb: no project version in CMakeLists.txt" >&2; exit 1; }

rm -rf "$work"
src=$work/vanddll-$version
mkdir -p "$src"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Tracked and new files; a tracked file deleted in the working tree is left out.
  git -C "$root" ls-files -z --cached --others --exclude-standard --deduplicate |
    (cd "$root" && xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) |
    tar -C "$root" --null -T - -cf - | tar -C "$src" -xf -
else
  tar -C "$root" --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$src" -xf -
fi
rm -rf "$src/debian"
cp -R "$root/packaging/debian" "$src/debian"

# The date of the last commit, so that the same tree gives the same packages.
date=$(git -C "$root" log -1 --format=%cD 2>/dev/null || date -R)
cat >"$src/debian/changelog" <<CHANGELOG
vanddll ($version) unstable; urgency=medium

  * Built from the VandDll tree, version $version.

 -- VandDll developers <developers@vanddll.invalid>  $date
CHANGELOG

(
  cd "$src"
  DEB_BUILD_OPTIONS="parallel=${DEV_JOBS:-$(nproc)} ${DEB_BUILD_OPTIONS:-}" \
    dpkg-buildpackage -us -uc -b --no-sign
) >"$work/build.log" 2>&1 || { tail -40 "$work/build.log" >&2; echo "build-deb: failed, the log is $work/build.log" >&2; exit 1; }

mkdir -p "$out/debug"
rm -f "$out"/*.deb "$out"/debug/*.deb
for deb in "$work"/*.deb; do
  case $deb in
    *-dbgsym_*) mv "$deb" "$out/debug/" ;;
    *) mv "$deb" "$out/" ;;
  esac
done
ls "$out"/*.deb
