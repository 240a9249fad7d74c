#!/usr/bin/env bash
# Builds the Debian package with scripts/package into WORK_DIR and checks
# what a user installs: lintian's verdict on the .changes and the packages
# it lists, the package's fields and files, and the unpacked program
# starting to its window in a private X server. The source tree is left as
# it was.
#   deb.sh SOURCE_DIR WORK_DIR VERSION APP_ID
set -euo pipefail
source=$1 work=$2 version=$3 id=$4

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

source "$source/scripts/setup"
missing=$(scrivlo_missing_packages "${SCRIVLO_RUN_PACKAGES[@]}" "${SCRIVLO_PACKAGING_PACKAGES[@]}" \
  xvfb xauth xdotool x11-utils desktop-file-utils appstream)
[ -z "$missing" ] || fail "missing packages (scripts/test installs them): ${missing//$'\n'/ }"
# scripts/package installs no devscripts: it is not in the packaging list.
! printf '%s\n' "${SCRIVLO_PACKAGING_PACKAGES[@]}" | grep -qx devscripts ||
  fail "the packaging list installs devscripts, which the package build does not use"

# What git sees of the tree, the files it ignores included, before and after;
# a folder that is new or ignored as a whole is one line, so the build
# folders the tests write into show the same all along.
tree_state() {
  git -C "$source" status --porcelain --ignored 2>/dev/null || true
}
before=$(tree_state)

rm -rf "$work"
mkdir -p "$work"
out=$work/out
# The package builds without devscripts, which the packaging list leaves
# out: its commands, where it is installed, are hidden from the build by a
# PATH of every other command.
path=$work/path
mkdir "$path"
devscripts=$(dpkg -L devscripts 2>/dev/null | grep -E '/s?bin/[^/]+$' | xargs -r -n1 basename | sort -u)
IFS=: read -r -a dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
  [ -d "$dir" ] || continue
  for command in "$dir"/*; do
    name=${command##*/}
    [ -x "$command" ] && [ ! -d "$command" ] && [ ! -e "$path/$name" ] || continue
    grep -qxF -- "$name" <<<"$devscripts" || ln -s "$command" "$path/$name"
  done
done
[ -z "$devscripts" ] || [ ! -e "$path/debuild" ] || fail "debuild is still on the PATH"
started=$SECONDS
PATH=$path "$source/scripts/package" "$out" >"$work/package.log" 2>&1 ||
  fail "scripts/package failed:"$'\n'"$(tail -40 "$work/package.log")"
echo "scripts/package took $((SECONDS - started)) s (DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-})"
# The package holds the program alone: the tests are not even built.
! grep -Eq -- ' -o (tests|bench)/' "$work/package.log" ||
  fail "building the package builds the tests"
[ "$(tree_state)" = "$before" ] ||
  fail "building the package changed the source tree:"$'\n'"$(diff <(echo "$before") <(tree_state))"

arch=$(dpkg --print-architecture)
deb=$out/scrivlo_${version}_$arch.deb
changes=$out/scrivlo_${version}_$arch.changes
[ -f "$deb" ] || fail "no $deb; the output folder holds: $(ls "$out")"

# Errors and warnings fail; the informational tags are shown.
report=$(lintian --display-info --fail-on error,warning "$changes" 2>&1) ||
  fail "lintian:"$'\n'"$report"
! echo "$report" | grep -E '^[EW]: ' || fail "lintian reports errors or warnings"
echo "lintian on $(basename "$changes"):"
echo "${report:-  nothing}"

[ "$(dpkg-deb -f "$deb" Package)" = scrivlo ] || fail "the package is not named scrivlo"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
  fail "the package's version $(dpkg-deb -f "$deb" Version) is not the project's $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
echo "$depends" | grep -Eq '(^|, )libqt6widgets6( |,|$)' ||
  fail "Depends does not name Qt's Widgets library, as the program's shared libraries make it"

root=$work/root
dpkg-deb -x "$deb" "$root"
expected=$(printf '%s\n' \
  usr/bin/scrivlo \
  "usr/share/applications/$id.desktop" \
  usr/share/doc/scrivlo/changelog.gz \
  usr/share/doc/scrivlo/copyright \
  "usr/share/icons/hicolor/16x16/apps/$id.png" \
  "usr/share/icons/hicolor/32x32/apps/$id.png" \
  "usr/share/icons/hicolor/48x48/apps/$id.png" \
  "usr/share/icons/hicolor/scalable/apps/$id.svg" \
  usr/share/man/man1/scrivlo.1.gz \
  "usr/share/metainfo/$id.metainfo.xml" | sort)
actual=$(cd "$root" && find . ! -type d -printf '%P\n' | sort)
[ "$actual" = "$expected" ] ||
  fail "the package's files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"
[ -x "$root/usr/bin/scrivlo" ] || fail "usr/bin/scrivlo is not executable"
remarks=$(desktop-file-validate "$root/usr/share/applications/$id.desktop" 2>&1) && [ -z "$remarks" ] ||
  fail "desktop-file-validate: $remarks"
# In a UTF-8 locale whatever the user's: under POSIX the success line's
# mark is written as "?".
remarks=$(LC_ALL=C.UTF-8 appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$id.metainfo.xml" 2>&1) &&
  [ "$(echo "$remarks" | sed '/^$/d')" = '✔ Validation was successful.' ] ||
  fail "appstreamcli: $remarks"

# The unpacked program in an X server of its own, which picks a free
# display itself and takes only clients holding its cookie.
unset QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP \
  DESKTOP_SESSION WAYLAND_DISPLAY QT_SCALE_FACTOR
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 XAUTHORITY=$work/Xauthority
# A copy of unsaved text the user running the tests left would be offered
# before the window shows.
export XDG_STATE_HOME=$work/state
: >"$XAUTHORITY"
printf 'ffff 0000  0000  0012 %s 0010 %s\n' \
  "$(printf MIT-MAGIC-COOKIE-1 | od -An -tx1 | tr -d ' \n')" "$(mcookie)" |
  xauth -q -f "$XAUTHORITY" nmerge -
: >"$work/display"
xvfb_pid='' program_pid=''
trap 'kill $program_pid $xvfb_pid 2>/dev/null || true' EXIT
setpriv --pdeathsig KILL -- Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp \
  -auth "$XAUTHORITY" 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
deadline=$((SECONDS + 20))
until read -r number <"$work/display"; do
  kill -0 "$xvfb_pid" 2>/dev/null || fail "the X server did not start: $(tail -3 "$work/xvfb.log")"
  [ $SECONDS -lt $deadline ] || fail "the X server did not start within 20 s"
  sleep 0.05
done
export DISPLAY=:$number

"$root/usr/bin/scrivlo" >"$work/scrivlo.log" 2>&1 &
program_pid=$!
deadline=$((SECONDS + 20))
until window=$(xdotool search --onlyvisible --pid "$program_pid" --name '^Scrivlo / New document$' 2>/dev/null); do
  kill -0 "$program_pid" 2>/dev/null || fail "the unpacked program ended at start: $(cat "$work/scrivlo.log")"
  [ $SECONDS -lt $deadline ] || fail "the unpacked program showed no window within 20 s"
  sleep 0.05
done
[ "$(echo "$window" | wc -l)" = 1 ] || fail "the program shows more than one window: $window"
[ "$(readlink "/proc/$program_pid/exe")" = "$(realpath "$root/usr/bin/scrivlo")" ] ||
  fail "the window is not the unpacked program's"
class=$(xprop -id "$window" WM_CLASS)
[ "$class" = "WM_CLASS(STRING) = \"scrivlo\", \"$id\"" ] || fail "the window's class is $class"
echo "the unpacked program shows its window $window: $(xdotool getwindowname "$window"), $class"

# wait_name REGEX: waits until exactly one visible window has a matching
# name and prints its id.
wait_name() {
  local found deadline=$((SECONDS + 20))
  until found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null) && [ "$(echo "$found" | wc -l)" = 1 ]; do
    [ $SECONDS -lt $deadline ] || fail "no single window named /$1/ within 20 s: $(cat "$work/scrivlo.log")"
    sleep 0.05
  done
  echo "$found"
}

# The package's program where it is installed, in /usr/bin, run by root:
# its Open and Save As dialogs start in root's home folder, where a bare name
# is saved and found again. /usr/bin is the unpacked one in a mount
# namespace of the program's own; an ordinary user runs it as root of a user
# namespace of his own.
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
as=(--map-root-user)
[ "$(id -u)" -ne 0 ] || as=()
mkdir "$work/home" "$work/elsewhere"
(cd "$work/elsewhere" && exec env HOME="$work/home" unshare "${as[@]}" --mount \
  sh -c 'mount --bind "$1" /usr/bin && exec /usr/bin/scrivlo' sh "$root/usr/bin" \
  >"$work/scrivlo.log" 2>&1) &
program_pid=$!
window=$(wait_name '^Scrivlo / New document$')
# Ctrl+Tab to the first button, down twice to Save, which asks for a name.
xdotool type --delay 30 'as root'
xdotool key --delay 60 ctrl+Tab Down Down space
dialog=$(wait_name '^Save File As \.\.\.$')
xdotool type --delay 30 notes
xdotool key Return
wait_name "^Scrivlo / $work/home/notes.TXT\$" >/dev/null
cmp -s "$work/home/notes.TXT" <(printf 'as root\r\n') || fail "notes.TXT holds $(od -c "$work/home/notes.TXT")"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the working folder was written to"
[ "$(ls -A "$root/usr/bin")" = scrivlo ] || fail "/usr/bin was written to: $(ls -A "$root/usr/bin")"
xdotool key --delay 60 ctrl+Tab space
wait_name '^Scrivlo / New document$' >/dev/null
xdotool key --delay 60 ctrl+Tab Down space
dialog=$(wait_name '^Edit file$')
xdotool type --delay 30 notes.TXT
xdotool key Return
wait_name "^Scrivlo / $work/home/notes.TXT\$" >/dev/null
echo "the package's program in /usr/bin, run as root, starts its dialogs in root's home ($work/home)"
