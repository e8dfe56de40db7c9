#!/usr/bin/env bash
# The installation, made in a temporary DESTDIR: every file where the user
# guide says and nothing else, programs executable and data not, the commands
# linking into the installed folder, the menu entries and the AppStream
# file valid, the icons at their sizes, the manual pages readable. Then the
# installed norvane-scan, run by a user with an empty home, makes that
# user's application folder from the installed data, scans with its lists,
# and writes nothing in the installed folder.
# Usage: install_layout_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dest=$work/dest
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

app_dir=$(sed -n 's/^NORVANE_INSTALL_APP_DIR:PATH=//p' "$build/CMakeCache.txt")
DESTDIR=$dest cmake --install "$build" --prefix /usr >"$work/install.log" || {
  cat "$work/install.log" >&2
  exit 1
}
app=$dest$app_dir

# Every file and link of the installation, against the list the user guide gives.
languages=(Dutch France Italy Poland Russia Turkish arabic english portugees spanish)
expected=(
  "${app_dir#/}/norvaneantimalware.exe" "${app_dir#/}/norvaneserv.exe" "${app_dir#/}/norvane-scan"
  "${app_dir#/}/norvane-sig" "${app_dir#/}/norvane-reg" "${app_dir#/}/norvane-fetch" "${app_dir#/}/norvane-lnk"
  "${app_dir#/}/data.sig" "${app_dir#/}/data2.sig" "${app_dir#/}/delivered.lst"
  usr/bin/norvane-antimalware usr/bin/norvane-scan usr/bin/norvane-sig usr/bin/norvane-reg usr/bin/norvane-fetch
  usr/bin/norvane-lnk
  usr/share/applications/invalid.norvane.AntiMalware.desktop
  usr/share/metainfo/invalid.norvane.AntiMalware.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/norvane-antimalware.svg
  usr/share/man/man1/norvane-scan.1.gz usr/share/man/man1/norvane-sig.1.gz usr/share/man/man1/norvane-reg.1.gz
)
for language in "${languages[@]}"; do expected+=("${app_dir#/}/lang/$language.ini"); done
sizes=(16 22 24 32 48 64 128 256)
for size in "${sizes[@]}"; do expected+=("usr/share/icons/hicolor/${size}x$size/apps/norvane-antimalware.png"); done
expected+=("${app_dir#/}/nvlive.exe" usr/share/applications/invalid.norvane.LiveUpdate.desktop)
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$dest" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) ||
  fail "the installed files differ from the list (< expected, > installed)"

for program in norvaneantimalware.exe norvaneserv.exe nvlive.exe norvane-scan norvane-sig norvane-reg norvane-fetch norvane-lnk; do
  [ -x "$app/$program" ] || fail "$program is not executable"
done
while IFS= read -r -d '' file; do
  case $file in
  */norvaneantimalware.exe | */norvaneserv.exe | */nvlive.exe | */norvane-scan | */norvane-sig | */norvane-reg | */norvane-fetch | \
    */norvane-lnk) ;;
  *) [ ! -x "$file" ] || fail "${file#"$dest"} is executable" ;;
  esac
done < <(find "$dest" -type f -print0)
declare -A commands=([norvane-antimalware]=norvaneantimalware.exe [norvane-scan]=norvane-scan
  [norvane-sig]=norvane-sig [norvane-reg]=norvane-reg [norvane-fetch]=norvane-fetch [norvane-lnk]=norvane-lnk)
for command in "${!commands[@]}"; do
  target=$(readlink "$dest/usr/bin/$command" || true)
  [ "$target" = "$app_dir/${commands[$command]}" ] || fail "usr/bin/$command links to '$target'"
done

# Each delivered file is installed; each menu entry starts an installed program.
while read -r kind name; do
  [ -e "$app/$name" ] || fail "delivered.lst names $kind $name, which is not installed"
done <"$app/delivered.lst"
for entry in "$dest"/usr/share/applications/*.desktop; do
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "${entry#"$dest"} is not valid"
  fi
  program=$(sed -n 's/^Exec=//p' "$entry")
  [ -x "$dest$program" ] || fail "${entry#"$dest"} starts '$program', which is not installed"
done
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$dest"/usr/share/metainfo/*.metainfo.xml >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log" >&2; fail "the AppStream file is not valid"; }
fi
for size in "${sizes[@]}"; do
  file "$dest/usr/share/icons/hicolor/${size}x$size/apps/norvane-antimalware.png" | grep -q "PNG image data, $size x $size," ||
    fail "the ${size}x$size icon is not a PNG of that size"
done
for page in norvane-scan norvane-sig norvane-reg; do
  zcat "$dest/usr/share/man/man1/$page.1.gz" | head -1 | grep -q "^\.TH ${page^^} 1" || fail "the manual page of $page"
  MANWIDTH=80 man -l "$dest/usr/share/man/man1/$page.1.gz" 2>"$work/man.log" | grep -q "^NAME" ||
    fail "man cannot show the manual page of $page"
  [ ! -s "$work/man.log" ] || { cat "$work/man.log" >&2; fail "man warns about the page of $page"; }
done

# A user's first run of an installed program.
snapshot() { (cd "$app" && find . -printf '%p %s %T@ %m %l\n' | sort); }
before=$(snapshot)
home=$work/home
mkdir -p "$home" "$work/empty" "$work/threat"
printf '%s' 'X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*' >"$work/threat/eicar.com"
run_scan() {
  env -u NORVANE_APP_DIR -u XDG_DATA_HOME HOME="$home" XDG_CACHE_HOME="$work/cache" \
    "$app/norvane-scan" --offline --quiet "$@" >"$work/scan.log" 2>&1
}
status=0
run_scan "$work/empty" || status=$?
[ "$status" -eq 0 ] || { cat "$work/scan.log" >&2; fail "scanning an empty folder ended with $status"; }
user=$home/.local/share/norvane
for name in data.sig data2.sig lang/english.ini lang/Turkish.ini; do
  cmp -s "$app/$name" "$user/$name" || fail "$name was not copied into the user's folder"
done
[ "$(readlink "$user/norvaneserv.exe")" = "$app/norvaneserv.exe" ] || fail "norvaneserv.exe is not linked into the user's folder"
[ "$(stat -c %a "$user")" = 700 ] || fail "the user's folder is open to others"
status=0
run_scan "$work/threat" || status=$?
[ "$status" -eq 1 ] || { cat "$work/scan.log" >&2; fail "the test file was not found with the user's lists ($status)"; }
[ "$(snapshot)" = "$before" ] || fail "the installed folder was written"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installation checked in $dest"
