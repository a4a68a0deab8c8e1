# Sourced by the commands that run the client as another user (run, tests, bench).
#
#   qm_open_checkout ROOT SCRIPT ARGS...   when ROOT cannot serve such a run, copies its
#                                          sources to a folder that can and runs ROOT's SCRIPT
#                                          (a path inside the checkout) there in its place;
#                                          returns when ROOT can serve
#   qm_copy_sources FROM TO                the copy itself
#
# Two things a checkout must give: other users get into it, since tolvek_app runs as a
# throwaway or desktop user (not so inside a 0700 folder such as /root), and nobody but root
# can change it, since the tunnel controller takes the stand-in tools only from such folders
# and root runs its scripts (not so below /tmp or a home folder). Otherwise the command runs
# from a copy in QUILLMERE_CHECKOUT_COPY (default /opt/quillmere-tests/checkout; not below
# /var/lib or /run, which the demo world lays folders of its own over), made without git, whose
# build trees stay from run to run so that a later run builds only what changed. The copy finds
# the checkout it stands for in QM_CHECKOUT_ORIGIN (for what it writes back, as the bench does).

# Every folder from DIR up to / is root's, and no one else may write to it.
qm_root_only() {
  local dir=$1
  while :; do
    [ "$(stat -c %u "$dir")" = 0 ] || return 1
    (( 8#$(stat -c %a "$dir") & 8#022 )) && return 1
    [ "$dir" = / ] && return 0
    dir=$(dirname "$dir")
  done
}

# Every user may enter every folder from DIR up to / and list DIR.
qm_open_to_all() {
  local dir=$1
  (( 8#$(stat -c %a "$dir") & 8#004 )) || return 1
  while :; do
    (( 8#$(stat -c %a "$dir") & 8#001 )) || return 1
    [ "$dir" = / ] && return 0
    dir=$(dirname "$dir")
  done
}

# Why DIR cannot serve a run as another user; nothing when it can.
qm_checkout_unfit() {
  local dir=$1
  if ! qm_root_only "$dir"; then
    echo "is below a folder others can write to"
  elif ! qm_open_to_all "$dir"; then
    echo "is inside a folder other users cannot enter"
  fi
}

# qm_copy_sources FROM TO: FROM's sources replace TO's; TO's build trees stay. Not through git,
# which the machine may not have yet (scripts/setup.sh installs it); the build trees and caches
# git ignores stay out. Root's own files, readable by all, whoever owns FROM.
qm_copy_sources() {
  local from=$1 to=$2 entries=()
  # Only an earlier copy (or an empty folder) is replaced, never a folder named by mistake.
  if [ -n "$(find "$to" -mindepth 1 -maxdepth 1 ! -name build -print -quit)" ] &&
    { [ ! -f "$to/CMakePresets.json" ] || [ ! -f "$to/scripts/test.sh" ]; }; then
    echo "$to holds something other than a copy of the checkout; not replacing it" >&2
    return 1
  fi
  find "$to" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
  mapfile -d '' entries < <(find "$from" -mindepth 1 -maxdepth 1 ! -name build ! -name 'build-*' \
    ! -name .git ! -name .cache -print0)
  cp -dR --preserve=mode,timestamps -t "$to" -- "${entries[@]}"
  find "$to" -mindepth 1 -maxdepth 1 ! -name build -exec chmod -R go-w,a+rX {} +
}

qm_open_checkout() {
  local root script copy reason
  root=$(realpath "$1")
  script=$2
  shift 2
  [ "$(id -u)" = 0 ] || return 0
  reason=$(qm_checkout_unfit "$root")
  [ -n "$reason" ] || return 0
  copy=${QUILLMERE_CHECKOUT_COPY:-/opt/quillmere-tests/checkout}
  echo "$(basename "$script"): $root $reason; running from a copy in $copy" >&2
  install -d -m 755 "$copy"
  copy=$(realpath "$copy")
  reason=$(qm_checkout_unfit "$copy")
  if [ -n "$reason" ]; then
    echo "$(basename "$script"): cannot run from $copy either: it $reason" >&2
    exit 1
  fi
  qm_copy_sources "$root" "$copy"
  QM_CHECKOUT_ORIGIN=$root exec bash "$copy/$script" "$@"
}
