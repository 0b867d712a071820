#!/bin/bash
# Builds zconctab_<version>_<arch>.deb with cpack in a scratch folder, checks what it holds and
# what it declares, unpacks it into a scratch root and runs the programs from there.
# Usage: package_test.sh BUILD_DIR VERSION
. "$(dirname "$0")/../support/script_lib.sh"
build=$1
version=$2
scratch_dir scratch

arch=$(dpkg --print-architecture)
deb="$scratch/zconctab_${version}_${arch}.deb"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
if [ ! -f "$deb" ]; then
  ls "$scratch"
  echo "FAIL: no $(basename "$deb")"
  exit 1
fi

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/zconctab ./usr/bin/kavrec ./usr/bin/kavkeys \
  ./usr/share/man/man1/zconctab.1.gz ./usr/share/man/man1/kavrec.1.gz \
  ./usr/share/man/man1/kavkeys.1.gz \
  ./usr/share/zconctab/root/FORMS/ZCONCTAB.KFM ./usr/share/zconctab/root/LOCALE/ZCONCTAB.LNG \
  ./usr/share/zconctab/root/ddf/TVRebut.xdf ./usr/share/zconctab/root/Nerl.ini; do
  grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done
# Programs executable by all and owned by root, as installed files must be.
for program in zconctab kavrec kavkeys; do
  grep -Eq "^-rwxr-xr-x root/root .* \./usr/bin/$program\$" <<<"$contents" ||
    fail "usr/bin/$program is not -rwxr-xr-x root/root: $(grep "/usr/bin/$program" <<<"$contents")"
done
grep -q '\.1$' <<<"$(grep /man1/ <<<"$contents")" && fail "a man page is not compressed"
grep -q ' \./usr/local/' <<<"$contents" && fail "files under /usr/local"

info=$(dpkg-deb -I "$deb")
field() { sed -n "s/^ $1: //p" <<<"$info"; }
[ "$(field Package)" = zconctab ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
# The terminal is read through terminfo alone, which may come as libtinfo6 or libncursesw6.
for library in libc6 libsqlite3-0 'libtinfo6|libncursesw6'; do
  grep -Eq "(^|[ ,])($library)( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done
grep -q libpq <<<"$depends" && fail "libpq is a dependency, not a recommendation: $depends"
grep -q '\blibpq5\b' <<<"$(field Recommends)" || fail "Recommends lacks libpq5: $(field Recommends)"

# Unpacked as a scratch root: the programs run and say the package's version, and the man
# pages are whole archives.
root="$scratch/root"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
for program in zconctab kavrec kavkeys; do
  answer=$("$root/usr/bin/$program" --version </dev/null 2>&1)
  [ "$answer" = "$program $version" ] || fail "$program --version says '$answer'"
done
"$root/usr/bin/zconctab" --help </dev/null | grep -q 'man zconctab' || fail "zconctab --help"
for page in zconctab kavrec kavkeys; do
  gzip -t "$root/usr/share/man/man1/$page.1.gz" || fail "$page.1.gz is no gzip archive"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "package: $(basename "$deb") checked"
