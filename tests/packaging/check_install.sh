#!/bin/sh
# `make install` as a packager and as a user run it, with the desktop and MIME cache tools
# replaced by recorders:
#   PREFIX=/usr DESTDIR=stage  every file under stage/usr (not the configured prefix), no cache refresh
#   PREFIX=live                 files under live, both caches refreshed there
#   make uninstall              nothing left under live
# Usage: check_install.sh SOURCE_DIR BUILD_DIR
src=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir "$work/shims"
for tool in update-mime-database update-desktop-database; do
    printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\n' "$tool" "$work" > "$work/shims/$tool"
    chmod +x "$work/shims/$tool"
done
: > "$work/calls"
PATH=$work/shims:$PATH
export PATH

expected="bin/quillgate bin/quillgate-cli share/applications/quillgate.desktop
share/mime/packages/quillgate.xml share/icons/hicolor/scalable/apps/quillgate.svg
share/metainfo/com.veldmark.quillgate.metainfo.xml share/man/man1/quillgate.1.gz
share/man/man1/quillgate-cli.1.gz share/bash-completion/completions/quillgate-cli
share/quillgate/help/index.html share/quillgate/help/help.css share/quillgate/help/de/index.html"

# A make that runs ctest must not hand its job server or flags down to this one.
unset MAKEFLAGS MFLAGS MAKELEVEL
# make's output is shown only when it fails.
mk() { make -s -C "$src" BUILD="$build" JOBS=1 "$@" > "$work/make.log" 2>&1 || { cat "$work/make.log"; fail "make $*"; }; }

# A packager's staged install.
mk install PREFIX=/usr DESTDIR="$work/stage"
for f in $expected; do
    [ -f "$work/stage/usr/$f" ] || fail "staged install lacks /usr/$f"
done
outside=$(cd "$work/stage" && find . -mindepth 1 ! -path ./usr ! -path './usr/*')
[ -z "$outside" ] || fail "staged files outside /usr: $outside"
# The manifest lists the paths on the target system, without DESTDIR.
stray=$(grep -v "^/usr/" "$build/install_manifest.txt")
[ -z "$stray" ] || fail "installed outside /usr: $stray"
[ ! -s "$work/calls" ] || fail "a staged install refreshed caches: $(cat "$work/calls")"

# A staged install is removed from the stage.
mk uninstall DESTDIR="$work/stage"
left=$(find "$work/stage" -type f)
[ -z "$left" ] || fail "staged uninstall left: $left"

# A live install into a prefix of its own, then its removal.
mk install PREFIX="$work/live"
for f in $expected; do
    [ -f "$work/live/$f" ] || fail "live install lacks $f"
done
grep -qx "update-mime-database $work/live/share/mime" "$work/calls" || fail "MIME database not refreshed"
grep -qx "update-desktop-database $work/live/share/applications" "$work/calls" ||
    fail "desktop database not refreshed"
mk uninstall PREFIX="$work/live"
left=$(find "$work/live" -type f)
[ -z "$left" ] || fail "uninstall left: $left"
[ ! -e "$work/live/share/quillgate" ] || fail "uninstall left share/quillgate"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
