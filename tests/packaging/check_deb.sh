#!/bin/sh
# The Debian package: built by CPack from the build tree, its control data and file list, the
# programs run from the unpacked tree, and an install and purge in a scratch dpkg root that
# must leave nothing behind.
# Usage: check_deb.sh BUILD_DIR PROJECT_VERSION
build=$1 version=$2
. "$(dirname "$0")/build_deb.sh"

# Control data: name, version, architecture, computed library dependencies, and no
# maintainer scripts or conffiles that could leave files behind on removal.
info=$(dpkg-deb -I "$deb")
for field in "Package: quillgate" "Version: $version" "Architecture: $arch"; do
    echo "$info" | grep -qx " $field" || fail "control lacks '$field'"
done
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libc6 libqt6core6 libqt6widgets6 libcurl4 zlib1g qt6-qpa-plugins; do
    echo "$depends" | grep -Eq "(^|, )$dep( |,|$)" || fail "Depends lacks $dep: $depends"
done
members=$(echo "$info" | sed -En 's/^ *[0-9]+ bytes, +[0-9]+ lines +\*? *([a-z0-9]+).*/\1/p' | sort | tr '\n' ' ')
[ "$members" = "control md5sums " ] || fail "control archive holds '$members', expected only control and md5sums"

# Contents: everything under /usr, owned by root, with the expected files.
dpkg-deb -c "$deb" > "$work/contents"
awk '$6 != "./" && $6 !~ /^\.\/usr\// { print "FAIL: outside /usr: " $6 }' "$work/contents" | grep . &&
    fail "files outside /usr"
awk '$2 != "root/root" { print "FAIL: not owned by root: " $6 }' "$work/contents" | grep . && fail "ownership"
for f in bin/quillgate bin/quillgate-cli share/applications/quillgate.desktop share/mime/packages/quillgate.xml \
    share/icons/hicolor/scalable/apps/quillgate.svg share/metainfo/com.veldmark.quillgate.metainfo.xml \
    share/man/man1/quillgate.1.gz share/man/man1/quillgate-cli.1.gz \
    share/bash-completion/completions/quillgate-cli share/quillgate/help/index.html; do
    grep -q " \./usr/$f$" "$work/contents" || fail "package lacks /usr/$f"
done

# The unpacked programs run: the CLI makes and lists a project file.
dpkg-deb -x "$deb" "$work/root"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo "$arch")
export LD_LIBRARY_PATH="$work/root/usr/lib/$multiarch:$work/root/usr/lib"
export XDG_CONFIG_HOME="$work/config" HOME="$work"
cli=$work/root/usr/bin/quillgate-cli
if out=$("$cli" --version 2>&1); then
    echo "$out" | grep -qF "$version" || fail "quillgate-cli --version says '$out'"
else
    "$cli" --help > /dev/null || fail "unpacked quillgate-cli --help"
fi
"$cli" new "$work/a.qgf" && "$cli" add-site "$work/a.qgf" www.example.org || fail "unpacked quillgate-cli new/add-site"
"$cli" sites "$work/a.qgf" | grep -q '^www\.example\.org' || fail "unpacked quillgate-cli sites"
QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/quillgate" --help > /dev/null 2>&1 || fail "unpacked quillgate --help"

# apt would install it here: every dependency resolves (simulated, nothing changes).
apt-get -s -q --no-install-recommends install "$deb" > "$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get cannot resolve the package's dependencies"; }

# Install and purge with dpkg in a scratch root: removal leaves no file or folder.
root=$work/sysroot
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: > "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends,not-root -i "$deb" > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
[ -x "$root/usr/bin/quillgate-cli" ] || fail "dpkg -i did not install /usr/bin/quillgate-cli"
dpkg --root="$root" --force-not-root --purge quillgate > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge"; }
left=$(cd "$root" && find . -mindepth 1 ! -path ./var ! -path ./var/lib ! -path './var/lib/dpkg*')
[ -z "$left" ] || fail "purge left: $left"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
