#!/usr/bin/env bash
# Checks the program as `cmake --install` lays it out for a desktop.
#   installed.sh tree     BUILD DESTDIR APP_ID SOURCE_DIR  installs and checks the layout
#   installed.sh desktop  BUILD DESTDIR APP_ID             validates the desktop entry
#   installed.sh metainfo BUILD DESTDIR APP_ID             validates the AppStream file
#   installed.sh manual   BUILD DESTDIR APP_ID BINDIR      the manual page names BINDIR,
#                                                          where the dialogs start at home
set -euo pipefail
mode=$1 build=$2 destdir=$3 id=$4
share=$destdir/usr/share

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

check_tree() {
  local source=$1
  rm -rf "$destdir"
  DESTDIR=$destdir cmake --install "$build" --prefix /usr
  local expected actual
  expected=$(printf '%s\n' \
    usr/bin/scrivlo \
    "usr/share/applications/$id.desktop" \
    "usr/share/icons/hicolor/16x16/apps/$id.png" \
    "usr/share/icons/hicolor/32x32/apps/$id.png" \
    "usr/share/icons/hicolor/48x48/apps/$id.png" \
    "usr/share/icons/hicolor/scalable/apps/$id.svg" \
    "usr/share/man/man1/scrivlo.1" \
    "usr/share/metainfo/$id.metainfo.xml" | sort)
  actual=$(cd "$destdir" && find . -type f -printf '%P\n' | sort)
  [ "$actual" = "$expected" ] || fail "installed files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"
  [ -x "$destdir/usr/bin/scrivlo" ] || fail "usr/bin/scrivlo is not executable"
  cmp "$source/resources/scrivlo.svg" "$share/icons/hicolor/scalable/apps/$id.svg" ||
    fail "the scalable icon is not the program's own icon"

  local size png geometry ink
  for size in 16 32 48; do
    png=$share/icons/hicolor/${size}x${size}/apps/$id.png
    geometry=$(identify -format '%m %wx%h' "$png")
    [ "$geometry" = "PNG ${size}x${size}" ] || fail "$png is '$geometry', not a ${size} px PNG"
    # The share of opaque pixels: zero when the SVG could not be drawn.
    ink=$(convert "$png" -alpha extract -format '%[fx:mean>0.25]' info:)
    [ "$ink" = 1 ] || fail "$png is blank or nearly so"
  done
  # The 16 px icon is drawn for its size: whole pixels, each fully opaque or
  # fully clear, in a few flat colours, where a scaled-down drawing blurs
  # into half-transparent edges and blended shades.
  png=$share/icons/hicolor/16x16/apps/$id.png
  local pixels partial colours
  pixels=$(convert "$png" -depth 8 txt:- | sed -n 's/^[0-9]*,[0-9]*: *(\([0-9]*\),\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3 \4/p')
  [ "$(echo "$pixels" | wc -l)" = 256 ] || fail "cannot read the pixels of $png"
  partial=$(echo "$pixels" | awk '$4 != 0 && $4 != 255' | wc -l)
  colours=$(echo "$pixels" | awk '$4 == 255 {print $1, $2, $3}' | sort -u | wc -l)
  [ "$partial" = 0 ] || fail "$png has $partial half-transparent pixels: a blurred drawing"
  [ "$colours" -le 16 ] || fail "$png has $colours colours: a blurred drawing"

  local entry=$share/applications/$id.desktop
  grep -qx 'Exec=scrivlo' "$entry" || fail "Exec is not the bare program name"
  grep -qx "Icon=$id" "$entry" || fail "Icon is not $id"
  grep -qx 'Categories=Utility;TextEditor;' "$entry" || fail "Categories differ"
  ! grep -q '^MimeType=' "$entry" || fail "a MimeType line offers files the program cannot take"

  local meta=$share/metainfo/$id.metainfo.xml
  grep -q "<id>$id</id>" "$meta" || fail "metainfo id is not $id"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$meta" ||
    fail "metainfo does not launch $id.desktop"
  # Software centres show the project's licence from the metainfo: it must
  # be the one LICENSE grants.
  local licence
  licence=$(sed -n 's|^ *<project_license>\(.*\)</project_license>$|\1|p' "$meta")
  [ -n "$licence" ] || fail "the metainfo names no project licence"
  [ "$(head -1 "$source/LICENSE")" = "$licence License" ] ||
    fail "the metainfo's licence $licence is not the one in LICENSE ($(head -1 "$source/LICENSE"))"
  echo "installed tree:"
  (cd "$destdir" && find . -printf '%P\n' | sort | sed '/^$/d')
}

case $mode in
tree)
  check_tree "$5"
  ;;
desktop)
  out=$(desktop-file-validate "$share/applications/$id.desktop" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate has remarks: $out"
  echo "desktop-file-validate: no remarks"
  ;;
metainfo)
  # In a UTF-8 locale whatever the user's: under POSIX the success line's
  # mark is written as "?".
  out=$(LC_ALL=C.UTF-8 appstreamcli validate --no-net --pedantic "$share/metainfo/$id.metainfo.xml" 2>&1) ||
    fail "appstreamcli: $out"
  echo "$out"
  # Anything short of the bare success line is a remark, pedantic ones too.
  [ "$(echo "$out" | sed '/^$/d')" = '✔ Validation was successful.' ] || fail "appstreamcli has remarks"
  ;;
manual)
  # The folder the program was built to be installed in, which the manual
  # page names as where an installed program starts its dialogs at home.
  bindir=$5
  page=$share/man/man1/scrivlo.1
  grep -qxF ".IR $bindir ," "$page" || fail "the manual page does not name $bindir: $(grep -n bin "$page")"
  text=$(tr '\n' ' ' <"$page")
  [[ $text == *"Installed, in the folder this copy was built to be installed in, .IR $bindir ,"*"the program starts its Open and Save As dialogs in the user's home folder, root's included."* ]] ||
    fail "the manual page does not say that the dialogs of a program in $bindir start at home"
  ! grep -q 'start in the folder that holds the program\.' "$page" ||
    fail "the manual page says the dialogs always start in the program's folder"
  echo "the manual page: an installed program in $bindir starts its dialogs at home"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
