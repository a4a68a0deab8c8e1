#!/usr/bin/env bash
# Cross-builds QtKeychain for Windows (its Credential Manager backend: CredWriteW/CredReadW, no
# D-Bus, no plain-file store) from Debian's own qtkeychain source, against the Qt for Windows of
# scripts/build-qt-windows.sh, and installs it into a cache folder outside the checkout. A cached
# build is reused: the folder's name carries a hash of this script, the toolchain file, the
# source version and the Qt build it links against.
#
# Prints the install prefix on its last line. Usage: build-qtkeychain-windows.sh [--print-prefix]
#   --print-prefix  only print where the build is (or would be) cached; build nothing
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/mingw-w64.cmake
cache_root=${QUILLMERE_QT_CACHE:-/var/cache/quillmere}

# The same release as the Linux build's qtkeychain-qt6-dev, so both platforms run one code.
version=$(dpkg-query -W -f='${source:Version}' qtkeychain-qt6-dev)
qt_prefix=$(bash "$root/scripts/build-qt-windows.sh" --print-prefix)

hash=$( { echo "$version"; echo "$qt_prefix"; cat "$0" "$toolchain"; } | sha256sum | cut -c1-12)
prefix=$cache_root/qtkeychain-${version%%-*}-mingw-$hash

if [ "${1:-}" = --print-prefix ]; then
  echo "$prefix"
  exit 0
fi
if [ -f "$prefix/lib/cmake/Qt6Keychain/Qt6KeychainConfig.cmake" ]; then
  echo "build-qtkeychain-windows: reusing $prefix"
  echo "$prefix"
  exit 0
fi
[ -f "$qt_prefix/lib/cmake/Qt6/Qt6Config.cmake" ] ||
  { echo "build-qtkeychain-windows: no Qt for Windows in $qt_prefix" >&2; exit 1; }

mkdir -p "$cache_root"
work=$(mktemp -d "$cache_root/qtkeychain-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "build-qtkeychain-windows: building QtKeychain $version for Windows in $work"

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
(cd "$work" && apt-get "${apt_opts[@]}" source --download-only -qq "qtkeychain=$version")
dpkg-source -x "$work"/qtkeychain_*.dsc "$work/src" >/dev/null 2>&1 ||
  { echo "build-qtkeychain-windows: could not unpack the source" >&2; exit 1; }

# Our toolchain, with the Windows Qt as one more root to find packages in.
cat >"$work/toolchain.cmake" <<CMAKE
include($toolchain)
list(APPEND CMAKE_FIND_ROOT_PATH $qt_prefix)
CMAKE

# The Credential Manager backend only (its default on Windows); translations would need Qt's
# LinguistTools, which the Windows Qt does not build, and the messages only reach our log.
# Hidden symbols as Debian builds it; the MinGW runtime is linked in by the toolchain file.
cmake -G Ninja -S "$work/src" -B "$work/build" \
  -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix.partial" \
  -DCMAKE_PREFIX_PATH="$qt_prefix" \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DBUILD_WITH_QT6=ON -DBUILD_SHARED_LIBS=ON -DUSE_CREDENTIAL_STORE=ON \
  -DBUILD_TRANSLATIONS=OFF -DBUILD_TEST_APPLICATION=OFF \
  -DCMAKE_CXX_FLAGS="-fvisibility=hidden -fvisibility-inlines-hidden" \
  >"$work/configure.log" 2>&1 || { tail -50 "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" --parallel 2 >"$work/build.log" 2>&1 ||
  { grep -B2 -A10 -m5 'error' "$work/build.log" >&2 || tail -50 "$work/build.log" >&2; exit 1; }
rm -rf "$prefix.partial"
cmake --install "$work/build" --strip >/dev/null
# Only a complete tree gets the cache's name.
mv "$prefix.partial" "$prefix"
echo "build-qtkeychain-windows: installed $prefix"
echo "$prefix"
