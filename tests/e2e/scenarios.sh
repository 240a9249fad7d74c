# What a user does with the editor, one scenario a function, each on a
# freshly started program in a folder of its own. Sourced by run.

LATIN='Plain text, 123 (ok)'
CYRILLIC='Привет, мир! Ёё Жж'

# expect_file_bytes FILE TEXT: FILE holds exactly TEXT in Windows-1251.
expect_file_bytes() {
  local file=$1 expected=$2
  [ -f "$file" ] || fail "$file was not written"
  cmp -s "$file" <(printf '%s' "$expected" | iconv -f UTF-8 -t WINDOWS-1251) ||
    fail "$file holds $(wc -c <"$file") bytes, not the $(printf '%s' "$expected" | iconv -f UTF-8 -t WINDOWS-1251 | wc -c) expected: $(od -An -c "$file" | head -3)"
  note "$file holds the expected $(wc -c <"$file") bytes"
}

type_two_lines() {
  click_text_end
  type_text "$LATIN"
  press Return
  type_text "$CYRILLIC"
  shot "typed"
}

# save_new_as NAME: Save of a document that has no file yet, through the
# Save As dialog.
save_new_as() {
  click_button save
  in_file_dialog 'Save File As \.\.\.' "$1"
}

scenario_caption_at_start() {
  start_scrivlo
  shot "started"
  expect_caption 'Scrivlo / New document'
  local geometry
  geometry=$(xdotool getwindowgeometry "$WINDOW" | sed -n 's/^ *Geometry: //p')
  [ "$geometry" = 505x307 ] || fail "the window is $geometry, expected 505x307"
}

# A window resized while minimised shows its text area fitted to the new
# size when restored: reaching the right edge and the status bar as it did
# at start.
scenario_restore_resized_window() {
  start_window_manager
  start_scrivlo
  wait_wm_state Normal
  import -window "$WINDOW" "$SCENARIO_DIR/start.png"
  local before after geometry
  before=$(text_area_margins "$SCENARIO_DIR/start.png")
  note "text area margins at start: $before"
  xdotool windowminimize --sync "$WINDOW"
  wait_wm_state Iconic
  shot "minimised"
  xdotool windowsize --sync "$WINDOW" 700 450
  xdotool windowmap --sync "$WINDOW"
  wait_wm_state Normal
  sleep 0.3
  shot "restored"
  geometry=$(xdotool getwindowgeometry "$WINDOW" | sed -n 's/^ *Geometry: //p')
  [ "$geometry" = 700x450 ] || fail "the restored window is $geometry, expected 700x450"
  import -window "$WINDOW" "$SCENARIO_DIR/restored.png"
  after=$(text_area_margins "$SCENARIO_DIR/restored.png")
  note "text area margins after the restore: $after"
  [ "$after" = "$before" ] || fail "the restored text area stands $after px from the right and bottom edges, $before at start"
}

scenario_typing_latin_cyrillic() {
  start_scrivlo
  type_two_lines
  expect_text "$LATIN"$'\n'"$CYRILLIC"
  # The changed state shows in the status bar only, never in the caption.
  expect_caption 'Scrivlo / New document'
  shot "copied"
}

scenario_save_as_new_document() {
  start_scrivlo
  type_two_lines
  save_new_as notes
  expect_caption "Scrivlo / $DOCS/notes.TXT"
  expect_file_bytes "$DOCS/notes.TXT" "$LATIN"$'\r\n'"$CYRILLIC"$'\r\n'
  [ ! -e "$DOCS/notes" ] || fail "the name as typed, without its extension, was written too"
  shot "saved"
}

scenario_new_prompt_no() {
  start_scrivlo
  type_two_lines
  save_new_as notes
  click_text_end
  type_text ' more'
  click_button new
  answer_box n
  expect_caption 'Scrivlo / New document'
  expect_text ''
  # No drops the change: the file keeps what was saved.
  expect_file_bytes "$DOCS/notes.TXT" "$LATIN"$'\r\n'"$CYRILLIC"$'\r\n'
  shot "new-document"
}

scenario_open_saved_file() {
  start_scrivlo
  type_two_lines
  save_new_as notes
  click_button new
  expect_caption 'Scrivlo / New document'
  expect_text ''
  click_button open
  in_file_dialog 'Edit file' notes.TXT
  expect_caption "Scrivlo / $DOCS/notes.TXT"
  expect_text "$LATIN"$'\n'"$CYRILLIC"$'\n'
  shot "opened"
}

scenario_open_size_limit() {
  # One line two characters short of the limit: with its CR LF the text
  # reaches 30000 characters and the file is refused.
  head -c 29998 /dev/zero | tr '\0' 'x' >"$DOCS/big.txt"
  start_scrivlo
  click_text_end
  type_text 'kept'
  click_button open
  answer_box n
  in_file_dialog 'Edit file' big.txt
  answer_box Return
  expect_text 'kept'
  expect_caption 'Scrivlo / New document'
  shot "refused"
}

scenario_print_notice() {
  start_scrivlo
  click_text_end
  type_text 'to print'
  local before
  before=$(ls -A "$DOCS")
  click_button print
  answer_box Return
  expect_text 'to print'
  expect_caption 'Scrivlo / New document'
  [ "$(ls -A "$DOCS")" = "$before" ] || fail "printing wrote to the folder"
  shot "after-print"
}

scenario_close_changed_prompt() {
  start_scrivlo
  close_window
  wait_exit
  [ "$EXIT_STATUS" = 0 ] || fail "an unchanged document did not close at once"
  [ -z "$(find_window '^Quorvel$')" ] || fail "closing an unchanged document asked something"
  note "an unchanged document closed at once"

  start_scrivlo
  click_text_end
  type_text 'unsaved'
  close_window
  answer_box n
  wait_exit
  [ "$EXIT_STATUS" = 0 ] || fail "No on the prompt did not end the program"
  note "No on the prompt closed the window"
}

# The program reads no command line: Qt's own options change nothing of
# what the user sees, while the environment that reaches the display and
# scales the window still works.
scenario_qt_options_ignored() {
  printf '%s\n' '* { background: red; color: yellow; }' >"$DOCS/red.qss"
  start_scrivlo
  import -window "$WINDOW" "$SCENARIO_DIR/plain.png"
  close_window
  wait_exit
  start_scrivlo -reverse -stylesheet "$DOCS/red.qss"
  shot "with-options"
  import -window "$WINDOW" "$SCENARIO_DIR/options.png"
  local differ
  differ=$(compare -metric AE "$SCENARIO_DIR/plain.png" "$SCENARIO_DIR/options.png" null: 2>&1) || true
  # The caret may blink between the two pictures: a line of one pixel.
  [ "${differ%% *}" -le 20 ] 2>/dev/null ||
    fail "-reverse and -stylesheet changed $differ pixels of the window"
  note "the window with Qt's options differs from the plain one in $differ pixels"
  close_window
  wait_exit

  QT_SCALE_FACTOR=2 start_scrivlo
  local geometry
  geometry=$(xdotool getwindowgeometry "$WINDOW" | sed -n 's/^ *Geometry: //p')
  [ "$geometry" = 1010x614 ] || fail "at scale 2 the window is $geometry, expected 1010x614"
}

# Loaded with its line end, a file of 29997 characters is one short of the
# limit that loading sets: a character on the empty last line, saved with
# a line end of its own, or a line break would reach it. Both are refused
# with a beep, and the document stays unchanged.
scenario_typing_at_size_limit() {
  [ -x "${SCRIVLO_E2E_BELLS:-}" ] || fail "SCRIVLO_E2E_BELLS names no bell listener"
  head -c 29997 /dev/zero | tr '\0' 'x' >"$DOCS/edge.txt"
  start_scrivlo
  click_button open
  in_file_dialog 'Edit file' edge.txt
  expect_caption "Scrivlo / $DOCS/edge.txt"
  local bells=$SCENARIO_DIR/bells.log listener
  "$SCRIVLO_E2E_BELLS" >"$bells" &
  listener=$!
  local deadline=$((SECONDS + 10))
  until grep -q ready "$bells"; do
    [ $SECONDS -lt $deadline ] || fail "the bell listener did not start"
    sleep 0.05
  done
  click_text_end
  type_text 'a'
  press Return
  sleep 0.5
  kill "$listener"
  local rung
  rung=$(grep -c bell "$bells" || true)
  [ "$rung" -eq 2 ] || fail "the program beeped $rung times for two refused keys"
  note "two refused keys, two beeps"
  expect_text "$(head -c 29997 /dev/zero | tr '\0' 'x')"$'\n'
  # Unchanged, the document is dropped by New without a question.
  click_button new
  expect_caption 'Scrivlo / New document'
  [ -z "$(find_window '^Quorvel$')" ] || fail "New asked to save a document that did not change"
}

# expect_owned_by_window BOX: the window BOX stands centred over the editor's
# window, within a pixel or two, and is transient for it, so that the
# window manager keeps it above the editor rather than anywhere.
expect_owned_by_window() {
  local box=$1 transient
  transient=$(x_property "$box" WM_TRANSIENT_FOR)
  [ $((transient)) = "$WINDOW" ] ||
    fail "window $box is transient for $transient, not for the editor's window $WINDOW"
  local bx by bw bh wx wy ww wh
  read -r bx by bw bh < <(window_rect "$box")
  read -r wx wy ww wh < <(window_rect "$WINDOW")
  local dx=$(((2 * bx + bw) - (2 * wx + ww))) dy=$(((2 * by + bh) - (2 * wy + wh)))
  [ ${dx#-} -le 4 ] && [ ${dy#-} -le 4 ] ||
    fail "window $box (${bw}x${bh}+$bx+$by) is not centred over the editor (${ww}x${wh}+$wx+$wy)"
  note "window $box is centred over the editor and transient for it"
}

# expect_own_icon ID: the window carries the application's icon, drawn
# for 16 px and larger, not the toolkit's generic one.
expect_own_icon() {
  local sizes
  sizes=$(xprop -id "$1" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
  [[ $sizes == *'Icon (16 x 16)'*'Icon (32 x 32)'* ]] || fail "window $1 has no icon of its own: $sizes"
}

scenario_box_over_window_after_open() {
  head -c 29998 /dev/zero | tr '\0' 'x' >"$DOCS/big.txt"
  start_scrivlo
  # Away from the screen's centre, where a box without a parent opens.
  xdotool windowmove "$WINDOW" 20 30
  sleep 0.3
  expect_own_icon "$WINDOW"
  click_button open
  in_file_dialog 'Edit file' big.txt
  local box
  box=$(wait_window '^Quorvel$')
  shot "size-message"
  expect_owned_by_window "$box"
  expect_own_icon "$box"
  answer_box Return
  expect_caption 'Scrivlo / New document'
}

scenario_window_class_matches_entry() {
  # The program as installed, beside the desktop entry it was installed
  # with.
  local root=$SCENARIO_DIR/root
  DESTDIR=$root cmake --install "$(build_tree)" --prefix /usr >"$SCENARIO_DIR/install.log" ||
    fail "cmake --install failed: $(tail -3 "$SCENARIO_DIR/install.log")"
  local entries
  entries=$(find "$root/usr/share/applications" -name '*.desktop')
  [ "$(echo "$entries" | wc -l)" = 1 ] || fail "not one desktop entry installed: $entries"
  local id wm_class
  id=$(basename "$entries" .desktop)
  wm_class=$(sed -n 's/^StartupWMClass=//p' "$entries")
  [ "$wm_class" = "$id" ] || fail "StartupWMClass is '$wm_class', the entry is $id"
  SCRIVLO=$root/usr/bin/scrivlo
  start_scrivlo
  local class
  class=$(x_property "$WINDOW" WM_CLASS)
  [ "$class" = "\"scrivlo\", \"$wm_class\"" ] ||
    fail "WM_CLASS is $class, the entry's StartupWMClass $wm_class"
  note "WM_CLASS $class matches the entry $id"
  # Its message boxes keep the program's title and belong to it too.
  click_button print
  local box
  box=$(wait_window '^Quorvel$')
  class=$(x_property "$box" WM_CLASS)
  [ "$class" = "\"scrivlo\", \"$wm_class\"" ] || fail "the message box's WM_CLASS is $class"
  answer_box Return
}

scenario_wayland_smoke() {
  # A headless Wayland compositor of the scenario's own; the program talks
  # to it alone, and its side of the conversation is logged.
  local runtime=$SCENARIO_DIR/runtime socket=scrivlo-e2e
  mkdir -m 700 "$runtime"
  XDG_RUNTIME_DIR=$runtime start_helper weston \
    weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --width=1024 --height=768
  local deadline=$((SECONDS + 20))
  until [ -S "$runtime/$socket" ]; do
    [ $SECONDS -lt $deadline ] || fail "weston did not start: $(tail -3 "$SCENARIO_DIR/weston.log")"
    sleep 0.1
  done
  local log=$SCENARIO_DIR/wayland.log
  (cd "$DOCS" && exec env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" \
    QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client "$SCRIVLO" >"$log" 2>&1) &
  SCRIVLO_PID=$!
  deadline=$((SECONDS + 20))
  until grep -q 'xdg_toplevel@[0-9]*\.set_title("Scrivlo / New document")' "$log" &&
    grep -q 'xdg_toplevel@[0-9]*\.set_app_id("io.github.scrivlo.scrivlo")' "$log" &&
    grep -q 'wl_surface@[0-9]*\.commit()' "$log"; do
    expect_running
    [ $SECONDS -lt $deadline ] ||
      fail "no title and app id on Wayland within 20s: $(grep -o 'xdg_toplevel@[0-9]*\.set_[a-z_]*(.*)' "$log" | head -3)"
    sleep 0.1
  done
  note "Wayland: $(grep -o 'set_title(.*)' "$log" | head -1), $(grep -o 'set_app_id(.*)' "$log" | head -1)"
  sleep 1
  expect_running
  kill "$SCRIVLO_PID"
  wait_exit
}

scenario_save_as_fits_at_scale_2() {
  private_display 1280x800
  export QT_SCALE_FACTOR=2
  start_scrivlo
  shot "started"
  # The buttons stand twice as far from the window's corner.
  click_at $((2 * BUTTON_X[saveas])) $((2 * BUTTON_Y[saveas]))
  local dialog
  dialog=$(wait_window '^Save File As \.\.\.$')
  wait_focus "$dialog"
  sleep 0.5
  shot "save-as-dialog"
  local x y w h
  read -r x y w h < <(window_rect "$dialog")
  note "the Save As dialog is ${w}x${h}+$x+$y on the 1280x800 screen"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1280 ] && [ $((y + h)) -le 800 ] ||
    fail "the Save As dialog (${w}x${h}+$x+$y) does not fit the 1280x800 screen"
  expect_owned_by_window "$dialog"
  press Escape
  wait_gone '^Save File As \.\.\.$'
}

# expect_line FILE LINE: FILE holds LINE (tabs between its fields) exactly.
expect_line() {
  grep -qxF -- "$2" "$1" || fail "$(basename "$1") has no line '$2': $(head -c 2000 "$1")"
}

scenario_screen_reader_reads_status() {
  # A session bus of the scenario's own, on which the accessibility bus
  # starts when the program asks for it, as on a desktop with a screen
  # reader running.
  local fifo=$SCENARIO_DIR/busfd address
  mkfifo "$fifo"
  start_helper dbus dbus-daemon --session --nofork --print-address=3 3<>"$fifo"
  read -r -t 20 address <"$fifo" || fail "the session bus did not start"
  rm -f "$fifo"
  export DBUS_SESSION_BUS_ADDRESS=$address QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  local reader=("$here/atspi_tree.py") app=io.github.scrivlo.scrivlo
  start_scrivlo
  local tree=$SCENARIO_DIR/tree-at-start.txt
  "${reader[@]}" tree "$app" >"$tree" || fail "could not read the accessible tree"
  local tab=$'\t'
  expect_line "$tree" "0${tab}frame${tab}Scrivlo / New document${tab}"
  expect_line "$tree" "1${tab}status bar${tab}${tab}"
  grep -q "^1${tab}image${tab}Column ruler${tab}A mark for every character column" "$tree" ||
    fail "the ruler is not an image described as a ruler: $(grep -i ruler "$tree")"
  expect_line "$tree" "2${tab}push button${tab}Save As${tab}Save file As"
  [ "$(awk -F'\t' '$2 == "label" {printf "[%s]", $3}' "$tree")" = '[][][Row][][Col][]' ] ||
    fail "the panels read $(awk -F'\t' '$2 == "label" {printf "[%s]", $3}' "$tree") at start"

  local names=$SCENARIO_DIR/name-changes.txt
  "${reader[@]}" names "$app" 8 >"$names" &
  local listener=$!
  local deadline=$((SECONDS + 20))
  until grep -q '^listening$' "$names"; do
    [ $SECONDS -lt $deadline ] || fail "the name listener did not start"
    sleep 0.1
  done
  click_text_end
  type_text 'ab'
  press Return
  type_text 'c'
  wait "$listener" || fail "the name listener failed"
  expect_line "$names" "label${tab}Modified"
  expect_line "$names" "label${tab}2"
  note "name changes announced: $(grep -c . "$names")"
  tree=$SCENARIO_DIR/tree-after-typing.txt
  "${reader[@]}" tree "$app" >"$tree" || fail "could not read the accessible tree"
  [ "$(awk -F'\t' '$2 == "label" {printf "[%s]", $3}' "$tree")" = '[][Modified][Row][2][Col][2]' ] ||
    fail "the panels read $(awk -F'\t' '$2 == "label" {printf "[%s]", $3}' "$tree") after typing"
  note "the panels read [][Modified][Row][2][Col][2] after typing"
}

# Painting the window, its always-shown vertical scroll bar included, leaves
# the program with at most one of Qt's pooled helper threads: the raster
# engine would start one for each piece of a long fill, up to one a core,
# each holding a stack and an allocator arena of its own. (On a machine of
# one core there is at most one in any case.)
scenario_paints_with_one_helper_thread() {
  start_scrivlo
  type_two_lines
  local pooled
  pooled=$(cat /proc/"$SCRIVLO_PID"/task/*/comm | grep -c '^Thread (pooled)$' || true)
  note "pooled helper threads: $pooled of $(nproc) cores"
  [ "$pooled" -le 1 ] || fail "$pooled pooled threads after the first paints, expected at most 1"
}

# Under a file size limit (RLIMIT_FSIZE) of 10000 bytes, a save of an
# 8000-byte file grown by a paste past the limit is refused as a failed
# save: the program lives on with its text, the file keeps its old bytes
# and nothing is left beside it.
scenario_save_past_file_size_limit() {
  local old pasted
  old=$(head -c 7998 /dev/zero | tr '\0' 'o')
  pasted=$(head -c 3000 /dev/zero | tr '\0' 'p')
  printf '%s\r\n' "$old" >"$DOCS/a.txt"
  cp "$DOCS/a.txt" "$SCENARIO_DIR/a.txt.before"
  SCRIVLO_WRAPPER=(prlimit --fsize=10000)
  start_scrivlo
  click_button open
  in_file_dialog 'Edit file' a.txt
  expect_caption "Scrivlo / $DOCS/a.txt"
  local before
  before=$(ls -A "$DOCS")
  printf '%s' "$pasted" | xclip -selection clipboard -i
  click_text_end
  press ctrl+v
  click_button save
  answer_box Return
  expect_running
  cmp -s "$DOCS/a.txt" "$SCENARIO_DIR/a.txt.before" ||
    fail "a.txt holds $(wc -c <"$DOCS/a.txt") bytes after the refused save, not its 8000"
  [ "$(ls -A "$DOCS")" = "$before" ] || fail "the save left $(ls -A "$DOCS" | tr '\n' ' ')"
  expect_text "$old"$'\n'"$pasted"
  # Nothing was saved: the document is still changed, and New asks.
  click_button new
  answer_box n
  expect_caption 'Scrivlo / New document'
}
