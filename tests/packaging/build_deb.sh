# Sourced by the package checks, after they set build and version: builds the Debian package
# from the build tree with CPack into a scratch folder, removed on exit. Leaves work, arch and
# deb set, and fail(), which reports a failure and counts it in failures.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

arch=$(dpkg --print-architecture)
deb=$work/out/quillgate_${version}_${arch}.deb
(cd "$build" && cpack -G DEB -B "$work/out" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
[ -f "$deb" ] || { ls "$work/out"; echo "FAIL: no $deb"; exit 1; }
