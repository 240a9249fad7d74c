# Drives the running editor as its user does, with the mouse and the
# keyboard through xdotool, and reads only what the user can see or get:
# window names, files on disk, screenshots and the clipboard.
# Sourced by run; every step fails the scenario with a screenshot.

# Where the middle of each tool bar image lies, in pixels from the window's
# top left corner, as the user sees the bar at scale 1.
declare -A BUTTON_X=([new]=12 [open]=12 [save]=12 [saveas]=12 [print]=12)
declare -A BUTTON_Y=([new]=14 [open]=46 [save]=77 [saveas]=103 [print]=132)

# A point low and far right in the text area: a click there puts the caret
# after the last character, as a user does before typing on.
TEXT_END_X=440
TEXT_END_Y=230

MAIN_CAPTION_RE='^Scrivlo'
STEP=0

fail() {
  echo "FAIL [$SCENARIO]: $*" >&2
  echo "visible windows:" >&2
  visible_windows >&2 || true
  shot failure || true
  exit 1
}

note() {
  echo "  [$SCENARIO] $*"
}

visible_windows() {
  local id
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    echo "    $id '$(xdotool getwindowname "$id" 2>/dev/null)'"
  done
}

# shot NAME: the whole screen as the user sees it now.
shot() {
  STEP=$((STEP + 1))
  local file
  file=$(printf '%s/%02d-%s.png' "$SCENARIO_DIR" "$STEP" "$1")
  # import rings the bell on every picture unless told not to, which the
  # scenarios that count the program's beeps would hear.
  import -silent -window root "$file"
}

# find_window REGEX: the visible top-level windows whose name matches.
find_window() {
  xdotool search --onlyvisible --name "$1" 2>/dev/null || true
}

# wait_window REGEX [SECONDS]: waits until exactly one visible window has a
# matching name and prints its id.
wait_window() {
  local regex=$1 limit=${2:-10} found
  local deadline=$((SECONDS + limit))
  while :; do
    found=$(find_window "$regex")
    if [ -n "$found" ] && [ "$(echo "$found" | wc -l)" -eq 1 ]; then
      echo "$found"
      return 0
    fi
    [ $SECONDS -lt $deadline ] || fail "no single window named /$regex/ within ${limit}s (found: ${found:-none})"
    sleep 0.05
  done
}

# wait_window_of PID [SECONDS]: waits for the program's main window, whatever
# its caption, and prints its id.
wait_window_of() {
  local pid=$1 limit=${2:-10} found
  local deadline=$((SECONDS + limit))
  while :; do
    found=$(xdotool search --all --onlyvisible --pid "$pid" --name "$MAIN_CAPTION_RE" 2>/dev/null || true)
    [ -z "$found" ] || [ "$(echo "$found" | wc -l)" -ne 1 ] || break
    kill -0 "$pid" 2>/dev/null || fail "the program ended at start: $(cat "$SCENARIO_DIR/scrivlo.log")"
    [ $SECONDS -lt $deadline ] || fail "no window of the program within ${limit}s (found: ${found:-none})"
    sleep 0.05
  done
  echo "$found"
}

# wait_gone REGEX [SECONDS]: waits until no visible window matches.
wait_gone() {
  local regex=$1 limit=${2:-10}
  local deadline=$((SECONDS + limit))
  while [ -n "$(find_window "$regex")" ]; do
    [ $SECONDS -lt $deadline ] || fail "a window named /$regex/ is still there after ${limit}s"
    sleep 0.05
  done
}

# wait_focus ID [SECONDS]: waits until the window ID holds the keyboard
# focus, as a dialog does once it is shown active and takes the keys.
# With no window manager the program gives the focus itself; keys sent
# before that go to the window under the pointer, blocked by the dialog.
wait_focus() {
  local id=$1 limit=${2:-10}
  local deadline=$((SECONDS + limit))
  until [ "$(xdotool getwindowfocus -f 2>/dev/null)" = "$id" ]; do
    [ $SECONDS -lt $deadline ] || fail "window $id did not take the keyboard focus within ${limit}s"
    sleep 0.05
  done
}

# start_scrivlo [ARG...]: starts the program with ARGs from the user's
# folder DOCS, which then holds the program as its dialogs' starting
# folder, and waits for its window. A scenario may set SCRIVLO_WRAPPER to a
# command that runs the program in its own process (prlimit, say).
SCRIVLO_WRAPPER=()
start_scrivlo() {
  cp "$SCRIVLO" "$DOCS/scrivlo"
  (cd "$DOCS" && exec "${SCRIVLO_WRAPPER[@]}" ./scrivlo "$@" >>"$SCENARIO_DIR/scrivlo.log" 2>&1) &
  SCRIVLO_PID=$!
  WINDOW=$(wait_window_of "$SCRIVLO_PID" 20)
  wait_painted "$WINDOW"
}

# wait_painted ID [SECONDS]: the window is mapped before its first paint:
# waits until it shows its contents, the status bar at its bottom left
# corner where a window not painted yet is black.
wait_painted() {
  local id=$1 limit=${2:-10} pixel
  local deadline=$((SECONDS + limit))
  until pixel=$(import -silent -window "$id" -gravity SouthWest -crop 1x1+3+3 -depth 8 txt:- 2>/dev/null |
    grep -o '#[0-9A-F]\{6\}' | head -1) && [ -n "$pixel" ] && [ "$pixel" != '#000000' ]; do
    [ $SECONDS -lt $deadline ] || fail "the window shows no contents within ${limit}s (${pixel:-no picture})"
    sleep 0.05
  done
}

# start_window_manager: starts twm on the display for the scenarios that
# need a window manager, as minimising a window does. It places windows
# itself and draws its title bars in the X server's built-in font; it ends
# with the scenario.
start_window_manager() {
  printf '%s\n' RandomPlacement NoGrabServer 'TitleFont "fixed"' 'ResizeFont "fixed"' \
    'MenuFont "fixed"' 'IconFont "fixed"' 'IconManagerFont "fixed"' >"$SCENARIO_DIR/twmrc"
  twm -f "$SCENARIO_DIR/twmrc" >>"$SCENARIO_DIR/twm.log" 2>&1 &
  WM_PID=$!
}

# start_openbox: starts openbox, a window manager as a desktop has one: it
# gives the keyboard focus to each window it maps and back to the main
# window when a dialog closes. It ends with the scenario.
start_openbox() {
  openbox --sm-disable >>"$SCENARIO_DIR/openbox.log" 2>&1 &
  WM_PID=$!
  local deadline=$((SECONDS + 20))
  # A window manager holds the selection WM_S0 of the screen once it runs.
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    [ $SECONDS -lt $deadline ] || fail "openbox did not start: $(tail -3 "$SCENARIO_DIR/openbox.log")"
    sleep 0.05
  done
  note "openbox runs"
}

# start_session_bus: the program talks to assistive tools on the
# scenario's session bus (the runner gives every scenario one of its own)
# from its start, as on a desktop with a screen reader running; the
# accessibility bus starts on it when the program asks for it.
start_session_bus() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "the scenario has no session bus"
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

# screen_reader VERB: what atspi_tree.py VERB reads of the program.
screen_reader() {
  "$here/atspi_tree.py" "$1" io.github.scrivlo.scrivlo
}

# expect_read_text EXPECTED [SECONDS]: waits until a screen reader reads
# the text area's content as EXPECTED (line ends LF), touching nothing.
expect_read_text() {
  local expected=$1 limit=${2:-10} actual
  local deadline=$((SECONDS + limit))
  # The x keeps the text's last line ends from the shell's trimming.
  while actual=$(screen_reader text 2>&1 && printf x) && actual=${actual%x} &&
    [ "$actual" != "$expected" ]; do
    [ $SECONDS -lt $deadline ] || fail "a screen reader reads the text as '$actual', expected '$expected'"
    sleep 0.1
  done
  [ "$actual" = "$expected" ] || fail "a screen reader reads the text as '$actual', expected '$expected'"
  note "a screen reader reads the text as expected"
}

# wait_wm_state STATE [SECONDS]: waits until the window manager has put the
# main window in STATE (Normal or Iconic).
wait_wm_state() {
  local state=$1 limit=${2:-10}
  local deadline=$((SECONDS + limit))
  until xprop -id "$WINDOW" WM_STATE 2>/dev/null | grep -q "window state: $state\$"; do
    [ $SECONDS -lt $deadline ] || fail "the window is not $state within ${limit}s: $(xprop -id "$WINDOW" WM_STATE 2>&1)"
    sleep 0.05
  done
  note "window state $state"
}

# text_area_margins FILE: the distance, in pixels, from the white inside of
# the empty text area to the right and to the bottom edge of the window's
# picture FILE, as "RIGHT BOTTOM". The text area's scroll bars and the
# status bar stand in these margins.
text_area_margins() {
  local file=$1 size width height right bottom
  size=$(identify -format '%w %h' "$file")
  read -r width height <<<"$size"
  # From a point inside the text area, the last white pixel of its row and
  # of its column.
  right=$(convert "$file" -crop "${width}x1+0+100" -depth 8 txt:- |
    awk -F'[,: ]+' 'NR == 1 { next } $1 >= 100 && !/#FFFFFF/ { done = 1 } $1 >= 100 && !done { last = $1 } END { print last }')
  bottom=$(convert "$file" -crop "1x${height}+100+0" -depth 8 txt:- |
    awk -F'[,: ]+' 'NR == 1 { next } $2 >= 100 && !/#FFFFFF/ { done = 1 } $2 >= 100 && !done { last = $2 } END { print last }')
  [ -n "$right" ] && [ -n "$bottom" ] || fail "no white text area at (100, 100) in $file"
  echo "$((width - 1 - right)) $((height - 1 - bottom))"
}

# wait_exit [SECONDS]: waits for the program to end and keeps its exit
# status in EXIT_STATUS.
wait_exit() {
  local limit=${1:-10}
  local deadline=$((SECONDS + limit))
  while kill -0 "$SCRIVLO_PID" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the program is still running after ${limit}s"
    sleep 0.05
  done
  EXIT_STATUS=0
  wait "$SCRIVLO_PID" || EXIT_STATUS=$?
  SCRIVLO_PID=
}

expect_running() {
  kill -0 "$SCRIVLO_PID" 2>/dev/null || fail "the program has ended: $(cat "$SCENARIO_DIR/scrivlo.log")"
}

caption() {
  xdotool getwindowname "$WINDOW"
}

# expect_caption EXPECTED [SECONDS]: waits until the caption reads
# EXPECTED. A command goes on after its dialog has closed (the file is
# read or written, then the caption is set), so the caption is watched
# until it changes rather than read once.
expect_caption() {
  local expected=$1 limit=${2:-10} actual
  local deadline=$((SECONDS + limit))
  while actual=$(caption) && [ "$actual" != "$expected" ]; do
    [ $SECONDS -lt $deadline ] || fail "caption is '$actual', expected '$expected' (waited ${limit}s)"
    sleep 0.05
  done
  note "caption '$actual'"
  shot "caption"
}

# click_at X Y: a left click at a point of the main window. The X server
# hands the program its input in the order it was sent, so the keys typed
# next come after the click; each step that looks at what an action did
# waits for it.
click_at() {
  xdotool mousemove --window "$WINDOW" "$1" "$2" click 1
}

# click_button KEY: a click on the tool bar image of the button KEY.
click_button() {
  [ -n "${BUTTON_X[$1]:-}" ] || fail "no tool bar button '$1'"
  click_at "${BUTTON_X[$1]}" "${BUTTON_Y[$1]}"
}

click_text_end() {
  click_at "$TEXT_END_X" "$TEXT_END_Y"
}

# type_text TEXT: types the characters one by one. For a character the
# keyboard lacks (Cyrillic here) xdotool binds a spare key, presses it and
# unbinds it; the program reads the new binding when the notice of it
# arrives, so such characters go slowly or the key may be read unbound.
type_text() {
  local text=$1 run='' char i
  for ((i = 0; i < ${#text}; i++)); do
    char=${text:i:1}
    if [[ $char == [[:print:]] && $(printf '%s' "$char" | wc -c) -eq 1 ]]; then
      run+=$char
      continue
    fi
    [ -z "$run" ] || xdotool type --delay 30 -- "$run"
    run=''
    xdotool type --delay 300 -- "$char"
  done
  [ -z "$run" ] || xdotool type --delay 30 -- "$run"
}

press() {
  xdotool key --delay 60 "$@"
}

# put_clipboard TEXT: TEXT in the clipboard, as another program copies it.
put_clipboard() {
  printf '%s' "$1" | xclip -selection clipboard -i
  # xclip hands the text to a child of its own, which takes the selection
  # a moment after xclip itself has ended.
  local deadline=$((SECONDS + 5))
  until [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; do
    [ $SECONDS -lt $deadline ] || fail "the clipboard does not hold the text put there"
    sleep 0.05
  done
}

# expect_text EXPECTED [SECONDS]: selects the whole text and copies it,
# then waits until the clipboard holds exactly EXPECTED (line ends as the
# clipboard gives them, LF), as the user pasting it elsewhere gets it. The
# clipboard is emptied first so that an earlier copy cannot pass for this
# one, and read until the program has taken the keys and copied.
expect_text() {
  local expected=$1 limit=${2:-10}
  local file=$SCENARIO_DIR/clipboard.$((STEP + 1))
  local deadline=$((SECONDS + limit))
  put_clipboard ''
  click_text_end
  press ctrl+a ctrl+c
  while timeout 5 xclip -o -selection clipboard >"$file" 2>/dev/null || : >"$file"
    ! cmp -s "$file" <(printf '%s' "$expected"); do
    [ $SECONDS -lt $deadline ] || fail "the text reads '$(cat "$file")', expected '$expected' (waited ${limit}s)"
    sleep 0.1
  done
  note "text area holds $(wc -c <"$file") bytes as expected"
}

# answer_box KEY: waits for the message box, keeps its picture, answers it
# with a key and waits until it is gone.
answer_box() {
  local box
  box=$(wait_window '^Quorvel$')
  wait_focus "$box"
  shot "message-box"
  press "$1"
  wait_gone '^Quorvel$'
  note "message box answered with $1"
}

# start_bells: starts listening for the X server's bells, as a person
# hears the program's beeps, for the rest of the scenario.
BELLS_LOG=
start_bells() {
  [ -x "${SCRIVLO_E2E_BELLS:-}" ] || fail "SCRIVLO_E2E_BELLS names no bell listener"
  start_helper bells "$SCRIVLO_E2E_BELLS"
  BELLS_LOG=$SCENARIO_DIR/bells.log
  local deadline=$((SECONDS + 10))
  until grep -q ready "$BELLS_LOG"; do
    [ $SECONDS -lt $deadline ] || fail "the bell listener did not start"
    sleep 0.05
  done
}

bells_rung() {
  grep -c bell "$BELLS_LOG" || true
}

# expect_bells COUNT [SECONDS]: waits until COUNT bells in all have rung,
# and fails at once when more have.
expect_bells() {
  local count=$1 limit=${2:-10} rung
  local deadline=$((SECONDS + limit))
  while rung=$(bells_rung) && [ "$rung" -ne "$count" ]; do
    [ "$rung" -lt "$count" ] || fail "$rung bells rang, expected $count"
    [ $SECONDS -lt $deadline ] || fail "$rung bells rang, expected $count (waited ${limit}s)"
    sleep 0.05
  done
  note "$rung bells in all"
}

# in_file_dialog TITLE NAME: waits for the file dialog, types NAME into its
# file name field, accepts it and waits until the dialog is gone.
in_file_dialog() {
  local title=$1 name=$2
  local dialog
  dialog=$(wait_window "^${title}\$")
  wait_focus "$dialog"
  shot "dialog"
  type_text "$name"
  shot "dialog-name-typed"
  press Return
  wait_gone "^${title}\$"
  note "'$name' chosen in '$title'"
}

# close_window: asks the window to close, as its title bar's close button.
close_window() {
  "$SCRIVLO_CLOSE" "$WINDOW" || fail "could not ask the window to close"
}

# start_helper NAME COMMAND...: starts a server a scenario needs (its own X
# server, a Wayland compositor) in the background, its output kept in
# NAME.log; it ends with the scenario, as the program does.
HELPER_PIDS=()
start_helper() {
  local name=$1
  shift
  "$@" >"$SCENARIO_DIR/$name.log" 2>&1 &
  HELPER_PIDS+=($!)
  trap 'for pid in ${SCRIVLO_PID:-} ${WM_PID:-}; do kill -KILL "$pid" 2>/dev/null || true; done
        for pid in "${HELPER_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT
}

# private_display WIDTHxHEIGHT: a screen of that size for the rest of the
# scenario, on an X server of its own; the shared one has another size.
private_display() {
  local fifo=$SCENARIO_DIR/displayfd number
  mkfifo "$fifo"
  # Read and write, so that opening it does not wait for the reader. No
  # reset after the last client, as the runner's server: a server that
  # resets turns away a client connecting meanwhile.
  start_helper xvfb-"$1" Xvfb -displayfd 3 -screen 0 "${1}x24" -dpi 96 -noreset -nolisten tcp \
    3<>"$fifo"
  read -r -t 20 number <"$fifo" || fail "the X server of $1 did not start"
  rm -f "$fifo"
  export DISPLAY=:$number
  note "own X server :$number of $1"
}

# window_rect ID: "X Y WIDTH HEIGHT" of a window, in screen pixels.
window_rect() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width/ {w=$NF} /^ *Height/ {h=$NF} END {print x, y, w, h}'
}

# x_property ID NAME: the value of a window's X property as xprop prints it
# after " = " (or "# " for a window id).
x_property() {
  xprop -id "$1" "$2" | sed -n 's/^[^=#]*[=#] *//p'
}

# build_tree: the build folder the program under test was built in, the
# nearest above it that holds a CMake cache.
build_tree() {
  local dir
  dir=$(dirname "$SCRIVLO")
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  [ -f "$dir/CMakeCache.txt" ] || fail "no build tree above $SCRIVLO"
  echo "$dir"
}
