#!/usr/bin/env bash
# The scripts' set-up, run by an ordinary user on a machine without sudo
# and missing a package, stops before apt-get with a hint: run as root, or
# install sudo. It runs as user 65534 when the test runs as root, with a
# PATH that holds only the commands the set-up uses, sudo not among them.
#   nosudo.sh SOURCE_DIR
set -euo pipefail
source_dir=$1

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
mkdir "$work/bin" "$work/scripts"
cp "$source_dir/scripts/setup" "$work/scripts/setup"
chmod -R a+rX "$work"
for tool in bash dirname dpkg-query grep id apt-get; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
as=()
[ "$(id -u)" -ne 0 ] || as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
status=0
"${as[@]}" env -i PATH="$work/bin" HOME="$work" bash -c \
  'source "$1/scripts/setup"; scrivlo_install scrivlo-no-such-package; echo "went on"' \
  sh "$work" >"$work/out" 2>&1 || status=$?
cat "$work/out"
[ "$status" -ne 0 ] || fail "the set-up went on without sudo"
grep -qF 'run this script as root, or install sudo' "$work/out" || fail "no hint"
grep -qF 'scrivlo-no-such-package' "$work/out" || fail "the missing package is not named"
! grep -qiE 'command not found|went on|Installing:' "$work/out" || fail "the set-up tried to go on"
echo "the set-up stops with the hint"
