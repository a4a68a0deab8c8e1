# Sourced: the Linux programs a Windows test runs (the reference backend, the window probe) come
# from the Linux tree, which the Windows build does not make. One older than its sources would
# run as an older version did (an older probe took other arguments), so the test stops and
# says which one to build.

# Succeeds when PROGRAM exists and no file of the SOURCES (files or folders) is newer.
linux_tool_current() {  # PROGRAM SOURCE...
  local program=$1 newer
  shift
  if [ ! -x "$program" ]; then
    echo "no $program: build the Linux tree first" >&2
    return 1
  fi
  newer=$(find "$@" -type f -newer "$program" -print -quit)
  if [ -n "$newer" ]; then
    echo "$program is older than $newer: build it in the Linux tree" \
      "(cmake --build --preset linux --target $(basename "$program"))" >&2
    return 1
  fi
}
