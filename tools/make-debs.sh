#!/bin/sh
# Builds the Debian packages in build-deb: a Release build for /usr with Debian's build flags
# (hardening, fortify), without tests, then CPack's DEB generator by component. Then what CPack
# has no setting for: the Multi-Arch field, and for the libraries the ldconfig trigger in place
# of the maintainer scripts that only run ldconfig. Writes the packages' names to
# build-deb/debs.txt.
#   sh tools/make-debs.sh
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
dir=build-deb
# Debian's flags; CMake reads CFLAGS, CXXFLAGS and LDFLAGS, so CPPFLAGS goes in with them
DEB_BUILD_MAINT_OPTIONS=hardening=+all
export DEB_BUILD_MAINT_OPTIONS
eval "$(dpkg-buildflags --export=sh)"
rm -f "$dir/CMakeCache.txt"  # the flags are read at the first configure only
CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS" LDFLAGS="$LDFLAGS" \
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DTBD_BUILD_TESTS=OFF \
    -DTBD_BUILD_BENCH=OFF -DTBD_INSTALL_RPATH=OFF -DTBD_INSTALL_PYTHON=ON >/dev/null
cmake --build "$dir" -j "$jobs" >/dev/null
rm -f "$dir"/*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
: > "$dir/debs.txt"
for deb in "$dir"/*.deb; do
  name=$(dpkg-deb --field "$deb" Package)
  case "$name" in
    lib*) multiarch=same ;;      # libraries and headers: installable for several architectures at once
    bmpdither) multiarch=foreign ;;
    *) multiarch="" ;;           # architecture-independent
  esac
  tree="$dir/deb-tree"
  rm -rf "$tree"
  dpkg-deb --raw-extract "$deb" "$tree"
  [ -n "$multiarch" ] && sed -i "/^Architecture:/a Multi-Arch: $multiarch" "$tree/DEBIAN/control"
  if [ -f "packaging/debian/lintian/$name" ]; then
    mkdir -p "$tree/usr/share/lintian/overrides"
    cp "packaging/debian/lintian/$name" "$tree/usr/share/lintian/overrides/$name"
    chmod 644 "$tree/usr/share/lintian/overrides/$name"
  fi
  for script in postinst postrm; do
    if [ -f "$tree/DEBIAN/$script" ] && ! grep -v '^\(#!/bin/sh\|set -e\|if \[ "$1" = "[a-z]*" \]; then\|\s*ldconfig\|fi\|\)$' "$tree/DEBIAN/$script" >/dev/null; then
      rm "$tree/DEBIAN/$script"
      echo "activate-noawait ldconfig" > "$tree/DEBIAN/triggers"
    fi
  done
  # as dh_strip does: no .comment or .note sections in what CPack stripped
  find "$tree" -path "$tree/DEBIAN" -prune -o -type f -print | while read -r f; do
    case "$(file -b "$f")" in
      ELF*) strip --remove-section=.comment --remove-section=.note "$f" ;;
      current\ ar\ archive*) strip --strip-debug --enable-deterministic-archives \
                               --remove-section=.comment --remove-section=.note "$f" ;;
    esac
  done
  (cd "$tree" && find . -path ./DEBIAN -prune -o -type f -printf '%P\n' | LC_ALL=C sort | xargs -r md5sum) \
    > "$tree/DEBIAN/md5sums"
  dpkg-deb --root-owner-group -Zxz --build "$tree" "$deb" >/dev/null
  rm -rf "$tree"
  echo "$deb" >> "$dir/debs.txt"
done
cat "$dir/debs.txt"
