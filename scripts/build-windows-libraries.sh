#!/usr/bin/env bash
# Builds the Windows build's third-party libraries from Debian's source packages into a cache
# outside the checkout, so a machine builds them once. Each library is keyed by the hash of the
# lines of this script that build it, of its files in scripts/windows-libraries/, of the toolchain
# and of the version of its source package, so changing one library's recipe, or a new version of
# its source (a security update, say), rebuilds that library only. Prints the prefix the libraries are in. Needs
# `scripts/setup.sh --windows` first.
#
#   KORVANE_WINDOWS_LIBRARY_CACHE  the cache (default ~/.cache/korvane/windows-libraries)
#   KORVANE_JOBS                   compile jobs (default: all cores)
#   $@                             only these libraries (default: all, in dependency order)
set -euo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${KORVANE_WINDOWS_LIBRARY_CACHE:-$HOME/.cache/korvane/windows-libraries}
jobs=${KORVANE_JOBS:-$(nproc)}
host=x86_64-w64-mingw32
toolchain=$here/cmake/toolchains/x86_64-w64-mingw32.cmake
prefix=$cache/prefix
work=$cache/work
mkdir -p "$prefix" "$work"

# The source versions the package lists offer for PACKAGES..., into offered_of[NAME]. Asking apt
# reads every source list and takes a second or two, so the answer is kept beside the state of
# those lists and asked for again only once `apt-get update` has changed them (or the packages
# asked for are others).
declare -A offered_of
offer_sources() {
  local lists state name versions
  eval "$(apt-config shell lists Dir::State::lists/d)"
  state=$(echo "$@" && stat -c '%n %s %Y' "$lists"*_Sources* 2>/dev/null || true)
  if [ ! -f "$work/.offered" ] || [ ! -f "$work/.offered-lists" ] || [ "$(<"$work/.offered-lists")" != "$state" ]; then
    # A package with no source in the lists only makes apt complain; unpack says what it lacks.
    { apt-cache showsrc --only-source "$@" 2>/dev/null || true; } |
      awk '/^Package: /{ name = $2 } /^Version: /{ print name, $2 }' | sort -u |
      awk '{ versions[$1] = versions[$1] " " $2 } END { for (name in versions) print name versions[name] }' |
      sort >"$work/.offered.tmp"
    mv "$work/.offered.tmp" "$work/.offered"
    echo "$state" >"$work/.offered-lists"
  fi
  while read -r name versions; do
    offered_of[$name]=$versions
  done <"$work/.offered"
}

offered_versions() {
  echo "${offered_of[$1]:-}"
}

# Unpacks Debian's source package into $work/NAME and prints the folder. The folder records the
# version unpacked and the versions the lists offered then; once they offer others, the source is
# fetched and unpacked afresh. A folder without the record (left by an older form of this script)
# is never trusted. With no source in the lists at all, what is unpacked stands.
unpack() {
  local package=$1 offered record=$work/$1/.korvane-source
  offered=$(offered_versions "$package")
  if [ -f "$record" ] && { [ -z "$offered" ] || [ "$(sed -n 's/^offered //p' "$record")" = "$offered" ]; }; then
    echo "$work/$package"
    return
  fi
  rm -rf "$work/$package" "$work/$package.tmp"
  mkdir -p "$work/$package.tmp"
  # A suite's updates can name sources the mirror no longer has; the release's own are kept.
  (cd "$work/$package.tmp" &&
    { apt-get source --download-only "$package" >&2 ||
      apt-get source --download-only "$package/$(. /etc/os-release && echo "$VERSION_CODENAME")" >&2; } &&
    dpkg-source --no-check -x ./*.dsc source >&2)
  local version
  version=$(dpkg-parsechangelog -l "$work/$package.tmp/source/debian/changelog" -S Version)
  printf 'offered %s\nversion %s\n' "$offered" "$version" >"$work/$package.tmp/source/.korvane-source"
  mv "$work/$package.tmp/source" "$work/$package"
  rm -rf "$work/$package.tmp"
  echo "$work/$package"
}

cmake_library() {
  local source=$1
  shift
  cmake -S "$source" -B "$source/build-windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKORVANE_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >&2
  cmake --build "$source/build-windows" -j "$jobs" >&2
  cmake --install "$source/build-windows" >&2
}

build_libzip() {
  cmake_library "$(unpack libzip)" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

# HTTP and TLS through the system's own Schannel, which checks certificates against the system's
# store (no CA file of the build machine); no other protocol.
build_curl() {
  cmake_library "$(unpack curl)" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_MANUAL=OFF -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
}

# libcrypto for SHA-256, and libssl for the tests' own TLS server.
build_openssl() {
  local source
  source=$(unpack openssl)
  (cd "$source" && { [ -f configdata.pm ] ||
    ./Configure mingw64 no-shared no-tests --cross-compile-prefix=$host- \
      --prefix="$prefix" --libdir=lib >&2; } &&
    make -j "$jobs" build_libs >&2 && make install_dev >&2)
}

# Outlines and colour layers; the launcher decodes compressed web fonts itself, so FreeType needs
# only zlib (for gzip-packed fonts).
build_freetype() {
  cmake_library "$(unpack freetype)" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

# ICU's cross build packages the data with two of its tools built for this machine, icupkg and
# pkgdata; Debian's (icu-devtools) are of the same version as its source package, so they stand in
# for a build of ICU for this machine, in the folder and files such a build would leave for the
# cross build. Of the libraries only the common one is built: nothing here calls i18n or io. The
# define goes in CPPFLAGS, where it leaves ICU its own optimisation flags.
build_icu() {
  local source
  source=$(unpack icu)
  local tools=$source/host-tools
  mkdir -p "$tools/config" "$tools/bin" "$source/build-windows-common/lib" "$source/build-windows-common/bin"
  # The filtered data's root break bundle still names the rules it leaves out (as it does in ICU's
  # own filtered builds), which ICU looks for only when they are asked for; icupkg would refuse it.
  rm -f "$tools/bin/icupkg"
  printf '#!/bin/sh\nexec /usr/sbin/icupkg --ignore-deps "$@"\n' >"$tools/bin/icupkg"
  chmod +x "$tools/bin/icupkg"
  ln -sf /usr/bin/pkgdata "$tools/bin/pkgdata"
  local version
  version=$(sed -n 's/^#define U_ICU_VERSION "\(.*\)"/\1/p' "$source/source/common/unicode/uvernum.h")
  cat >"$tools/config/icucross.mk" <<EOF
CROSS_ICU_VERSION=$version
TOOLEXEEXT=
TOOLBINDIR=\$(cross_buildroot)/bin
TOOLLIBDIR=
INVOKE=
PKGDATA_INVOKE=
EOF
  cat >"$tools/config/icucross.inc" <<'EOF'
CURR_FULL_DIR?=$(shell pwd | sed 's/ /\\ /g')
EOF
  # The data keeps only what the launcher uses, as ICU's data build's filter file there says; the
  # archive is filtered in place (filtering it again keeps the same items).
  local archive filtered=$source/data-filtered
  archive=$(echo "$source"/source/data/in/icudt*l.dat)
  python3 "$here/scripts/windows-libraries/icu-data-filter.py" "$source/source" \
    "$here/scripts/windows-libraries/icu-data-filter.json" "$archive" "$source/data-items.lst" >&2
  rm -rf "$filtered" && mkdir -p "$filtered/items"
  icupkg --ignore-deps -d "$filtered/items" -x "$source/data-items.lst" "$archive" >&2
  icupkg --ignore-deps -tl -s "$filtered/items" -a "$source/data-items.lst" new "$filtered/${archive##*/}" >&2
  mv -f "$filtered/${archive##*/}" "$archive"
  rm -rf "$filtered"
  # A configured folder is not configured again, so a stopped build goes on where it was (only a
  # build under the same key: the loop at the end starts any other afresh).
  (cd "$source/build-windows-common" && { [ -f config.status ] ||
    ../source/configure --host=$host --with-cross-build="$tools" --enable-static --disable-shared \
      --disable-tests --disable-samples --disable-tools --disable-extras --prefix="$prefix" \
      CC=$host-gcc-posix CXX=$host-g++-posix CPPFLAGS=-DU_STATIC_IMPLEMENTATION >&2; } &&
    make -j "$jobs" -C common >&2 && make -j "$jobs" -C data >&2 && make -C common install >&2)
  # The data library is made under another name for this host, and its install would put it beside
  # the programs; it goes where the linker looks.
  install -m 644 "$source/build-windows-common/lib/sicudt.a" "$prefix/lib/libsicudt.a"
}

# Shaping with HarfBuzz's own OpenType functions: no FreeType, ICU or GLib inside it.
build_harfbuzz() {
  cmake_library "$(unpack harfbuzz)" -DHB_HAVE_FREETYPE=OFF -DHB_HAVE_ICU=OFF -DHB_HAVE_GLIB=OFF \
    -DHB_HAVE_GOBJECT=OFF -DHB_HAVE_GRAPHITE2=OFF -DHB_BUILD_SUBSET=OFF -DHB_BUILD_UTILS=OFF
}

build_libpng() {
  cmake_library "$(unpack libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=OFF
}

# Without its assembly (no assembler in the toolchain): the C paths decode the same images.
build_libjpeg_turbo() {
  cmake_library "$(unpack libjpeg-turbo)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=OFF
}

# giflib has only a Makefile for Unix hosts; its library is eight C files.
build_giflib() {
  local source
  source=$(unpack giflib)
  mkdir -p "$source/build-windows"
  (cd "$source/build-windows" && for file in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
    $host-gcc-posix -O2 -c "../$file.c" -o "$file.o" || exit 1
  done && rm -f libgif.a && $host-ar rcs libgif.a ./*.o &&
    install -D -m 644 libgif.a "$prefix/lib/libgif.a" && install -D -m 644 ../gif_lib.h "$prefix/include/gif_lib.h") >&2
}

build_libwebp() {
  cmake_library "$(unpack libwebp)" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
    -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_LIBWEBPMUX=ON
}

# Its CMake builds every library both as a DLL and as NAME-static; the static one takes the plain
# name that the pkg-config files link, and the DLL goes.
build_brotli() {
  cmake_library "$(unpack brotli)" -DBROTLI_DISABLE_TESTS=ON
  local library
  for library in brotlicommon brotlidec brotlienc; do
    mv -f "$prefix/lib/lib$library-static.a" "$prefix/lib/lib$library.a"
    rm -f "$prefix/lib/lib$library.dll.a" "$prefix/bin/lib$library"*.dll
  done
}

# Its own search finds one brotli library each, where the static ones need the common one too.
build_woff2() {
  cmake_library "$(unpack woff2)" -DNOISY_LOGGING=OFF -DBROTLIDEC_INCLUDE_DIRS="$prefix/include" \
    -DBROTLIENC_INCLUDE_DIRS="$prefix/include" \
    -DBROTLIDEC_LIBRARIES="$prefix/lib/libbrotlidec.a;$prefix/lib/libbrotlicommon.a" \
    -DBROTLIENC_LIBRARIES="$prefix/lib/libbrotlienc.a;$prefix/lib/libbrotlicommon.a"
}

build_pugixml() {
  cmake_library "$(unpack pugixml)" -DPUGIXML_BUILD_TESTS=OFF
}

# The key of one library: its recipe, the helpers every recipe uses, the toolchain, the version of
# the source it is built from, and the files of its own in scripts/windows-libraries/ (NAME-*).
library_key() {
  { declare -f "build_$1" unpack cmake_library; cat "$toolchain"; echo "source $2"
    cat "$here/scripts/windows-libraries/$1"-* 2>/dev/null || true; } | sha256sum | cut -c1-16
}

# The version a work folder was unpacked from.
unpacked_version() {
  local field value
  while read -r field value; do
    if [ "$field" = version ]; then
      echo "$value"
    fi
  done <"$1/.korvane-source"
}

all_libraries=(libzip curl openssl freetype icu harfbuzz libpng libjpeg_turbo giflib libwebp brotli woff2 pugixml)
libraries=("$@")
[ ${#libraries[@]} -gt 0 ] || libraries=("${all_libraries[@]}")
# The source package each recipe unpacks.
declare -A package_of
while read -r library package; do
  package_of[$library]=$package
done < <(declare -f "${all_libraries[@]/#/build_}" |
  awk '/^build_[a-z0-9_]+ \(\)/ { name = substr($1, 7) }
       match($0, /\(unpack [^)]+\)/) { print name, substr($0, RSTART + 8, RLENGTH - 9) }')
packages=()
for library in "${all_libraries[@]}"; do
  packages+=("${package_of[$library]}")
done
offer_sources "${packages[@]}"

for library in "${libraries[@]}"; do
  if [ -z "${package_of[$library]:-}" ]; then
    echo "No library $library here; the libraries are: ${all_libraries[*]}" >&2
    exit 2
  fi
  package=${package_of[$library]}
  source=$(unpack "$package")
  version=$(unpacked_version "$source")
  key=$(library_key "$library" "$version")
  stamp=$prefix/.built-$library-$key
  if [ -f "$stamp" ]; then
    continue
  fi
  # A folder left by a stopped build goes on where it was (OpenSSL and ICU are not configured
  # again), but only under the same key: a build under another recipe or source starts afresh.
  if [ -f "$source/.korvane-key" ] && [ "$(<"$source/.korvane-key")" != "$key" ]; then
    rm -rf "$source"
    source=$(unpack "$package")
    version=$(unpacked_version "$source")
    key=$(library_key "$library" "$version")
    stamp=$prefix/.built-$library-$key
  fi
  echo "$key" >"$source/.korvane-key"
  start=$(date +%s)
  "build_$library"
  echo "$library: $package $version, $(($(date +%s) - start)) s" >&2
  rm -f "$prefix/.built-$library-"*
  echo "$package $version" >"$stamp"
done
echo "$prefix"
