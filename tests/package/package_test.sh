#!/usr/bin/env bash
# The Debian package: built by `make package`, checked by lintian, installed into a fresh dpkg
# root, run, its man pages rendered, removed leaving nothing behind.
# Usage: package_test.sh DEB
#        package_test.sh DEB OTHER_DEB EMULATOR [EMULATOR_ARGS...]
# The second form checks the package for another processor (`make package-arm64`) instead:
# lintian, then its contents installed into a dpkg root of their own and the bundled demo run
# headless under EMULATOR (qemu-user), its captures and trace the same as the x86-64 package's.
set -euo pipefail
deb=$(realpath "$1")
shift
fail() { echo "package test: $*" >&2; exit 1; }
roots=()
trap 'rm -rf "${roots[@]}"' EXIT

# Debian's own checks: no error and no warning (the package's overrides say why a tag cannot
# apply to a package built from a clone).
check_lintian() {
  local report
  report=$(lintian --fail-on error,warning "$1" 2>&1 | grep -v 'running with root privileges' || true)
  [ -z "$report" ] || fail "lintian on $(basename "$1"): $report"
  lintian --fail-on error,warning "$1" >/dev/null 2>&1 || fail "lintian failed on $(basename "$1")"
}

# A dpkg database of its own: a package goes into the root only, never onto this machine.
new_root() {
  local root
  root=$(mktemp -d)
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status"
  echo "$root"
}
dpkg_root() {
  local root=$1; shift
  dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless --log=/dev/null "$@"
}

# The bundled demo headless from the installed data (opening, 500 frames, closing).
demo_run() {
  local dir=$1; shift
  mkdir -p "$dir"
  local status=0
  (cd "$dir" && "$@" --demo --display=headless --keys=17400:Esc --capture=cap --trace=trace.jsonl \
     </dev/null >stdout.txt 2>stderr.txt) || status=$?
  echo "$status" >"$dir/status.txt"
}

if [ $# -gt 0 ]; then
  other=$(realpath "$1"); shift
  [ $# -gt 0 ] || fail "no emulator given for $(basename "$other")"
  check_lintian "$other"
  x86_root=$(new_root); other_root=$(new_root); out=$(mktemp -d); roots+=("$x86_root" "$other_root" "$out")
  dpkg_root "$x86_root" -i "$deb" >/dev/null 2>&1 || fail "dpkg -i $(basename "$deb") failed"
  dpkg_root "$other_root" --force-architecture -i "$other" >/dev/null 2>&1 || fail "dpkg -i $(basename "$other") failed"
  [ -x "$other_root/usr/bin/vgaspin" ] || fail "no usr/bin/vgaspin in $(basename "$other")"
  demo_run "$out/x86_64" "$x86_root/usr/bin/vgaspin"
  demo_run "$out/other" "$@" "$other_root/usr/bin/vgaspin"
  [ "$(cat "$out/other/status.txt")" = 0 ] || fail "the --demo run of $(basename "$other") ended with $(cat "$out/other/status.txt"): $(cat "$out/other/stderr.txt")"
  diff -rq "$out/x86_64" "$out/other" >&2 || fail "the installed $(basename "$other") runs the demo differently from $(basename "$deb")"
  dpkg_root "$other_root" -r vgaspin >/dev/null
  left=$(find "$other_root/usr" -type f 2>/dev/null || true)
  [ -z "$left" ] || fail "files left after removal: $left"
  echo "package test: $(basename "$other") installed, ran the demo as the x86-64 package does ($(ls "$out/other/cap" | wc -l) captures, the trace), removed"
  exit 0
fi

check_lintian "$deb"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libpng16 libc6 libstdc++6 libassimp libmeshoptimizer; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib (shlibdeps not derived?)"
done
# Owned by root, whoever built it.
owners=$(dpkg-deb -c "$deb" | awk '{print $2}' | sort -u)
[ "$owners" = root/root ] || fail "files not owned by root: $owners"

root=$(new_root); roots+=("$root")
dpkg_root "$root" -i "$deb" >/dev/null 2>&1 || fail "dpkg -i failed"
bin="$root/usr/bin/vgaspin"
[ -x "$bin" ] || fail "no usr/bin/vgaspin in the package"
for f in object.res intro.res exit.res; do
  [ -f "$root/usr/share/vgaspin/$f" ] || fail "usr/share/vgaspin/$f missing"
done
[ -f "$root/usr/share/doc/vgaspin/LICENSE" ] || fail "no licence in usr/share/doc/vgaspin"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$root/usr/share/doc/vgaspin/copyright" || fail "no machine-readable copyright file"
zcat "$root/usr/share/doc/vgaspin/changelog.Debian.gz" | head -1 | grep -q "^vgaspin ($(dpkg-deb -f "$deb" Version))" ||
  fail "changelog.Debian.gz does not begin with this version"
[ -f "$root/usr/share/applications/vgaspin.desktop" ] || fail "no desktop entry"
# The installed README's and guides' links to files beside them lead somewhere.
doc=$root/usr/share/doc/vgaspin
for page in "$doc/README.md" "$doc"/docs/*.md; do
  while read -r target; do
    [ -e "$(dirname "$page")/$target" ] || fail "$(basename "$page") links to $target, which is not installed"
  done < <(grep -o '](\([^)#:]*\)' "$page" | sed 's/^](//' | sort -u)
done
[ ! -e "$root/usr/bin/vgaspin-make-assets" ] || fail "the asset generator is a build tool"
[ -x "$root/usr/bin/vgaspin-res" ] || fail "no usr/bin/vgaspin-res in the package"
for file in "$root"/usr/bin/* "$root"/usr/lib/vgaspin/*; do
  ! readelf -d "$file" | grep -qE 'RPATH|RUNPATH' || fail "$(basename "$file") carries a run path"
done

# From another folder, the installed program finds its data from its own location.
cd "$(mktemp -d)"
roots+=("$PWD")
"$bin" --version | grep '^vgaspin ' >/dev/null || fail "--version"
status=0
"$bin" --demo --display=headless --keys=3000:Esc --trace=trace.jsonl </dev/null || status=$?
[ "$status" = 0 ] || fail "--demo run ended with $status"
grep -q '"ev":"exit","status":0' trace.jsonl || fail "the trace has no normal exit"
# The recorder is a module in usr/lib/vgaspin, found from the installed program's place.
[ -f "$root/usr/lib/vgaspin/vgaspin-record.so" ] || fail "no usr/lib/vgaspin/vgaspin-record.so"
status=0
"$bin" --demo --display=headless --keys=3000:Esc --record=x.gif </dev/null || status=$?
[ "$status" = 0 ] || fail "--record run ended with $status"
[ "$(head -c 6 x.gif)" = GIF89a ] || fail "--record wrote no GIF"

# The PNG encoder is a module too: the capture's pictures come from the installed one.
status=0
"$bin" --demo --display=headless --keys=3000:Esc --capture=cap </dev/null || status=$?
[ "$status" = 0 ] || fail "--capture run ended with $status"
[ -f "$root/usr/lib/vgaspin/vgaspin-png.so" ] || fail "no usr/lib/vgaspin/vgaspin-png.so"
[ "$(head -c 4 "$(ls cap/*.png | head -1)" | tail -c 3)" = PNG ] || fail "--capture wrote no PNG"

# The converter runs on the installed data: the bundled files pass its check.
"$root/usr/bin/vgaspin-res" check "$root/usr/share/vgaspin" >/dev/null || fail "vgaspin-res check of the installed data"

for name in vgaspin vgaspin-res; do
  page=$root/usr/share/man/man1/$name.1.gz
  [ -f "$page" ] || fail "no compressed man page $name.1.gz"
  warnings=$(man --warnings -l "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "$name man page warnings: $warnings"
  man -l "$page" 2>/dev/null | grep "EXIT STATUS" >/dev/null || fail "$name man page does not render"
done

dpkg_root "$root" -r vgaspin >/dev/null
left=$(find "$root/usr" -type f 2>/dev/null || true)
[ -z "$left" ] || fail "files left after removal: $left"
echo "package test: lintian clean, installed, ran, removed: $(basename "$deb")"
