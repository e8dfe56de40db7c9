#!/usr/bin/env bash
# The Debian package on a disposable machine: it installs with apt, its
# commands run (a user's first scan makes the user's application folder),
# and purging it leaves none of its files behind. Installing software
# system-wide is only done as root on a CI machine (CI set, as CI services
# set it), and never where the package is installed already: anywhere else
# the test is skipped (status 77).
# Usage: package_install_test.sh BUILD_DIR
set -euo pipefail
build=$1
package=norvane-antimalware
if [ "$(id -u)" -ne 0 ] || [ -z "${CI:-}" ]; then
  echo "skipped: installs a package system-wide, so it runs only as root on a CI machine (CI set)"
  exit 77
fi
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
  echo "skipped: $package is installed on this machine already, and stays as it is"
  exit 77
fi
shopt -s nullglob
debs=("$build"/${package}_*.deb)
if [ "${#debs[@]}" -ne 1 ]; then
  echo "FAIL: expected one package in $build (cmake --build $build --target package), found ${#debs[@]}" >&2
  exit 1
fi
deb=$(realpath "${debs[0]}")
work=$(mktemp -d)
remove() {
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap remove EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Every dependency comes from the package's own control file.
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "the dependencies do not name the Qt libraries"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log" >&2
  exit 1
}
dpkg -L "$package" | sort >"$work/files"

app=/opt/norvane
[ -x "$app/norvaneantimalware.exe" ] || fail "the scanner is not installed in $app"
[ -f /usr/share/applications/invalid.norvane.AntiMalware.desktop ] || fail "the menu entry is missing"
[ "$(stat -c %U "$app/data.sig")" = root ] || fail "the installed data is not root's"
home=$work/home
mkdir -p "$home" "$work/threat"
printf '%s' 'X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*' >"$work/threat/eicar.com"
status=0
env -u NORVANE_APP_DIR -u XDG_DATA_HOME HOME="$home" XDG_CACHE_HOME="$work/cache" \
  norvane-scan --offline --quiet "$work/threat" >"$work/scan.log" 2>&1 || status=$?
[ "$status" -eq 1 ] || { cat "$work/scan.log" >&2; fail "norvane-scan on the PATH did not find the test file ($status)"; }
[ -f "$home/.local/share/norvane/data.sig" ] || fail "the user's application folder was not made"
man -w norvane-scan >/dev/null 2>&1 || fail "man does not find norvane-scan"

DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package" >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log" >&2
  fail "the package could not be removed"
}
while read -r path; do
  # Folders shared with other packages stay; the package's own go.
  if [ -e "$path" ] || [ -L "$path" ]; then
    if [ ! -d "$path" ] || [[ $path == "$app"* ]]; then
      fail "$path is left behind"
    fi
  fi
done <"$work/files"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "the package installed, ran and was removed"
