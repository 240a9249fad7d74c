# What a user does with the editor, one scenario a function, each on a
# freshly started program in a folder of its own. Sourced by run.

LATIN='Plain text, 123 (ok)'
CYRILLIC='Привет, мир! Ёё Жж'

# expect_file_bytes FILE TEXT [SECONDS]: waits until FILE holds exactly TEXT
# in Windows-1251, as a save the program was just asked for writes it.
expect_file_bytes() {
  local file=$1 expected=$2 limit=${3:-10}
  local deadline=$((SECONDS + limit))
  until [ -f "$file" ] && cmp -s "$file" <(printf '%s' "$expected" | iconv -f UTF-8 -t WINDOWS-1251); do
    if [ $SECONDS -ge $deadline ]; then
      [ -f "$file" ] || fail "$file was not written"
      fail "$file holds $(wc -c <"$file") bytes, not the $(printf '%s' "$expected" | iconv -f UTF-8 -t WINDOWS-1251 | wc -c) expected: $(od -An -c "$file" | head -3)"
    fi
    sleep 0.05
  done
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
  geometry=$(xdotool getwindowgeometry "$WINDOW" | sed -n 's/^ *Geometry: //p')
  [ "$geometry" = 700x450 ] || fail "the restored window is $geometry, expected 700x450"
  # Shown again, the window lays its text area out and paints it.
  local deadline=$((SECONDS + 10))
  while import -window "$WINDOW" "$SCENARIO_DIR/restored.png" &&
    after=$(text_area_margins "$SCENARIO_DIR/restored.png") && [ "$after" != "$before" ]; do
    [ $SECONDS -lt $deadline ] ||
      fail "the restored text area stands $after px from the right and bottom edges, $before at start"
    sleep 0.05
  done
  [ "$after" = "$before" ] ||
    fail "the restored text area stands $after px from the right and bottom edges, $before at start"
  shot "restored"
  note "text area margins after the restore: $after"
}

scenario_typing_latin_cyrillic() {
  start_scrivlo
  type_two_lines
  expect_text "$LATIN"$'\n'"$CYRILLIC"
  # The changed state shows in the status bar only, never in the caption.
  expect_caption 'Scrivlo / New document'
  shot "copied"
}

# Each key typed shows its character and the caret's row and column in one
# paint as it goes down, and its release changes nothing on the screen; a
# key held down shows at every repeat the column its caret stands in.
scenario_caret_panels_paint_with_the_key() {
  [ -x "${SCRIVLO_E2E_KEYPAINTS:-}" ] || fail "SCRIVLO_E2E_KEYPAINTS names no key watcher"
  start_scrivlo
  type_text 'Row and column'
  press Return
  shot "before"
  "$SCRIVLO_E2E_KEYPAINTS" "$WINDOW" >"$SCENARIO_DIR/keypaints.log" 2>&1 ||
    fail "$(tail -3 "$SCENARIO_DIR/keypaints.log")"
  note "$(tail -1 "$SCENARIO_DIR/keypaints.log")"
  shot "after"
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

# The main path as a person takes it: start the editor, type at once with
# no click, save through the keyboard, start it again and open the file.
# The text is read back as a screen reader reads it.
main_path_by_keyboard() {
  start_session_bus
  start_scrivlo
  [ -z "${WM_PID:-}" ] || wait_focus "$WINDOW"
  type_text 'hello world'
  press Return
  type_text "$CYRILLIC"
  expect_read_text "hello world"$'\n'"$CYRILLIC"
  # Ctrl+Tab to the first button, down twice to Save, Space runs it.
  press ctrl+Tab Down Down space
  in_file_dialog 'Save File As \.\.\.' greeting
  expect_caption "Scrivlo / $DOCS/greeting.TXT"
  type_text '!'
  press ctrl+Tab Down Down space
  expect_file_bytes "$DOCS/greeting.TXT" "hello world"$'\r\n'"$CYRILLIC"$'!\r\n'
  close_window
  wait_exit
  [ "$EXIT_STATUS" = 0 ] || fail "the saved document did not close at once"

  start_scrivlo
  [ -z "${WM_PID:-}" ] || wait_focus "$WINDOW"
  press ctrl+Tab Down space
  in_file_dialog 'Edit file' greeting.TXT
  expect_caption "Scrivlo / $DOCS/greeting.TXT"
  expect_read_text "hello world"$'\n'"$CYRILLIC"$'!\n'
  # An opened file shows its start, the caret before the first character.
  press ctrl+End
  type_text 'again'
  expect_read_text "hello world"$'\n'"$CYRILLIC"$'!\nagain'
}

scenario_main_path_bare_display() {
  main_path_by_keyboard
}

scenario_main_path_under_openbox() {
  start_openbox
  main_path_by_keyboard
}

# Print run from the keyboard, its notice answered with Enter: the keys
# then go to the text again.
scenario_print_from_keyboard() {
  start_openbox
  start_session_bus
  start_scrivlo
  wait_focus "$WINDOW"
  type_text 'before '
  press ctrl+shift+Tab space
  answer_box Return
  wait_focus "$WINDOW"
  type_text 'after'
  expect_read_text 'before after'
  expect_caption 'Scrivlo / New document'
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
  # Escape and the box's own close button call the closing off.
  close_window
  answer_box Escape
  expect_running
  local box
  close_window
  box=$(wait_window '^Quorvel$')
  wait_focus "$box"
  "$SCRIVLO_CLOSE" "$box" || fail "could not ask the box to close"
  wait_gone '^Quorvel$'
  expect_running
  expect_caption 'Scrivlo / New document'
  expect_text 'unsaved'
  note "Escape and the box's close button kept the window and its text"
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
  head -c 29997 /dev/zero | tr '\0' 'x' >"$DOCS/edge.txt"
  start_scrivlo
  click_button open
  in_file_dialog 'Edit file' edge.txt
  expect_caption "Scrivlo / $DOCS/edge.txt"
  start_bells
  click_text_end
  type_text 'a'
  press Return
  expect_bells 2
  expect_text "$(head -c 29997 /dev/zero | tr '\0' 'x')"$'\n'
  expect_bells 2
  # Unchanged, the document is dropped by New without a question.
  click_button new
  expect_caption 'Scrivlo / New document'
  [ -z "$(find_window '^Quorvel$')" ] || fail "New asked to save a document that did not change"
}

# One character under the limit, a selection dragged with the mouse to
# another place in the same line moves there without a beep: a move keeps
# the text's size, where the same characters inserted would pass the limit.
scenario_drag_move_at_size_limit() {
  local rest
  rest=$(head -c 29989 /dev/zero | tr '\0' 'x')
  printf 'abcdefgh%s' "$rest" >"$DOCS/edge.txt"
  start_scrivlo
  click_button open
  in_file_dialog 'Edit file' edge.txt
  expect_caption "Scrivlo / $DOCS/edge.txt"
  start_bells
  # The first line's characters are 8 pixels wide from x 26 on, its middle
  # at y 45: "abc" selected, then dragged by its "b" to after the "f".
  click_at 27 45
  press shift+Right shift+Right shift+Right
  xdotool mousemove --window "$WINDOW" 38 45 mousedown 1
  # At a hand's pace: each step of the drag is a move of its own.
  local x
  for x in 42 48 56 64 70 74; do
    xdotool mousemove --window "$WINDOW" "$x" 45
    sleep 0.05
  done
  xdotool mouseup 1
  expect_text "defabcgh$rest"$'\n'
  shot "moved"
  expect_bells 0
}


# A text of 29998 characters, as loading counts it: a line break there
# would reach the limit, and a line or paragraph separator is a line break
# as Return is, whether typed or pasted. Each is refused with a beep and the
# text stays as it was; one character shorter, the separator goes in, and
# the file saved with it opens again.
scenario_separators_at_size_limit() {
  head -c 29996 /dev/zero | tr '\0' 'x' >"$DOCS/edge.txt"
  local line
  line=$(head -c 29996 /dev/zero | tr '\0' 'x')
  start_scrivlo
  click_button open
  in_file_dialog 'Edit file' edge.txt
  expect_caption "Scrivlo / $DOCS/edge.txt"
  start_bells
  # The caret at the end of the first line, after every x.
  click_text_end
  press Left
  local rung=0 way
  for way in type:$'\u2029' type:$'\u2028' paste:$'\u2029' paste:$'\u2028' key:Return; do
    case $way in
    type:*) type_text "${way#type:}" ;;
    paste:*) put_clipboard "${way#paste:}" && press ctrl+v ;;
    key:*) press "${way#key:}" ;;
    esac
    rung=$((rung + 1))
    expect_bells "$rung"
    case $way in
    key:*) note "refused: ${way#key:}" ;;
    *) note "refused: ${way%%:*} $(printf 'U+%04X' "'${way#*:}")" ;;
    esac
  done
  shot "refused"
  expect_text "$line"$'\n'
  expect_bells "$rung"
  click_text_end
  press Left BackSpace
  expect_bells "$rung"
  type_text $'\u2029'
  expect_text "${line%x}"$'\n\n'
  expect_bells "$rung"
  click_button save
  expect_file_bytes "$DOCS/edge.txt" "${line%x}"$'\r\n\r\n'
  click_button open
  in_file_dialog 'Edit file' edge.txt
  expect_text "${line%x}"$'\n\n'
  [ -z "$(find_window '^Quorvel$')" ] || fail "the saved file did not open again"
  shot "opened-again"
}

# A name typed with double quotes in the Save As and the Open dialog is
# that one name.
scenario_name_with_quotes() {
  local name='my "draft".txt'
  start_scrivlo
  type_two_lines
  save_new_as "$name"
  expect_caption "Scrivlo / $DOCS/$name"
  expect_file_bytes "$DOCS/$name" "$LATIN"$'\r\n'"$CYRILLIC"$'\r\n'
  [ ! -e "$DOCS/draft.TXT" ] || fail "the quoted part of the name was written as draft.TXT"
  click_button new
  expect_caption 'Scrivlo / New document'
  click_button open
  in_file_dialog 'Edit file' "$name"
  expect_caption "Scrivlo / $DOCS/$name"
  expect_text "$LATIN"$'\n'"$CYRILLIC"$'\n'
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
  xdotool windowmove --sync "$WINDOW" 20 30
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
  # The compositor shows a frame of the titled window (it answers the
  # frame the program asked for), and the program lives on after it.
  deadline=$((SECONDS + 20))
  until awk '/xdg_toplevel@[0-9]*\.set_title\(/ { titled = 1 } titled && /wl_callback@[0-9]*\.done\(/ { shown = 1 }
      END { exit !shown }' "$log"; do
    expect_running
    [ $SECONDS -lt $deadline ] || fail "the compositor showed no frame of the window within 20s"
    sleep 0.1
  done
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
  # Once it stands where the program puts it, the whole dialog is on the screen.
  local x y w h deadline=$((SECONDS + 10))
  until read -r x y w h < <(window_rect "$dialog") &&
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1280 ] && [ $((y + h)) -le 800 ]; do
    [ $SECONDS -lt $deadline ] ||
      fail "the Save As dialog (${w}x${h}+$x+$y) does not fit the 1280x800 screen"
    sleep 0.05
  done
  shot "save-as-dialog"
  note "the Save As dialog is ${w}x${h}+$x+$y on the 1280x800 screen"
  expect_owned_by_window "$dialog"
  press Escape
  wait_gone '^Save File As \.\.\.$'
}

# expect_line FILE LINE: FILE holds LINE (tabs between its fields) exactly.
expect_line() {
  grep -qxF -- "$2" "$1" || fail "$(basename "$1") has no line '$2': $(head -c 2000 "$1")"
}

scenario_screen_reader_reads_status() {
  start_session_bus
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
  [ "$(awk -F'\t' '$2 == "label" {printf "[%s]", $3}' "$tree")" = '[][][Row][Col]' ] ||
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
  expect_line "$names" "label${tab}Row 2"
  note "name changes announced: $(grep -c . "$names")"
  tree=$SCENARIO_DIR/tree-after-typing.txt
  "${reader[@]}" tree "$app" >"$tree" || fail "could not read the accessible tree"
  [ "$(awk -F'\t' '$2 == "label" {printf "[%s]", $3}' "$tree")" = '[][Modified][Row 2][Col 2]' ] ||
    fail "the panels read $(awk -F'\t' '$2 == "label" {printf "[%s]", $3}' "$tree") after typing"
  note "the panels read [][Modified][Row 2][Col 2] after typing"
  # Each caption is read with its number, as one item labelled by nothing
  # else; the tool bar holds its buttons and separators only.
  local details=$SCENARIO_DIR/details.txt
  "${reader[@]}" details "$app" >"$details" || fail "could not read the accessible details"
  grep -q "^2${tab}label${tab}Row 2${tab}[^${tab}]*${tab}[^${tab}]*${tab}\$" "$details" ||
    fail "the row's item is not 'Row 2' alone: $(grep -F 'Row' "$details")"
  [ "$(awk -F'\t' '$1 == 2 && $2 == "push button" {printf "[%s]", $3}' "$details")" = \
    '[New][Open][Save][Save As][Print]' ] ||
    fail "the tool bar's buttons read $(awk -F'\t' '$1 == 2 && $2 == "push button" {printf "[%s]", $3}' "$details")"
  [ "$(awk -F'\t' '$1 == 2 && $2 == "separator"' "$details" | grep -c .)" -eq 3 ] ||
    fail "the tool bar has not its 3 separators: $(grep -F separator "$details")"
  grep -q "^1${tab}tool bar${tab}Commands${tab}" "$details" ||
    fail "the tool bar has no name: $(grep 'tool bar' "$details")"
  # A message box tells that the window behind it cannot be reached.
  click_button print
  local box
  box=$(wait_window '^Quorvel$')
  "${reader[@]}" details "$app" >"$details" || fail "could not read the accessible details"
  grep -q "^0${tab}alert${tab}Quorvel${tab}[^${tab}]*${tab}[^${tab}]*\bmodal\b" "$details" ||
    fail "the message box is not a modal alert: $(grep -i 'Quorvel' "$details")"
  note "the box reads as: $(grep 'Quorvel' "$details")"
  answer_box Return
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

# Installed, the program stands in a folder the user may not write to: the
# dialogs then start in the user's home folder, where a bare name is saved
# and found again. Root may write anywhere, so as root the program runs as
# the unprivileged user 65534, from a folder that user can reach.
scenario_dialogs_start_in_home_when_installed() {
  local base
  base=$(mktemp -d /tmp/scrivlo-installed.XXXXXX)
  chmod 0755 "$base"
  mkdir "$base/bin" "$base/home"
  cp "$SCRIVLO" "$base/bin/scrivlo"
  chmod 0555 "$base/bin"
  cp "$XAUTHORITY" "$base/Xauthority"
  local as=()
  if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$base/home" "$base/Xauthority"
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  (cd "$base/home" && exec "${as[@]}" env HOME="$base/home" XAUTHORITY="$base/Xauthority" \
    "$base/bin/scrivlo" >>"$SCENARIO_DIR/scrivlo.log" 2>&1) &
  SCRIVLO_PID=$!
  WINDOW=$(wait_window_of "$SCRIVLO_PID" 20)
  wait_painted "$WINDOW"
  type_text 'at home'
  save_new_as notes
  expect_caption "Scrivlo / $base/home/notes.TXT"
  expect_file_bytes "$base/home/notes.TXT" $'at home\r\n'
  [ -z "$(ls -A "$base/bin" | grep -v '^scrivlo$')" ] || fail "the program's folder was written to"
  click_button new
  click_button open
  in_file_dialog 'Edit file' notes.TXT
  expect_caption "Scrivlo / $base/home/notes.TXT"
  close_window
  wait_exit
  chmod 0755 "$base/bin"
  rm -rf "$base"
}

# The window, the ruler and the status bar keep their fixed grey under any
# desktop style; the texts on it keep a colour that reads there, at a
# contrast of at least 4.5:1, under a light style and a dark one alike.
scenario_fixed_grey_texts_read_under_any_style() {
  start_session_bus
  # Fields apart by a separator that is not blank, so that an empty name
  # stays a field of its own.
  local style sep=$'\037' role name x y w h checked
  for style in Fusion Adwaita Adwaita-Dark; do
    export QT_STYLE_OVERRIDE=$style
    # Each run is killed with its text unsaved: the next would be offered
    # that text back.
    export XDG_STATE_HOME=$SCENARIO_DIR/state-$style
    start_scrivlo
    type_text 'hello'
    press Return
    local picture=$SCENARIO_DIR/style-$style.png blank deadline=$((SECONDS + 10))
    # Until the program has shown the keys' row and column: the ruler and
    # the items Modified, Row and its number, Col and its number, each
    # item's box over its caption and its number, with its text painted.
    while :; do
      import -window root "$picture"
      checked=0 blank=
      while IFS=$sep read -r role name x y w h; do
        { [ "$role" = label ] && [ -n "$name" ]; } || [ "$role" = image ] || continue
        # Inside the panel's frame.
        local measured
        measured=$("$here/contrast.py" "$picture" $((x + 2)) $((y + 2)) $((w - 4)) $((h - 4)))
        read -r background ratio differing <<<"$measured"
        if [ "$differing" -le 3 ]; then
          blank="the $role '$name' shows no text"
          continue
        fi
        note "$style: $role '$name' text on $background at $ratio:1 ($differing pixels)"
        awk -v r="$ratio" 'BEGIN { exit !(r >= 4.5) }' ||
          fail "$style: the $role '$name' reads at $ratio:1 on $background"
        checked=$((checked + 1))
      done < <(screen_reader extents | tr '\t' "$sep")
      [ -n "$blank" ] || [ "$checked" -ne 4 ] || break
      [ $SECONDS -lt $deadline ] ||
        fail "$style: ${blank:-$checked texts on the fixed grey found, expected 4}"
      sleep 0.05
    done
    kill -KILL "$SCRIVLO_PID"
    wait "$SCRIVLO_PID" 2>/dev/null || true
    SCRIVLO_PID=
  done
}

# drag_file_to X Y FILE...: drags the files from a file manager's window
# and drops them at a point of the main window, with the mouse, and waits
# until the drag has ended; DROP_ACTION is what the drop did with them.
drag_file_to() {
  local x=$1 y=$2
  shift 2
  local log=$SCENARIO_DIR/drag.$((STEP + 1)).log
  "$here/dragsource.py" "$@" >"$log" 2>&1 &
  local source_pid=$! source
  source=$(wait_window '^drag source$')
  xdotool mousemove --window "$source" 40 40 mousedown 1
  # Across the screen in steps, as a hand moves, then a rest over the
  # target so that it can answer the drag before the button comes up.
  local i deadline=$((SECONDS + 10))
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$WINDOW" $((x * i / 8)) $((y * i / 8))
    sleep 0.05
  done
  until grep -q '^dragging$' "$log"; do
    [ $SECONDS -lt $deadline ] || fail "the drag did not start: $(cat "$log")"
    sleep 0.05
  done
  xdotool mousemove --window "$WINDOW" "$((x + 1))" "$y"
  sleep 0.3
  xdotool mouseup 1
  deadline=$((SECONDS + 10))
  while kill -0 "$source_pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the drag did not end: $(cat "$log")"
    sleep 0.05
  done
  DROP_ACTION=$(tail -1 "$log")
  note "dropped $* at ($x, $y): $DROP_ACTION"
}

# A file dragged from a file manager onto the text or the ruler opens as
# Open opens it, asking first about a changed text; its address is not
# typed into the text.
scenario_dropped_file_opens() {
  printf 'first\r\nfile\r\n' >"$DOCS/one.txt"
  printf 'second\r\n' >"$DOCS/two.txt"
  start_scrivlo
  drag_file_to 200 150 "$DOCS/one.txt" "$DOCS/two.txt"
  [ "$DROP_ACTION" = copy ] || fail "the drop was taken as '$DROP_ACTION', not as a copy"
  expect_caption "Scrivlo / $DOCS/one.txt"
  expect_text $'first\nfile\n'
  type_text 'changed '
  # Onto the ruler: the prompt first, No drops the change.
  drag_file_to 200 20 "$DOCS/two.txt"
  answer_box n
  expect_caption "Scrivlo / $DOCS/two.txt"
  expect_text $'second\n'
  expect_file_bytes "$DOCS/one.txt" $'first\r\nfile\r\n'
}

# Made as small as the window manager lets it, the window still shows the
# five buttons and every status panel whole, "Modified" and five-digit
# numbers included: the window tells the window manager its smallest size.
scenario_smallest_window_shows_everything() {
  start_openbox
  start_session_bus
  head -c 29990 /dev/zero | tr '\0' 'x' >"$DOCS/long.txt"
  start_scrivlo
  wait_focus "$WINDOW"
  press ctrl+Tab Down space
  in_file_dialog 'Edit file' long.txt
  wait_focus "$WINDOW"
  # The caret after the long line's last character.
  press ctrl+Home End
  local hints
  hints=$(xprop -id "$WINDOW" WM_NORMAL_HINTS | sed -n 's/.*program specified minimum size: //p')
  [ -n "$hints" ] || fail "the window names no smallest size: $(xprop -id "$WINDOW" WM_NORMAL_HINTS)"
  note "smallest size: $hints"
  xdotool windowsize --sync "$WINDOW" 120 90 || true
  # The window manager keeps the window at its smallest size.
  local x y w h deadline=$((SECONDS + 10))
  until read -r x y w h < <(window_rect "$WINDOW") && [ "$w by $h" = "$hints" ]; do
    [ "${w}x${h}" != 120x90 ] || fail "the window became 120x90"
    [ $SECONDS -lt $deadline ] || fail "the window is ${w}x$h, its smallest size $hints"
    sleep 0.05
  done
  shot "smallest"
  local sep=$'\037' role name bx by bw bh buttons=0 panels=0
  while IFS=$sep read -r role name bx by bw bh; do
    case $role in
    "push button" | label) ;;
    *) continue ;;
    esac
    # What is not shown has no box.
    [ "$bw" -gt 0 ] || continue
    [ "$role" = label ] && panels=$((panels + 1)) || buttons=$((buttons + 1))
    [ "$bw" -gt 0 ] && [ "$bx" -ge "$x" ] && [ "$by" -ge "$y" ] &&
      [ $((bx + bw)) -le $((x + w)) ] && [ $((by + bh)) -le $((y + h)) ] ||
      fail "the $role '$name' (${bw}x$bh+$bx+$by) is not whole in the window (${w}x$h+$x+$y)"
  done < <(screen_reader extents | tr '\t' "$sep")
  note "$buttons buttons and $panels panels whole in the ${w}x$h window"
  # No ">>" button of a folded bar, no panel cut off.
  [ "$buttons" -eq 5 ] || fail "$buttons buttons shown, expected the five"
  # Each caption with its number: four items.
  [ "$panels" -eq 4 ] || fail "$panels panels shown, expected four"
  expect_line <(screen_reader tree) $'2\tlabel\tCol 29991\t'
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
  put_clipboard "$pasted"
  click_text_end
  press ctrl+v
  # The copy of the unsaved text is past the limit too: told once.
  answer_box Return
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

# The copies of unsaved text the program keeps in the scenario's state
# folder, one path a line.
unsaved_copies() {
  find "$XDG_STATE_HOME/scrivlo" -maxdepth 1 -name 'unsaved-*' 2>/dev/null | sort
}

# wait_copies COUNT [SECONDS]: waits until the state folder holds COUNT
# copies of unsaved text.
wait_copies() {
  local count=$1 limit=${2:-5}
  local deadline=$((SECONDS + limit))
  until [ "$(unsaved_copies | grep -c .)" -eq "$count" ]; do
    [ $SECONDS -lt $deadline ] || fail "$(unsaved_copies | grep -c .) copies of unsaved text, expected $count"
    sleep 0.05
  done
}

# start_scrivlo_offered KEY: starts the program where it finds a copy of
# unsaved text: answers its question before the window shows.
start_scrivlo_offered() {
  launch_scrivlo
  answer_box "$1"
  WINDOW=$(wait_window_of "$SCRIVLO_PID" 20)
  wait_painted "$WINDOW"
}

# launch_scrivlo: starts the program as start_scrivlo does, and waits for
# nothing; a copy of it that runs already is started again.
launch_scrivlo() {
  cmp -s "$SCRIVLO" "$DOCS/scrivlo" || cp "$SCRIVLO" "$DOCS/scrivlo"
  (cd "$DOCS" && exec ./scrivlo >>"$SCENARIO_DIR/scrivlo.log" 2>&1) &
  SCRIVLO_PID=$!
}

# read_text: the whole text as the clipboard gives it, copied as a user
# copies it; the caret is left at the end.
read_text() {
  local file=$SCENARIO_DIR/clipboard.read deadline=$((SECONDS + 10))
  put_clipboard ''
  press ctrl+a ctrl+c
  until timeout 5 xclip -o -selection clipboard >"$file" 2>/dev/null && [ -s "$file" ]; do
    [ $SECONDS -lt $deadline ] || fail "nothing could be copied of the text"
    sleep 0.1
  done
  press ctrl+End
  cat "$file"
}

# A person typing on, about ten letters a second, until told to stop: each
# letter is logged with the time it was sent once the X server has it, and
# a stop ends the typing only after the letter under way is logged.
typist() {
  local log=$1 stop= letters=abcdefghijklmnopqrstuvwxyz letter
  trap 'stop=1' TERM
  while [ -z "$stop" ]; do
    letter=${letters:RANDOM%26:1}
    xdotool type --delay 0 "$letter"
    echo "$(date +%s%3N) $letter" >>"$log"
    sleep 0.09
  done
}

# The program killed at random moments while a person types: each start
# offers the text back, never more than was typed, never garbled, and all
# of it but at most the last 2 s of typing.
scenario_unsaved_text_after_kill9() {
  start_openbox
  local run typed='' log=$SCENARIO_DIR/typed.log all sure restored killed pause typist_pid
  start_scrivlo
  for run in $(seq 10); do
    wait_focus "$WINDOW"
    press ctrl+End
    : >"$log"
    typist "$log" &
    typist_pid=$!
    pause=$(awk -v r="$RANDOM" 'BEGIN { printf "%.2f", 2 + 3 * r / 32768 }')
    sleep "$pause"
    kill -TERM "$typist_pid"
    wait "$typist_pid" || true
    killed=$(date +%s%3N)
    kill -KILL "$SCRIVLO_PID"
    wait_exit
    all=$typed$(awk '{ printf "%s", $2 }' "$log")
    sure=$typed$(awk -v t="$((killed - 2000))" '$1 <= t { printf "%s", $2 }' "$log")
    start_scrivlo_offered y
    restored=$(read_text)
    [[ $all == "$restored"* ]] || fail "run $run: restored '$restored' is not what was typed, '$all'"
    [[ $restored == "$sure"* ]] ||
      fail "run $run: restored '$restored' lacks some of what was typed 2 s before the kill, '$sure'"
    note "run $run: killed after ${pause}s, ${#restored} of ${#all} letters back, ${#sure} sure"
    expect_caption 'Scrivlo / New document'
    typed=$restored
  done
  [ "$(unsaved_copies | grep -c .)" -eq 1 ] || fail "the restored copies left $(unsaved_copies | tr '\n' ' ')"
  close_window
  answer_box n
  wait_exit
  [ -z "$(unsaved_copies)" ] || fail "closing with No left $(unsaved_copies)"
}

# expect_restored TEXT: the next start offers the text back; Yes shows
# it, then the window is closed with No, which removes the copy.
expect_restored() {
  start_scrivlo_offered y
  local restored
  restored=$(read_text)
  [ "$restored" = "$1" ] || fail "restored '$restored', typed '$1'"
  note "all typed came back"
  close_window
  answer_box n
  wait_exit
  [ -z "$(unsaved_copies)" ] || fail "closing with No left $(unsaved_copies)"
}

# Stops the program can catch, a message box or the Open dialog open at
# one of them, and the X server gone under it: all that was typed comes back, the signals end
# the program with their usual status.
scenario_unsaved_text_after_caught_stops() {
  start_openbox
  local sig number text
  for sig in TERM HUP INT QUIT; do
    start_scrivlo
    text="typed up to the $sig"
    [ "$sig" != TERM ] || text="über $text"
    click_text_end
    type_text "$text"
    kill -"$sig" "$SCRIVLO_PID"
    wait_exit
    number=$(kill -l "$sig")
    [ "$EXIT_STATUS" = $((128 + number)) ] || fail "SIG$sig ended the program with $EXIT_STATUS"
    note "SIG$sig: exit status $EXIT_STATUS"
    expect_restored "$text"
  done

  start_scrivlo
  click_text_end
  type_text 'with a box open'
  click_button print
  wait_window '^Quorvel$' >/dev/null
  kill -TERM "$SCRIVLO_PID"
  wait_exit
  [ "$EXIT_STATUS" = 143 ] || fail "SIGTERM with a box open ended the program with $EXIT_STATUS"
  expect_restored 'with a box open'

  start_scrivlo
  click_text_end
  type_text 'with the dialog open'
  click_button open
  # The text is not given up until a file is opened.
  answer_box n
  wait_window '^Edit file$' >/dev/null
  kill -TERM "$SCRIVLO_PID"
  wait_exit
  [ "$EXIT_STATUS" = 143 ] || fail "SIGTERM with the Open dialog open ended the program with $EXIT_STATUS"
  expect_restored 'with the dialog open'

  local own_display=$DISPLAY
  private_display 1024x768
  start_scrivlo
  click_text_end
  type_text 'the display went away'
  kill -KILL "${HELPER_PIDS[-1]}"
  wait_exit
  note "the X server killed: exit status $EXIT_STATUS"
  export DISPLAY=$own_display
  expect_restored 'the display went away'
}

# Two editors at once: the second neither offers nor removes the first's
# copy, nor does it when the first is killed; the next start offers it.
scenario_unsaved_text_two_editors() {
  start_openbox
  start_scrivlo
  local first=$SCRIVLO_PID copy mode
  click_text_end
  type_text 'first editor'
  wait_copies 1
  copy=$(unsaved_copies)
  mode=$(stat -c %a "$copy")
  [ "$mode" = 600 ] || fail "the copy has mode $mode"
  mode=$(stat -c %a "$XDG_STATE_HOME/scrivlo")
  [ "$mode" = 700 ] || fail "the state folder has mode $mode"
  cp "$copy" "$SCENARIO_DIR/first.copy"

  launch_scrivlo
  WINDOW=$(wait_window_of "$SCRIVLO_PID" 20)
  wait_painted "$WINDOW"
  [ -z "$(find_window '^Quorvel$')" ] || fail "the second editor asked about the first's text"
  click_text_end
  type_text 'second'
  wait_copies 2
  save_new_as second.txt
  expect_caption "Scrivlo / $DOCS/second.txt"
  wait_copies 1
  [ "$(unsaved_copies)" = "$copy" ] || fail "the second editor's save removed $copy"
  kill -KILL "$first"
  wait "$first" 2>/dev/null || true
  sleep 1.5
  [ -z "$(find_window '^Quorvel$')" ] || fail "the survivor asked about the killed editor's text"
  cmp -s "$copy" "$SCENARIO_DIR/first.copy" || fail "the survivor changed the killed editor's copy"
  close_window
  wait_exit
  [ "$(unsaved_copies)" = "$copy" ] || fail "the survivor's close removed $copy"
  note "the survivor left the killed editor's copy alone"
  expect_restored 'first editor'
}

# No removes the copy and Save removes it; a copy cut short or not ours
# is told of and kept; a state folder that cannot be written is told of
# once, and typing and saving go on.
scenario_unsaved_text_given_up_or_bad() {
  start_openbox
  start_scrivlo
  click_text_end
  type_text 'given up'
  wait_copies 1
  kill -KILL "$SCRIVLO_PID"
  wait_exit
  start_scrivlo_offered n
  [ -z "$(unsaved_copies)" ] || fail "No left $(unsaved_copies)"
  expect_caption 'Scrivlo / New document'
  click_text_end
  type_text 'saved'
  wait_copies 1
  save_new_as saved.txt
  wait_copies 0
  close_window
  wait_exit

  local bad=$XDG_STATE_HOME/scrivlo/unsaved-cutshort
  printf 'Scrivlo unsaved text\nversion 1\nwritten 1\npath 0\n\nfile 0 0 -1 0\ntext 40\nhalf' >"$bad"
  cp "$bad" "$SCENARIO_DIR/bad.copy"
  start_scrivlo_offered Return
  cmp -s "$bad" "$SCENARIO_DIR/bad.copy" || fail "the copy cut short was changed"
  expect_caption 'Scrivlo / New document'
  close_window
  wait_exit
  rm "$bad"

  rm -r "$XDG_STATE_HOME/scrivlo"
  echo mine >"$XDG_STATE_HOME/scrivlo"
  start_scrivlo
  click_text_end
  type_text 'no state'
  answer_box Return
  type_text ' folder'
  sleep 2
  [ -z "$(find_window '^Quorvel$')" ] || fail "the unwritable state folder was told twice"
  save_new_as nostate.txt
  expect_file_bytes "$DOCS/nostate.txt" $'no state folder\r\n'
  [ "$(cat "$XDG_STATE_HOME/scrivlo")" = mine ] || fail "the file in the state folder's place changed"
}

# Typing on for 35 s: the copy is written about once a second, and made
# durable (its bytes and its folder synced) once, some 30 s after its
# first version: no oftener, and no later.
scenario_unsaved_text_synced_every_30s() {
  start_openbox
  local trace=$SCENARIO_DIR/strace.log tracer child log=$SCENARIO_DIR/typed.log typist_pid
  cp "$SCRIVLO" "$DOCS/scrivlo"
  (cd "$DOCS" && exec strace -f -qq -y -e trace=fsync,fdatasync,renameat,renameat2,linkat -o "$trace" \
    ./scrivlo >>"$SCENARIO_DIR/scrivlo.log" 2>&1) &
  tracer=$!
  local deadline=$((SECONDS + 20))
  until child=$(pgrep -P "$tracer" -x scrivlo); do
    [ $SECONDS -lt $deadline ] || fail "the program did not start under strace"
    sleep 0.05
  done
  SCRIVLO_PID=$child
  WINDOW=$(wait_window_of "$SCRIVLO_PID" 20)
  wait_painted "$WINDOW"
  wait_focus "$WINDOW"
  : >"$log"
  typist "$log" &
  typist_pid=$!
  sleep 35
  kill -TERM "$typist_pid"
  wait "$typist_pid" || true
  local state=$XDG_STATE_HOME/scrivlo writes datasyncs syncs
  # A version takes the copy's name by a rename, or by a link for the
  # first; the copy's file is named in the trace as the new file it was.
  writes=$(grep -cE "(renameat2?|linkat)\(.*, \"unsaved-[A-Za-z0-9]+\"(, [A-Z_]+)?\) = 0" "$trace" || true)
  datasyncs=$(grep -c "fdatasync([0-9]*<$state/" "$trace" || true)
  syncs=$(grep -c "fsync([0-9]*<$state>)" "$trace" || true)
  note "35 s of typing: $writes versions written, $datasyncs synced, the folder synced $syncs times"
  [ "$writes" -ge 25 ] || fail "only $writes versions of the copy in 35 s of typing"
  [ "$datasyncs" -eq 1 ] && [ "$syncs" -eq 1 ] ||
    fail "the copy was synced $datasyncs times and its folder $syncs times in 35 s: $(grep sync "$trace" | head -5)"
  kill -KILL "$SCRIVLO_PID"
  wait "$tracer" 2>/dev/null || true
  SCRIVLO_PID=
}

# carets_in PICTURE: the carets the text area of a grab of the main window
# shows, one "X TOP BOTTOM" a line (tests/e2e/carets.py): the dark columns
# taller than a letter without a descender, above the scroll bar and left
# of it.
carets_in() {
  "$here/carets.py" "$1" 26 30 400 180 14
}

# A file dragged from a file manager that offers it as text too, as PCManFM,
# Nautilus, Thunar and Dolphin do, opens and leaves no caret where it was
# dropped: typed on, the text shows one caret, after what was typed.
scenario_dropped_file_leaves_one_caret() {
  printf 'ace\r\nwax\r\n' >"$DOCS/notes.txt"
  printf 'one\r\ntwo\r\nthree\r\n' >"$DOCS/first.txt"
  start_openbox
  start_scrivlo
  wait_focus "$WINDOW"
  drag_file_to 200 120 "$DOCS/first.txt"
  expect_caption "Scrivlo / $DOCS/first.txt"
  # Onto the start of the second line of the text shown.
  drag_file_to 28 62 "$DOCS/notes.txt"
  expect_caption "Scrivlo / $DOCS/notes.txt"
  # A blank at the end of the first line, away from the drop point.
  wait_focus "$WINDOW"
  press End space
  local picture carets seen='' i
  for i in 1 2 3 4 5 6 7 8 9 10 11 12; do
    picture=$SCENARIO_DIR/caret-$i.png
    import -silent -window "$WINDOW" "$picture"
    carets=$(carets_in "$picture")
    note "grab $i: carets at [$(echo $carets)]"
    [ "$(echo "$carets" | grep -c .)" -le 1 ] || fail "grab $i shows more than one caret: $carets"
    [ -z "$carets" ] || seen=$carets
    sleep 0.15
  done
  [ -n "$seen" ] || fail "no caret shown in 12 grabs over 2 s"
  local x top bottom
  read -r x top bottom <<<"$seen"
  # After the blank that ends the first line.
  [ "$top" -lt 45 ] && [ "$x" -gt 50 ] || fail "the caret stands at x $x, from y $top to $bottom"
  note "one caret, at x $x from y $top to $bottom"
  expect_text $'ace \nwax\n'
}

# start_orca: Debian's screen reader on the scenario's session bus, with a
# home and preferences of its own, its speech and braille off: what it
# would say is in its debug log all the same, one "SPEECH OUTPUT" line an
# utterance, and it starts no speech server that would outlive the
# scenario. Orca refuses to start beside another Orca of the same user,
# and its --replace kills them all: it runs in a process namespace of its
# own, where it sees no other. It writes its log through the buffer of a
# file, unless the log is a terminal: script(1) gives it one and copies it
# line by line. It ends with the scenario.
ORCA_LOG=
start_orca() {
  ORCA_LOG=$SCENARIO_DIR/orca.log
  local home=$SCENARIO_DIR/orca-home own=(--user --map-current-user)
  [ "$(id -u)" -ne 0 ] || own=()
  mkdir -p "$home/prefs"
  unshare "${own[@]}" --pid --kill-child --mount-proc true ||
    fail "no process namespace of its own for Orca (unshare)"
  local orca
  printf -v orca '%q ' env GIO_USE_VFS=local HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share" \
    orca -d speech -d braille -u "$home/prefs" --debug-file /dev/stdout
  start_helper orca-output unshare "${own[@]}" --pid --kill-child --mount-proc \
    script -q -f -e -c "$orca" "$ORCA_LOG" </dev/null
  local deadline=$((SECONDS + 30))
  until grep -q 'ORCA: Starting registry' "$ORCA_LOG" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "Orca did not start: $(tail -3 "$SCENARIO_DIR/orca-output.log" 2>&1)"
    sleep 0.1
  done
  ORCA_PID=${HELPER_PIDS[-1]}
  note "Orca runs"
}

# stop_orca: ends Orca, and script(1) before it, through the namespace's
# first process, which its parent then reaps.
stop_orca() {
  local first
  first=$(ps -o pid= --ppid "$ORCA_PID" | tr -d ' ')
  [ -z "$first" ] || kill -TERM "$first" 2>/dev/null || true
  wait "$ORCA_PID" 2>/dev/null || true
}

# spoken_since LINE: what Orca said after line LINE of its log, one
# utterance a line.
spoken_since() {
  tail -n +"$(($1 + 1))" "$ORCA_LOG" | sed -n "s/^.* - SPEECH OUTPUT: '\(.*\)' *{.*$/\1/p"
}

orca_log_lines() {
  wc -l <"$ORCA_LOG"
}

# orca_says BEFORE [SECONDS]: waits until Orca has spoken after line BEFORE
# of its log and has gone quiet, and prints what it said, an utterance a
# line.
orca_says() {
  local before=$1 limit=${2:-10} deadline said=''
  deadline=$((SECONDS + limit))
  while [ -z "$said" ] || [ "$said" != "$(spoken_since "$before")" ]; do
    [ $SECONDS -lt $deadline ] || fail "Orca said nothing within ${limit}s"
    said=$(spoken_since "$before")
    # It speaks an object in a few utterances, and may go on: a pause of
    # half a second is its end.
    sleep 0.5
  done
  echo "$said"
}

# orca_hears WHAT KEY...: presses KEYs (xdotool key names) and keeps what
# Orca said then in SAID, and in WHAT.txt.
orca_hears() {
  local what=$1 before
  shift
  before=$(orca_log_lines)
  xdotool "$@"
  SAID=$(orca_says "$before")
  printf '%s\n' "$SAID" >"$SCENARIO_DIR/$what.txt"
  note "Orca on $what: $(echo "$SAID" | tr '\n' '|')"
}

# expect_said_once UTTERANCE: Orca said UTTERANCE exactly once in SAID.
expect_said_once() {
  [ "$(grep -cxF -- "$1" <<<"$SAID")" -eq 1 ] ||
    fail "Orca said '$1' $(grep -cxF -- "$1" <<<"$SAID") times: $(echo "$SAID" | tr '\n' '|')"
}

# The status bar read by Orca itself: its status bar command (the Orca key,
# Insert, with KP_Enter pressed twice, in the desktop layout) speaks each
# caption once, with its number; where-am-I (KP_Enter, which in the text
# reads the text's line, not the status bar), the text area, the tool
# bar's buttons and a message box read as before.
scenario_orca_reads_status_bar_once() {
  start_session_bus
  start_scrivlo
  start_orca
  # A click in the text, where the caret already is: Orca reads the window
  # and the text.
  orca_hears click mousemove --window "$WINDOW" "$TEXT_END_X" "$TEXT_END_Y" click 1
  expect_said_once 'Scrivlo / New document frame.'
  expect_said_once 'Text text.'
  type_text 'ab'
  press Return
  type_text 'c'
  orca_hears status-bar keydown Insert key --delay 100 KP_Enter KP_Enter keyup Insert
  expect_said_once statusbar.
  expect_said_once Modified.
  expect_said_once 'Row 2.'
  expect_said_once 'Col 2.'
  ! grep -qE '^(Row|Col)\b.*\b(Row|Col)\b' <<<"$SAID" || fail "a caption said twice: $SAID"
  [ "$(echo "$SAID" | grep -c .)" -eq 4 ] || fail "the status bar said more: $SAID"
  orca_hears where-am-i key KP_Enter
  expect_said_once 'Text text.'
  expect_said_once 'c.'
  orca_hears tool-bar key ctrl+Tab
  expect_said_once 'Commands tool bar'
  expect_said_once 'New push button.'
  expect_said_once 'New file.'
  orca_hears next-button key Down
  expect_said_once 'Open push button.'
  expect_said_once 'Open file.'
  orca_hears print-button key Down Down Down
  expect_said_once 'Print push button.'
  orca_hears message-box key space
  expect_said_once 'alert Quorvel.'
  expect_said_once 'You may implement printing as you like.'
  expect_said_once 'OK push button.'
  orca_hears back key Return
  stop_orca
}

# Installed, in /usr/bin, the program starts its dialogs in the home folder
# even for root, who may write to /usr/bin: a bare name typed in Save As is
# saved there, and found there by Open. The program stands in /usr/bin in a
# mount namespace of its own, over which its folder is mounted; an ordinary
# user runs it as root of a user namespace of his own.
scenario_installed_as_root_starts_in_home() {
  local base as=(--map-root-user)
  [ "$(id -u)" -ne 0 ] || as=()
  unshare "${as[@]}" --mount true || fail "no mount namespace of its own for the program (unshare)"
  base=$SCENARIO_DIR/installed
  mkdir -p "$base/bin" "$base/home" "$base/elsewhere"
  cp "$SCRIVLO" "$base/bin/scrivlo"
  (cd "$base/elsewhere" && exec env HOME="$base/home" unshare "${as[@]}" --mount \
    sh -c 'mount --bind "$1" /usr/bin && exec /usr/bin/scrivlo' sh "$base/bin" \
    >>"$SCENARIO_DIR/scrivlo.log" 2>&1) &
  SCRIVLO_PID=$!
  WINDOW=$(wait_window_of "$SCRIVLO_PID" 20)
  wait_painted "$WINDOW"
  type_text 'as root'
  save_new_as notes
  expect_caption "Scrivlo / $base/home/notes.TXT"
  expect_file_bytes "$base/home/notes.TXT" $'as root\r\n'
  [ "$(ls -A "$base/bin")" = scrivlo ] || fail "the program's folder was written to: $(ls -A "$base/bin")"
  [ -z "$(ls -A "$base/elsewhere")" ] || fail "the working folder was written to"
  click_button new
  click_button open
  in_file_dialog 'Edit file' notes.TXT
  expect_caption "Scrivlo / $base/home/notes.TXT"
  expect_text $'as root\n'
  close_window
  wait_exit
}

# A copy of a file's old bytes that a save cut short left in the state
# folder is told of at start, in a box before the window shows, and kept;
# a start without one shows no box and makes no state folder.
scenario_left_copy_told_at_start() {
  start_openbox
  start_session_bus
  start_scrivlo
  [ -z "$(find_window '^Quorvel$')" ] || fail "a start with no copy showed a box"
  [ ! -e "$XDG_STATE_HOME/scrivlo" ] || fail "a start with no copy made $XDG_STATE_HOME/scrivlo"
  close_window
  wait_exit

  local file=$DOCS/a.txt key copy inode details=$SCENARIO_DIR/box.txt
  printf 'torn\r\n' >"$file"
  # The copy's name: the whole path, "\", "%" and "~" after a "\", each
  # "/" a "%"; a path too long for that is named by its SHA-256.
  key=${file//\\/\\\\}
  key=${key//%/\\%}
  key=${key//\~/\\~}
  key=${key//\//%}
  mkdir -p -m 0700 "$XDG_STATE_HOME/scrivlo"
  if [ ${#key} -le 252 ]; then
    copy=$XDG_STATE_HOME/scrivlo/$key~
  else
    copy=$XDG_STATE_HOME/scrivlo/#$(printf '%s' "$file" | sha256sum | cut -d' ' -f1)~
    printf '%s\n' "$file" >"$copy.path"
  fi
  printf 'old bytes\r\n' >"$copy"
  cp -p "$copy" "$SCENARIO_DIR/copy.before"
  inode=$(stat -c %i "$copy")
  launch_scrivlo
  wait_window '^Quorvel$' 20 >/dev/null
  [ -z "$(xdotool search --all --onlyvisible --pid "$SCRIVLO_PID" --name "$MAIN_CAPTION_RE" 2>/dev/null)" ] ||
    fail "the window shows before the box"
  screen_reader details >"$details" || fail "could not read the box"
  grep -qF "'$file': '$copy' (11 bytes)" "$details" || fail "the box names not the file and its copy: $(cat "$details")"
  answer_box Return
  WINDOW=$(wait_window_of "$SCRIVLO_PID" 20)
  wait_painted "$WINDOW"
  expect_caption 'Scrivlo / New document'
  cmp -s "$copy" "$SCENARIO_DIR/copy.before" || fail "the copy was changed or removed"
  [ "$(stat -c %i "$copy")" = "$inode" ] || fail "the copy is another file now"
  expect_file_bytes "$file" $'torn\r\n'
  close_window
  wait_exit
  [ -f "$copy" ] || fail "closing the window removed the copy"
}
