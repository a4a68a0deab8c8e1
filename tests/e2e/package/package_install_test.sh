#!/usr/bin/env bash
# The Debian package as a person meets it: scripts/package.sh builds quillmere_<version>_amd64.deb
# from the build tree (lintian and desktop-file-validate clean), apt installs it, and an
# unprivileged user starts /usr/bin/quillmere under a private X server in a demo world
# (scripts/demo-world.sh) against the reference backend, with the backend and its CA fixed in
# /etc/quillmere/quillmere.conf over wrong environment variables. The user signs in, connects
# through the installed helper and polkit action (only a rule for the user is added, as polkit
# would allow an active desktop session), disconnects and closes the window. The installed
# tolvek_app refuses to start from a folder others can write to. The user connects once more and
# the helper is killed (the kill switch on, its default): tunnel and block stay. Then the package
# is purged (inside the client's namespace, the machine the client sees) with "Always require
# VPN" recorded: its scripts remove
# the tunnel and the block, the client's network is as before the connect, nothing it installed
# is left, and the machine's network is as before.
#
#   package_install_test.sh BUILD_DIR DEVBACKEND X_WINDOW_PROBE
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(readlink -f "$1")
backend_bin=$(readlink -f "$2")
probe=$(readlink -f "$3")
world=(bash "$root/scripts/demo-world.sh" --name qmpkg)
source "$root/tests/e2e/demo/demo_world_session.bash"
source "$root/scripts/polkit-session.bash"
source "$root/scripts/private-xvfb.bash"
demo_world_require Xvfb xdotool xdpyinfo xauth curl jq pkexec setpriv apt-get dpkg-deb
gui_user=qmpkg$$
readonly installed_app=/usr/lib/quillmere/tolvek_app
readonly installed_helper=/usr/libexec/quillmere/quillmere-tunnel-helper
readonly settings_file=/etc/quillmere/quillmere.conf

work=$(mktemp -d)
chmod 755 "$work"
app_pid=
installed=
started=$(date +%s)

cleanup() {
  set +e
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  "${world[@]}" down
  private_xvfb_stop
  polkit_session_down
  qm_user_remove "$gui_user"
  [ -z "$installed" ] || apt-get purge -y -qq quillmere >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "FAIL: $*"
  local f
  for f in "$work"/package.log "$work"/app.*.err "$work"/app.*.out "$work/backend.err"; do
    [ -f "$f" ] || continue
    echo "--- $(basename "$f") (last lines)"
    tail -n 40 "$f" | grep -v -i -e 'privatekey' -e 'private_key' -e 'token'
  done
  exit 1
}
step() { echo "[$(($(date +%s) - started)) s] $*"; }

# An installed client on this machine is someone's: the test does not replace it.
! dpkg-query -W -f='${Status}' quillmere 2>/dev/null | grep -q installed ||
  fail "a quillmere package is installed on this machine; remove it first"

# ---- 1. build the package ----------------------------------------------------------------

step "1. build the package"
QUILLMERE_PACKAGE_NO_SETUP=1 bash "$root/scripts/package.sh" --build-dir "$build" \
  --out "$work" >"$work/package.out" 2>"$work/package.log" || fail "scripts/package.sh failed"
deb=$(tail -n 1 "$work/package.out")
[[ $(basename "$deb") =~ ^quillmere_[0-9]+\.[0-9]+\.[0-9]+_amd64\.deb$ ]] || fail "unexpected package name $deb"
version=$(cat "$build/packaging/version")
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not the project's"
depends=$(dpkg-deb -f "$deb" Depends)
# libnftables1 comes from dpkg-shlibdeps: the helper puts the kill switch's table in place with it.
for needed in libqt6widgets6 libnftables1 qt6-qpa-plugins qt6-wayland wireguard-tools pkexec polkitd \
  fonts-inter fonts-material-design-icons-iconfont; do
  grep -qw -- "$needed" <<<"$depends" || fail "Depends: lacks $needed ($depends)"
done
# The kill switch needs nft: iptables is no alternative.
grep -qE '(^|, )nftables(,|$)' <<<"$depends" || fail "Depends: nftables is not required ($depends)"
# package.sh fails on any lintian error or warning; what lintian said is kept for the log.
grep -E '^[EW]: ' "$work/package.log" && fail "lintian complained"
echo "    $(basename "$deb"): $(du -k "$deb" | cut -f1) KiB; Depends: $depends"
grep -E '^(I|N|O): ' "$work/package.log" | sed 's/^/    lintian /' || true

# ---- 2. install it -----------------------------------------------------------------------

step "2. apt-get install"
network_state >"$work/network.before"
# What the package holds, and which of those paths the machine had already (shared folders).
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's#^\.##' -e 's#/$##' | grep . >"$work/files"
while read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || echo "$path"
done <"$work/files" >"$work/new-files"
grep -q '^/usr/lib/quillmere$' "$work/new-files" || fail "/usr/lib/quillmere exists before the install"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" \
  >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install failed"; }
for path in "$installed_app" /usr/lib/quillmere/libquillmere_engine.so \
  /usr/lib/quillmere/data/app.so /usr/lib/quillmere/data/assets/images/quillmere_logo.png \
  /usr/bin/quillmere "$installed_helper" /usr/share/polkit-1/actions/org.quillmere.tunnel.policy \
  /usr/share/applications/quillmere.desktop /usr/share/icons/hicolor/48x48/apps/quillmere.png \
  /usr/share/man/man1/quillmere.1.gz "$settings_file"; do
  grep -qxF "$path" "$work/files" || fail "the package does not install $path"
done
# Libraries through $ORIGIN, never through the build tree; every one of them found.
# shellcheck disable=SC2016  # the literal text $ORIGIN, which the loader expands
[ "$(readelf -d "$installed_app" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')" = '$ORIGIN' ] ||
  fail "tolvek_app's RUNPATH is not \$ORIGIN"
while read -r path; do
  { [ -f "$path" ] && [ ! -L "$path" ]; } || continue
  ! grep -qF "$build" "$path" || fail "$path names the build tree"
done <"$work/files"
! ldd "$installed_app" /usr/lib/quillmere/data/app.so "$installed_helper" | grep -q 'not found' ||
  fail "a library is not found: $(ldd "$installed_app" | grep 'not found')"
for font in /usr/lib/quillmere/data/fonts/*; do
  { [ -L "$font" ] && [ -f "$font" ]; } || fail "$font is not a link to a system font"
done
[ "$(find /usr/lib/quillmere/data/fonts -mindepth 1 -maxdepth 1 | wc -l)" -eq 10 ] || fail "not the ten fonts"
# Read whole before searching: under pipefail an early-stopping grep -q fails the writer.
usage=$(/usr/bin/quillmere --help || true)
grep -q '^Usage: quillmere' <<<"$usage" || fail "no usage text"
[ "$(/usr/bin/quillmere --version)" = "quillmere $version" ] || fail "wrong --version"
grep -qF "<annotate key=\"org.freedesktop.policykit.exec.path\">$installed_helper</annotate>" \
  /usr/share/polkit-1/actions/org.quillmere.tunnel.policy || fail "the action does not name the helper"
conffiles=$(dpkg-query -W -f='${Conffiles}\n' quillmere || true)
grep -qF "$settings_file" <<<"$conffiles" || fail "$settings_file is not a conffile"
desktop-file-validate /usr/share/applications/quillmere.desktop || fail "desktop entry not valid"
# "Always require VPN" from boot: the unit is installed and enabled, and runs the boot program
# alone, before the network.
lockdown_unit=/lib/systemd/system/quillmere-lockdown.service
lockdown_wants=/etc/systemd/system/multi-user.target.wants/quillmere-lockdown.service
grep -qxF "$lockdown_unit" "$work/files" || fail "the package does not install $lockdown_unit"
[ -L "$lockdown_wants" ] || fail "the boot unit is not enabled"
grep -qx 'ExecStart=/usr/libexec/quillmere/quillmere-lockdown-boot' "$lockdown_unit" ||
  fail "the boot unit does not run the installed boot program"
grep -qx 'Before=network-pre.target shutdown.target' "$lockdown_unit" ||
  fail "the boot unit does not run before the network"

# ---- 3. the world, the user, polkit -------------------------------------------------------

step "3. a user, a world and a rule"
private_xvfb_start "$work/x" 1600x900x24 || fail "no private X server"
display=$DISPLAY
gui_home=$(qm_user_make "$gui_user")
install -m 600 -o "$gui_user" "$XAUTHORITY" "$gui_home/.Xauthority"
qm_user_closes_to_quit "$gui_user" "$gui_home"
polkit_rule_up "$gui_user" || fail "no polkit rule for the user"
action=$(pkaction --action-id org.quillmere.tunnel --verbose || true)
grep -qF "$installed_helper" <<<"$action" || fail "polkit does not know the installed action"
"${world[@]}" up 2>"$work/world.log" || fail "world up: $(cat "$work/world.log")"
state=$("${world[@]}" state-dir)
demo_world_start_backend "$backend_bin"
tunnel_up() { "${world[@]}" client ip link show Quillmere >/dev/null 2>&1; }
# The client's namespace is the machine as the client sees it.
readonly client_ns=qmpkg-client
client_network_state() {
  ip netns exec "$client_ns" sh -c 'ip addr; ip route show table all; ip -6 route show table all
    ip rule; ip -6 rule; nft list ruleset; cat /etc/resolv.conf' 2>&1
}
client_blocked() { ip netns exec "$client_ns" nft list table inet quillmere >/dev/null 2>&1; }

# The machine's owner fixes the backend and its CA; the environment says otherwise.
install -m 644 "$state/backend/ca.pem" "$QM_ROOT_DIR/backend-ca.pem"
printf 'api_base_url = https://127.0.0.1:8443\nextra_ca_file = %s\n' "$QM_ROOT_DIR/backend-ca.pem" \
  >"$settings_file"

runs=0
window=
start_quillmere() {  # runs /usr/bin/quillmere as the user in the client namespace
  runs=$((runs + 1))
  qm_as_user "$gui_user" "$gui_home"
  (cd "$gui_home" &&
    exec "${world[@]}" client "${QM_AS_USER[@]}" DISPLAY="$display" \
      XAUTHORITY="$gui_home/.Xauthority" QUILLMERE_API_BASE_URL=https://127.0.0.1:9 \
      QUILLMERE_EXTRA_CA_FILE=/nonexistent/ca.pem \
      /usr/bin/quillmere >"$work/app.$runs.out" 2>"$work/app.$runs.err") &
  app_pid=$!
}
app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_app() {
  wait_until 30 app_ended || fail "the client still runs 30 s after the close"
  app_exit=0
  wait "$app_pid" || app_exit=$?
  app_pid=
}
log_has() { grep -qF -- "$2" "$work/app.$1.err" "$work/app.$1.out"; }  # RUN TEXT
source "$root/tests/e2e/blackbox/window_driver.bash"

# ---- 4. the installed program refuses a folder others can write to ---------------------------

step "4. refuses to start from a folder others can write to"
chmod o+w /usr/lib/quillmere/data
start_quillmere
wait_app
chmod o-w /usr/lib/quillmere/data
[ "$app_exit" -eq 1 ] || fail "exit code $app_exit from a folder others can write to"
[ "$(cat "$work/app.1.err" "$work/app.1.out" | wc -l)" -eq 1 ] || fail "not one line"
log_has 1 "tolvek_app: refusing to start: /usr/lib/quillmere/data is writable by users other than root (mode 0757)" ||
  fail "not the refusal line"

# ---- 5. sign in, connect, disconnect, quit ------------------------------------------------

step "5. sign in, connect, disconnect, close"
start_quillmere
wait_for_window "$app_pid" 15
gui=$(pgrep -u "$gui_user" -x tolvek_app | head -n 1)
[ "$(readlink "/proc/$gui/exe")" = "$installed_app" ] || fail "not the installed tolvek_app"
wait_for 30 on_login_screen || fail "no login screen"
log_has 2 "[HttpClientOptions] $settings_file wins over QUILLMERE_API_BASE_URL and QUILLMERE_EXTRA_CA_FILE" ||
  fail "no line saying the settings file wins"
sign_in demo@quillmere.test quillmere-demo
wait_for 15 on_home_screen || fail "no home screen (the settings file's backend was not used)"
wait_for 5 on_dashboard || fail "no dashboard"
# A new veth's link-local address is tentative for a moment (duplicate detection): settled first.
settled() { ! ip netns exec "$client_ns" ip addr | grep -q tentative; }
wait_for 10 settled || fail "the client's addresses stay tentative"
client_network_state >"$work/client-network.before"
click "$orb_x" "$orb_y"
wait_for 60 pill_protected || fail "no PROTECTED"
tunnel_up || fail "no Quillmere interface while PROTECTED"
helper=$(pgrep -f -x "$installed_helper" | head -n 1)
{ [ -n "$helper" ] && [ "$(ps -o uid= -p "$helper" | tr -d ' ')" = 0 ]; } ||
  fail "the installed helper does not run as root"
# pkexec turns into the helper, leaving the user's id behind for it.
[ "$(ps -o ppid= -p "$helper" | tr -d ' ')" = "$gui" ] || fail "the helper is not the program's child"
tr '\0' '\n' <"/proc/$helper/environ" | grep -qx "PKEXEC_UID=$(id -u "$gui_user")" ||
  fail "the helper was not started through pkexec"
"${world[@]}" client ping -c 1 -W 2 10.8.0.1 >/dev/null || fail "no answer through the tunnel"
click "$orb_x" "$orb_y"
wait_for 30 pill_disconnected || fail "no DISCONNECTED"
! tunnel_up || fail "the tunnel is still up after disconnecting"
"$probe" close "$window"
wait_app
[ "$app_exit" -eq 0 ] || fail "exit code $app_exit after closing the window"
wait_for 5 bash -c "! pgrep -f -x '$installed_helper' >/dev/null" || fail "the helper outlived the window"

# ---- 6. the helper killed while connected: tunnel and block stay ---------------------------

step "6. connect, kill the helper"
start_quillmere
wait_for_window "$app_pid" 15
login_or_home() { on_login_screen || on_home_screen; }
wait_for 30 login_or_home || fail "neither login nor home screen"
if on_login_screen; then sign_in demo@quillmere.test quillmere-demo; fi
wait_for 15 on_home_screen || fail "no home screen on the second start"
wait_for 5 on_dashboard || fail "no dashboard on the second start"
click "$orb_x" "$orb_y"
wait_for 60 pill_protected || fail "no PROTECTED on the second start"
helper=$(pgrep -f -x "$installed_helper" | head -n 1)
[ -n "$helper" ] || fail "no helper while connected"
client_blocked || fail "no kill switch block while connected (is the kill switch on by default?)"
# The window is held first, so it cannot start another helper in between.
kill -STOP "$app_pid"
kill -KILL "$helper"
# Its parent is held, so it stays a zombie until the window goes.
helper_dead() { [ ! -d "/proc/$helper" ] || grep -q '^State:[[:space:]]*Z' "/proc/$helper/status"; }
wait_for 5 helper_dead || fail "the helper outlived SIGKILL"
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=
tunnel_up || fail "the killed helper's tunnel is gone already (nothing left to test)"
client_blocked || fail "the killed helper's block is gone already"

# ---- 7. purge: nothing of the package is left ---------------------------------------------

step "7. purge"
# A helper killed on a machine leaves its file in /var/lib/Quillmere; the world lays a folder of
# its own over /var/lib for the client's programs only, so the file is put where the machine
# would have it (the purge removes it).
left_config=$("${world[@]}" config-file)
[ -f "$left_config" ] || fail "the killed helper left no configuration file"
install -d -m 700 /var/lib/Quillmere
install -m 600 "$left_config" /var/lib/Quillmere/Quillmere.conf
# "Always require VPN" as the helper records it: the removal's helper raises it, then lifts it.
printf 'lockdown on\nuid %s\nbackend 127.0.0.1 443\naddress 127.0.0.1\n' "$(id -u "$gui_user")" \
  >"$work/lockdown"
install -m 600 "$work/lockdown" /var/lib/Quillmere/lockdown
# In the client's namespace (the machine whose network the helper changed), with the world's
# WireGuard sockets in place: dpkg's database stays the machine's.
# shellcheck disable=SC2016  # the inner shell expands its own arguments
ip netns exec "$client_ns" sh -c 'mount --bind "$1" /run/wireguard && shift && exec "$@"' sh \
  "$state/run-wireguard" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq quillmere \
  >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get purge failed"; }
installed=
client_blocked && fail "the kill switch block is left after the purge"
! tunnel_up || fail "the killed helper's tunnel is left after the purge"
client_network_state | diff "$work/client-network.before" - ||
  fail "the client's network is not as before the connect"
"${world[@]}" down
! dpkg-query -W -f='${Status}' quillmere 2>/dev/null | grep -q installed || fail "still installed"
while read -r path; do
  { [ ! -e "$path" ] && [ ! -L "$path" ]; } || fail "$path is left after the purge"
done <"$work/new-files"
for path in /usr/lib/quillmere /usr/libexec/quillmere /etc/quillmere /var/lib/Quillmere \
  "$lockdown_wants"; do
  { [ ! -e "$path" ] && [ ! -L "$path" ]; } || fail "$path is left after the purge"
done
gone_from_polkit() { ! pkaction --action-id org.quillmere.tunnel >/dev/null 2>&1; }
wait_for 10 gone_from_polkit || fail "polkit still knows the action"
polkit_session_down
network_state | diff "$work/network.before" - || fail "the machine's network is not as before"
step "PASS: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"
