#!/usr/bin/env bash
# The Debian package: built by `make package`, installed into a fresh dpkg root, run, its man
# page rendered, removed leaving nothing behind.
# Usage: package_test.sh DEB
set -euo pipefail
deb=$(realpath "$1")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libpng16 libc6 libstdc++6 libassimp libmeshoptimizer; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib (shlibdeps not derived?)"
done

# A dpkg database of its own: the package goes into $root only, never onto this machine.
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg_root() { dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless \
                   --log=/dev/null "$@"; }
dpkg_root -i "$deb" >/dev/null 2>&1 || fail "dpkg -i failed"
bin="$root/usr/bin/vgaspin"
[ -x "$bin" ] || fail "no usr/bin/vgaspin in the package"
for f in object.res intro.res exit.res; do
  [ -f "$root/usr/share/vgaspin/$f" ] || fail "usr/share/vgaspin/$f missing"
done
[ -f "$root/usr/share/doc/vgaspin/LICENSE" ] || fail "no licence in usr/share/doc/vgaspin"
[ -f "$root/usr/share/applications/vgaspin.desktop" ] || fail "no desktop entry"
[ ! -e "$root/usr/bin/vgaspin-make-assets" ] || fail "the asset generator is a build tool"
[ -x "$root/usr/bin/vgaspin-res" ] || fail "no usr/bin/vgaspin-res in the package"

# From another folder, the installed program finds its data from its own location.
cd "$(mktemp -d)"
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

# The converter runs on the installed data: the bundled files pass its check.
"$root/usr/bin/vgaspin-res" check "$root/usr/share/vgaspin" >/dev/null || fail "vgaspin-res check of the installed data"

for name in vgaspin vgaspin-res; do
  page=$(ls "$root"/usr/share/man/man1/$name.1*)
  warnings=$(man --warnings -l "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "$name man page warnings: $warnings"
  man -l "$page" 2>/dev/null | grep "EXIT STATUS" >/dev/null || fail "$name man page does not render"
done

dpkg_root -r vgaspin >/dev/null
left=$(find "$root/usr" -type f 2>/dev/null || true)
[ -z "$left" ] || fail "files left after removal: $left"
echo "package test: installed, ran, removed: $(basename "$deb")"
