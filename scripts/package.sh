#!/usr/bin/env bash
# Builds the Debian package of the Linux client, quillmere_<version>_amd64.deb, from the Linux
# build tree (`cmake --preset linux`, installed under /usr), and checks it with lintian and
# desktop-file-validate. The version is the project's (project() in CMakeLists.txt).
#
#   package.sh [--build-dir DIR] [--out DIR]    defaults: build/linux, build/package
#
# Prints the package's path on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/linux
out=$root/build/package
while [ $# -gt 0 ]; do
  case $1 in
    --build-dir) build=$(realpath -m "$2"); shift 2 ;;
    --out) out=$(realpath -m "$2"); shift 2 ;;
    *) echo "usage: package.sh [--build-dir DIR] [--out DIR]" >&2; exit 2 ;;
  esac
done
say() { echo "package: $*" >&2; }

[ -n "${QUILLMERE_PACKAGE_NO_SETUP:-}" ] || bash scripts/setup.sh >&2
[ -f "$build/CMakeCache.txt" ] || cmake --preset linux >&2
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
if [ "$prefix" != /usr ]; then
  say "$build is configured to install under $prefix; the package needs /usr"
  exit 1
fi
cmake --build "$build" --target tolvek_app quillmere_tunnel_helper quillmere_lockdown_boot \
  quillmere_desktop_icons >&2
version=$(cat "$build/packaging/version")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# dpkg-shlibdeps finds the package's files in debian/<package>/.
stage=$work/debian/quillmere
mkdir -p "$stage"
DESTDIR=$stage cmake --install "$build" >"$work/install.log" || { cat "$work/install.log" >&2; exit 1; }

# As Debian's helpers do: symbols and notes out of the ELF files, man pages compressed, the
# copyright and changelog beside them, modes without write for group and others.
mapfile -t elves < <(find "$stage" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print)
for elf in "${elves[@]}"; do
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$elf"
done
find "$stage/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} +
doc=$stage/usr/share/doc/quillmere
install -d "$doc"
install -m 644 packaging/debian/copyright "$doc/copyright"
maintainer=$(sed -n 's/^Maintainer: //p' packaging/debian/control.in)
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
{
  echo "quillmere ($version) unstable; urgency=medium"
  echo
  echo "  * Quillmere $version."
  echo
  echo " -- $maintainer  $(date -u -R -d "@$epoch")"
} | gzip -9n >"$doc/changelog.gz"
chmod -R u+rwX,go+rX,go-w "$stage"
find "$stage" -type f ! -perm -u+x -exec chmod 644 {} +

# The control files: library dependencies from dpkg-shlibdeps, the rest from control.in.
mkdir -p "$stage/DEBIAN"
printf 'Source: quillmere\n\nPackage: quillmere\nArchitecture: amd64\n' >"$work/debian/control"
shlibs=$(cd "$work" && dpkg-shlibdeps -O "${elves[@]/#/-e}" 2>"$work/shlibdeps.log" |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || { cat "$work/shlibdeps.log" >&2; say "dpkg-shlibdeps found nothing"; exit 1; }
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@INSTALLED_SIZE@/$size/" -e "s/@SHLIBS@/$shlibs/" \
  packaging/debian/control.in >"$stage/DEBIAN/control"
(cd "$stage" && find etc -type f -printf '/%p\n' 2>/dev/null | sort) >"$stage/DEBIAN/conffiles"
[ -s "$stage/DEBIAN/conffiles" ] || rm "$stage/DEBIAN/conffiles"
(cd "$stage" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z |
  xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 644 "$stage"/DEBIAN/*
install -m 755 packaging/debian/postinst "$stage/DEBIAN/postinst"
install -m 755 packaging/debian/prerm "$stage/DEBIAN/prerm"
install -m 755 packaging/debian/postrm "$stage/DEBIAN/postrm"
find "$stage" -exec touch -h -d "@$epoch" {} +

mkdir -p "$out"
deb=$out/quillmere_${version}_amd64.deb
SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >&2

desktop-file-validate "$stage/usr/share/applications/quillmere.desktop"
# Clean at the level Debian's archive checks: no error and no warning (informational tags and
# overrides, in packaging/debian/lintian-overrides, are listed but do not fail).
lintian --fail-on error,warning --display-info --show-overrides "$deb" >&2
say "$(basename "$deb"): $(du -k "$deb" | cut -f1) KiB, installs $size KiB"
echo "$deb"
