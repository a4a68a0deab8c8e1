#!/usr/bin/env bash
# Cross-builds the Qt modules the Windows client needs (Core, Gui, Widgets, Network, Test, the
# windows and offscreen platforms, the schannel TLS backend) from Debian's own qt6-base source
# with MinGW-w64, and installs them into a cache folder outside the checkout. No registry ships
# Qt for Windows here; Debian's source of the very Qt we build against on Linux does, and its
# moc/rcc/uic serve as host tools. A cached build is reused: the folder's name carries a hash of
# this script, the toolchain file, our patches and the source version.
#
# Prints the install prefix on its last line. Usage: build-qt-windows.sh [--print-prefix]
#   --print-prefix  only print where the build is (or would be) cached; build nothing
# QUILLMERE_QT_JOBS overrides the build's job count (default: the CPUs, at most 6).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
patch_dir=$root/packaging/windows/qt
toolchain=$root/cmake/mingw-w64.cmake
cache_root=${QUILLMERE_QT_CACHE:-/var/cache/quillmere}

# The host tools must be the very version we build: take the source version of Debian's qt6-base.
version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
case $version in
  6.4.2*) ;;
  *) echo "build-qt-windows: qt6-base-dev is $version, expected 6.4.2" >&2; exit 1 ;;
esac

hash=$( { echo "$version"; cat "$0" "$toolchain" "$patch_dir"/*.patch; } | sha256sum | cut -c1-12)
prefix=$cache_root/qt-6.4.2-mingw-$hash

if [ "${1:-}" = --print-prefix ]; then
  echo "$prefix"
  exit 0
fi
if [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  echo "build-qt-windows: reusing $prefix"
  echo "$prefix"
  exit 0
fi

jobs=${QUILLMERE_QT_JOBS:-$(nproc)}
[ "$jobs" -le 6 ] || jobs=6

mkdir -p "$cache_root"
work=$(mktemp -d "$cache_root/qt-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "build-qt-windows: building Qt $version for Windows in $work ($jobs jobs)"

# A private apt configuration with one deb-src entry: the machine's own sources stay untouched.
apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
  "http://deb.debian.org/debian bookworm main" >"$apt_dir/sources.list"
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=root"
)
apt-get "${apt_opts[@]}" update -qq
(cd "$work" && apt-get "${apt_opts[@]}" source --download-only -qq "qt6-base=$version")
dpkg-source --skip-patches -x "$work"/qt6-base_*.dsc "$work/src" >/dev/null

# Debian's security fixes for the modules built; its packaging-only patches are not ours.
modules='src/(corelib|gui|widgets|network|testlib|3rdparty|plugins/platforms/(windows|offscreen)|plugins/tls/(schannel|shared))/'
while read -r name; do
  file=$work/src/debian/patches/$name
  if grep '^+++ ' "$file" | awk '{print $2}' | sed 's#^b/##' | grep -Eqv "^$modules"; then
    echo "build-qt-windows: skipping $name (touches a module not built)"
    continue
  fi
  echo "build-qt-windows: applying Debian's $name"
  patch -d "$work/src" -p1 --quiet --forward <"$file"
done < <(grep -Ei '^cve-' "$work/src/debian/patches/series")
for file in "$patch_dir"/*.patch; do
  echo "build-qt-windows: applying $(basename "$file")"
  patch -d "$work/src" -p1 --quiet --forward <"$file"
done

# Host tools come from Debian's Qt (QT_HOST_PATH). Every third-party library is Qt's bundled
# copy. OpenGL must be switched off through its input (the feature alone leaves dynamic GL on);
# Direct2D stays on because qwindows.dll's font database needs it; the dfsg tarball lacks
# wintab.h, so tablet events go.
cmake -G Ninja -S "$work/src" -B "$work/build" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix.partial" \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF \
  -DINPUT_opengl=no -DFEATURE_tabletevent=OFF \
  -DFEATURE_schannel=ON -DFEATURE_openssl=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
  -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF \
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF \
  >"$work/configure.log" 2>&1 || { tail -50 "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" --parallel "$jobs" >"$work/build.log" 2>&1 ||
  { grep -B2 -A10 -m5 'error' "$work/build.log" >&2 || tail -50 "$work/build.log" >&2; exit 1; }
rm -rf "$prefix.partial"
cmake --install "$work/build" >/dev/null
# Only a complete tree gets the cache's name.
mv "$prefix.partial" "$prefix"
echo "build-qt-windows: installed $prefix"
echo "$prefix"
