#!/bin/sh
# Debian's package checker on the package built from the build tree: any error or warning
# fails (informational tags are shown but pass). Also checks that the changelog shipped in the
# package names the package's version.
# Usage: check_lintian.sh BUILD_DIR PROJECT_VERSION
build=$1 version=$2
. "$(dirname "$0")/build_deb.sh"

lintian -i -I --fail-on error,warning --tag-display-limit 0 "$deb" > "$work/lintian.log" 2>&1
rc=$?
cat "$work/lintian.log"
[ "$rc" -eq 0 ] || fail "lintian reports errors or warnings (exit $rc)"
grep -E '^[EW]: ' "$work/lintian.log" && fail "tags above"

dpkg-deb -x "$deb" "$work/root"
doc=$work/root/usr/share/doc/quillgate
top=$(zcat "$doc/changelog.gz" 2>/dev/null | sed -n '1s/^quillgate (\([^)]*\)).*/\1/p')
[ "$top" = "$version" ] || fail "changelog's newest entry is '$top', the package is $version"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
    fail "copyright file is not machine-readable"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
