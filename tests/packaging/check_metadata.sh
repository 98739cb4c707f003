#!/bin/sh
# The desktop entry and the AppStream metainfo validate, and the metainfo agrees with the
# project: newest release = project version, screenshots that exist in docs/screenshots,
# the launchable desktop entry, the MIME type it provides.
# Usage: check_metadata.sh SOURCE_DIR PROJECT_VERSION
src=$1 version=$2
metainfo=$src/data/com.veldmark.quillgate.metainfo.xml
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli rejects $metainfo"
desktop-file-validate "$src/data/quillgate.desktop" || fail "desktop-file-validate rejects quillgate.desktop"
# The program speaks German, so its launcher entry does too.
for key in 'Name[de]' 'GenericName[de]' 'Comment[de]'; do
    grep -qF "$key=" "$src/data/quillgate.desktop" || fail "desktop entry lacks $key"
done

release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
[ "$release" = "$version" ] || fail "newest release in the metainfo is '$release', the project is $version"

shots=$(sed -n 's|.*<image>.*/\([^/<]*\)</image>.*|\1|p' "$metainfo")
[ -n "$shots" ] || fail "no screenshots"
for shot in $shots; do
    [ -f "$src/docs/screenshots/$shot" ] || fail "screenshot $shot is not in docs/screenshots"
done

launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
[ -f "$src/data/$launchable" ] || fail "launchable $launchable is not in data/"

mime=$(sed -n 's|.*<mime-type type="\([^"]*\)".*|\1|p' "$src/data/quillgate-mime.xml")
grep -q "<mediatype>$mime</mediatype>" "$metainfo" || fail "metainfo does not provide $mime"
grep -q "^MimeType=$mime;" "$src/data/quillgate.desktop" || fail "desktop entry does not open $mime"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
