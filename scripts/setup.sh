#!/usr/bin/env bash
# Installs every Debian package the build, the demo and the tests need. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang-format shellcheck curl jq
  qt6-base-dev qt6-base-dev-tools qcoro-qt6-dev nlohmann-json3-dev qtkeychain-qt6-dev
  libgtest-dev libgmock-dev googletest
  clang libclang-rt-14-dev
  libcpp-httplib-dev libssl-dev openssl libnftables-dev
  g++-mingw-w64-x86-64-posix wine wine64
  wireguard-tools wireguard-go openresolv iproute2 iputils-ping nftables tcpdump dnsmasq-base
  xvfb xdotool x11-utils xauth trayer weston qt6-wayland
  dbus polkitd pkexec gnome-keyring libsystemd-dev
  fonts-inter fonts-material-design-icons-iconfont fonts-noto-color-emoji
  dpkg-dev lintian desktop-file-utils
  # The bench's delayed link between the client and the backend (vde_switch, wirefilter).
  vde2
  # The whole Windows client: Wine's own fonts for the test prefix, and the MSI tools.
  fonts-wine msitools wixl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
else
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  echo "setup: installed ${missing[*]}"
fi

# Qt for Windows: built once from Debian's source into a cache folder, reused after.
bash "$(dirname "$0")/build-qt-windows.sh"
# QtKeychain for Windows (the Credential Manager), against that Qt: seconds, once.
bash "$(dirname "$0")/build-qtkeychain-windows.sh"
