# Sourced: drives the real tolvek_app window from outside (xdotool) and reads it by pixels
# (x_window_probe). The caller sets probe (the x_window_probe binary), window (the X window id)
# and work (a folder for the last screenshot), and defines fail().
# Those variables belong to the caller, which shellcheck does not see from here:
# shellcheck disable=SC2034,SC2154

# shellcheck source=scripts/wait-until.bash
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/wait-until.bash"

# Sets window to the program's visible window once it shows; fails when PID ends first or
# SECONDS pass.
window_shown_or_gone() {  # PID
  window=$(xdotool search --onlyvisible --name '^Quillmere$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] || ! kill -0 "$1" 2>/dev/null
}
wait_for_window() {  # PID SECONDS
  window=
  wait_until "$2" window_shown_or_gone "$1" || fail "no window within $2 s"
  [ -n "$window" ] || fail "tolvek_app ended before its window showed"
}

shot() { "$probe" shot "$window" "$work/last.png" && cp "$work/last.png" "$1"; }
pixel() { "$probe" pixel "$window" "$1" "$2"; }
# No pause after it: the program reads the click before any later key press (one event
# stream), and whatever the click changes is waited for by its caller.
click() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
}
type_text() {
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool type --delay 5 "$1"
}
key() { xdotool key --window "$window" "$@"; }

# Whether a colour is at a point: probes near each channel (anti-aliasing, blending).
color_near() {  # X Y RRGGBB [TOLERANCE]
  local got want=$3 tol=${4:-24}
  got=$(pixel "$1" "$2") || return 1
  got=${got#\#}
  local i
  for i in 0 2 4; do
    local a=$((16#${got:$i:2})) b=$((16#${want:$i:2}))
    [ $((a > b ? a - b : b - a)) -le "$tol" ] || return 1
  done
}

# ---- the theme's colours ---------------------------------------------------------------

readonly c_success=10b981 c_warning=f59e0b c_danger=ef4444 c_muted=7b8db0
readonly c_surface=08081a c_sidebar=0a1020 c_card=0d1b3e c_primary=7c3aed c_secondary=06b6d4
readonly c_divider=1a2f5a

# ---- where things are in the window -------------------------------------------------------
# The positions are those of a 1280 x 720 client area at the window's origin (Linux). A caller
# whose window has a frame of its own (Wine draws it without a window manager) or another
# client size sets client_x, client_y, client_w and client_h before sourcing this; each
# position moves with the edge or centre its part of the layout keeps to.
client_x=${client_x:-0} client_y=${client_y:-0} client_w=${client_w:-1280} client_h=${client_h:-720}
# Where the left and top edges, the centre and the right edge of a 1280 x 720 client area went.
readonly left=$client_x top=$client_y right=$((client_x + client_w - 1280))
readonly mid_x=$((client_x + (client_w - 1280) / 2)) mid_y=$((client_y + (client_h - 720) / 2))
# Login: the form column (fields move down when the error box shows).
readonly form_region=($((mid_x + 760)) $((mid_y + 150)) 300 450)
readonly form_wide_region=($((mid_x + 740)) $((mid_y + 150)) 370 450)
readonly form_x=$((mid_x + 924))
# Home: the sidebar entries, the orb, the status pill and the two transfer cards.
readonly nav_x=$((left + 120)) nav_home_y=$((top + 141)) nav_servers_y=$((top + 195))
readonly orb_x=$((mid_x + 608)) orb_y=$((mid_y + 376))
readonly pill_region=($((mid_x + 480)) $((mid_y + 175)) 260 45)
readonly pill_error_region=($((mid_x + 480)) $((mid_y + 175)) 260 90)
readonly transfer_region=($((right + 968)) $((mid_y + 455)) 280 104)
# Servers: rows of 68 pixels every 78, the first centred at y 207; the check mark of the
# selected row sits left of the favourite star at its right end.
readonly row_x=$((mid_x + 700)) first_row_y=$((top + 207)) row_pitch=78 check_x=$((right + 1179))
readonly list_region=($((mid_x + 400)) $((top + 172)) 500 500)
readonly pick_row=0   # the first row: the server with the lowest load
# Points only one screen paints in its colour: the corner, the middle of the sidebar's divider
# and a point left of it.
readonly corner_x=$((left + 3)) corner_y=$((top + 3))
readonly divider_x=$((left + 240)) side_x=$((left + 5)) side_y=$((mid_y + 360))

bands() { "$probe" bands "$window" "$@" 2>/dev/null; }
has_color() { [ -n "$(bands "$@")" ]; }  # RRGGBB TOL X Y W H
wait_for() { wait_until "$@"; }  # SECONDS COMMAND...: waits until the command succeeds

# Screens, told apart by what only they paint.
login_fields() { bands "$c_card" 2 "${form_region[@]}"; }
on_login_screen() {
  color_near "$corner_x" "$corner_y" "$c_sidebar" 2 && [ "$(login_fields | wc -l)" -eq 2 ]
}
on_loading_screen() {
  color_near "$corner_x" "$corner_y" "$c_surface" 1 &&
    color_near "$divider_x" "$side_y" "$c_surface" 1 &&
    has_color "$c_primary" 40 $((mid_x + 600)) $((mid_y + 320)) 80 80
}
on_home_screen() {
  color_near "$divider_x" "$side_y" "$c_divider" 2 && color_near "$side_x" "$side_y" "$c_sidebar" 2
}
login_error_shown() { on_login_screen && has_color "$c_danger" 40 "${form_wide_region[@]}"; }
# The orb's ring: violet while disconnected, cyan while connected.
on_dashboard() {
  local ring=($((orb_x - 130)) $((orb_y - 4)) 10 8)
  on_home_screen && { has_color "$c_primary" 40 "${ring[@]}" || has_color "$c_secondary" 40 "${ring[@]}"; }
}
pill_protected() { has_color "$c_success" 30 "${pill_region[@]}"; }
# With the error banner above it, the column (pill included) sits lower.
pill_error() { has_color "$c_danger" 30 "${pill_error_region[@]}"; }
# The pill's dot carries the state colour; its label's edges blend into greys, so the muted
# dot alone says nothing: no other state colour may show either.
pill_disconnected() {
  has_color "$c_muted" 10 "${pill_region[@]}" && ! pill_protected &&
    ! has_color "$c_warning" 30 "${pill_region[@]}" && ! has_color "$c_danger" 30 "${pill_region[@]}"
}
transfer_digest() { "$probe" digest "$window" "${transfer_region[@]}"; }
row_y() { echo $((first_row_y + $1 * row_pitch)); }
server_list_loaded() { [ "$(bands "$c_card" 3 "${list_region[@]}" | wc -l)" -ge 3 ]; }
click_server_row() { click "$row_x" "$(row_y "$1")"; }
row_selected() { has_color "$c_secondary" 40 $((check_x - 12)) $(($(row_y "$1") - 12)) 24 24; }

sign_in() {  # EMAIL PASSWORD: into the fields as they are now, then Enter
  local fields email_y password_y
  fields=$(login_fields)
  email_y=$(sed -n 1p <<<"$fields" | awk '{print $2 + int($4 / 2)}')
  password_y=$(sed -n 2p <<<"$fields" | awk '{print $2 + int($4 / 2)}')
  { [ -n "$email_y" ] && [ -n "$password_y" ]; } || fail "the login fields are not where expected"
  click "$form_x" "$email_y"
  type_text "$1"
  click "$form_x" "$password_y"
  type_text "$2"
  key Return
}
