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
