# The Windows cross build: what the Linux build finds installed comes from here instead.
#
#   Header-only libraries (tl::expected, RapidJSON; {fmt} in its header-only form) are copied from the build
#   machine's Debian packages, which hold nothing specific to one system.
#   GoogleTest is built for Windows from Debian's googletest sources.
#   Only the packages in KORVANE_WINDOWS_PACKAGES are built: without KORVANE_WINDOWS_PREFIX (the
#   libraries scripts/build-windows-libraries.sh builds) those that need no third-party library,
#   with it all of them. Each test program is one CTest test, run under Wine; a case that opens a real
#   window is a test of its own (korvane_tests).

# Windows 10 and later: the API the platform layer uses.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
# M_PI and its kin, which glibc offers by default and the mingw headers only on request.
add_compile_definitions(_USE_MATH_DEFINES)

set(windows_packages support geometry box-layout platform corrin pictorel zindle)

# Every library is linked in: an import library would make the programs need a DLL beside them.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# pkg-config reads the Windows libraries' own files, never the build machine's, and their
# static flags, as every library here is linked in.
set(ENV{PKG_CONFIG_LIBDIR} "${KORVANE_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${KORVANE_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

# With the libraries' prefix every package is built, so a library missing from it stops the
# configure instead of leaving out the packages (and their tests) that need it.
if(KORVANE_WINDOWS_PREFIX)
  set(library_files
      freetype:include/freetype2/ft2build.h freetype:lib/libfreetype.a
      icu:include/unicode/uversion.h icu:lib/libsicuuc.a icu:lib/libsicudt.a
      libzip:lib/libzip.a libzip:lib/pkgconfig/libzip.pc curl:lib/libcurl.a
      openssl:lib/libcrypto.a openssl:lib/libssl.a harfbuzz:lib/pkgconfig/harfbuzz.pc
      libpng:lib/pkgconfig/libpng.pc libjpeg_turbo:lib/pkgconfig/libjpeg.pc giflib:lib/libgif.a
      libwebp:lib/pkgconfig/libwebp.pc libwebp:lib/pkgconfig/libwebpdemux.pc
      libwebp:lib/pkgconfig/libwebpmux.pc brotli:lib/pkgconfig/libbrotlidec.pc
      woff2:lib/pkgconfig/libwoff2dec.pc pugixml:lib/pkgconfig/pugixml.pc)
  set(missing_files)
  foreach(library_and_file IN LISTS library_files)
    string(REPLACE ":" ";" pair ${library_and_file})
    list(GET pair 0 library)
    list(GET pair 1 file)
    if(NOT EXISTS ${KORVANE_WINDOWS_PREFIX}/${file})
      list(APPEND missing_files "${file} (${library})")
    endif()
  endforeach()
  if(missing_files)
    list(JOIN missing_files ", " missing_text)
    message(FATAL_ERROR "The Windows libraries in ${KORVANE_WINDOWS_PREFIX} lack ${missing_text}: "
                        "scripts/build-windows-libraries.sh builds them and prints the prefix to use")
  endif()

  # FreeType is a static library here, so what it uses comes along with it.
  find_package(ZLIB REQUIRED)
  find_package(Freetype REQUIRED)
  set_property(TARGET Freetype::Freetype APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)

  # ICU, static, whose Windows names start with "s"; its headers must not expect a DLL.
  add_compile_definitions(U_STATIC_IMPLEMENTATION)
  set(ICU_ROOT ${KORVANE_WINDOWS_PREFIX})
  foreach(component_and_name uc:uc data:dt)
    string(REPLACE ":" ";" pair ${component_and_name})
    list(GET pair 0 component)
    list(GET pair 1 name)
    string(TOUPPER ${component} upper)
    find_library(ICU_${upper}_LIBRARY_RELEASE NAMES sicu${name} PATHS ${KORVANE_WINDOWS_PREFIX}/lib
                 NO_DEFAULT_PATH)
  endforeach()

  # The release core's libcurl and libcrypto, linked in as well.
  set(OPENSSL_USE_STATIC_LIBS ON)
  set(CURL_USE_STATIC_LIBS ON)

  list(APPEND windows_packages
       # FreeType's
       nimbra nimbragl grambly
       # ICU's
       url dom-types css-engine stylemap
       korvane-launcher-core
       # Text: HarfBuzz and ICU here, the system's fonts through DirectWrite.
       rich-text
       # The image and web font decoders, and SVG documents on top of them.
       decoders svg-tree
       # The document engine with its painters, the file-input bridge between it and the
       # framework, and its network provider, which fetches with the release core; then its view
       # in a window.
       vantor-dom corrin-native-dom pictorel_svg vantor-paint vantor-net pictorel_nimbragl
       vantor-shell-zindle)
endif()
set(KORVANE_WINDOWS_PACKAGES ${windows_packages} CACHE STRING "Packages of the Windows build" FORCE)

set(header_only ${CMAKE_BINARY_DIR}/header-only)
foreach(folder /usr/include/tl /usr/include/fmt /usr/include/rapidjson)
  if(NOT EXISTS ${folder})
    message(FATAL_ERROR "Missing ${folder}: run scripts/setup.sh")
  endif()
  file(COPY ${folder} DESTINATION ${header_only})
endforeach()
include_directories(SYSTEM ${header_only})

# find_package(fmt) in the packages finds this one.
set(fmt_config_dir ${CMAKE_BINARY_DIR}/windows-packages/fmt)
file(WRITE ${fmt_config_dir}/fmt-config.cmake [=[
if(NOT TARGET fmt::fmt)
  add_library(fmt::fmt INTERFACE IMPORTED GLOBAL)
  set_target_properties(fmt::fmt PROPERTIES INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
endif()
]=])
set(fmt_DIR ${fmt_config_dir} CACHE PATH "Header-only fmt" FORCE)

set(googletest_source /usr/src/googletest)
if(NOT EXISTS ${googletest_source}/CMakeLists.txt)
  message(FATAL_ERROR "Missing ${googletest_source}: run scripts/setup.sh (googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${googletest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(library gtest gmock gtest_main)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
