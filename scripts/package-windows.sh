#!/usr/bin/env bash
# Builds the Windows installer from the cross-build: installs build/windows (or BUILD_DIR)
# into a staging folder, lists its files with wixl-heat and links the MSI with wixl.
# Usage: package-windows.sh [BUILD_DIR] [OUTPUT.msi]   (default build/windows/quillmere.msi)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/windows}
output=${2:-$build/quillmere.msi}
version=$(sed -n 's/^project(Quillmere VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/stage" --strip >/dev/null
find "$work/stage" -type f | sort |
  wixl-heat --prefix "$work/stage/" --directory-ref INSTALLDIR --component-group QuillmereFiles \
    --var var.StageDir --win64 >"$work/files.wxs"
# wixl takes the files' sources relative to its working folder.
output=$(realpath -m "$output")
(cd "$work/stage" && wixl --arch x64 -D Version="$version" -D StageDir=. -D Win64=yes \
  -o "$output" "$root/packaging/windows/msi/quillmere.wxs" "$work/files.wxs")
echo "package-windows: wrote $output"
