# The Windows cross build: what the Linux build finds installed comes from here instead.
#
#   Header-only libraries (tl::expected, RapidJSON; {fmt} in its header-only form) are copied from the build
#   machine's Debian packages, which hold nothing specific to one system.
#   GoogleTest is built for Windows from Debian's googletest sources.
#   Only the packages in KORVANE_WINDOWS_PACKAGES are built: those whose libraries exist for
#   Windows here. Each test program is one CTest test, run under Wine; a case that opens a real
#   window is a test of its own (korvane_tests).

# Windows 10 and later: the API the platform layer uses.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
# M_PI and its kin, which glibc offers by default and the mingw headers only on request.
add_compile_definitions(_USE_MATH_DEFINES)

set(windows_packages support geometry box-layout platform corrin pictorel zindle)

# Every library is linked in: an import library would make the programs need a DLL beside them.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# FreeType is a static library here, so what it uses comes along with it.
if(KORVANE_WINDOWS_PREFIX AND EXISTS ${KORVANE_WINDOWS_PREFIX}/include/freetype2/ft2build.h)
  find_package(ZLIB REQUIRED)
  find_package(Freetype REQUIRED)
  set_property(TARGET Freetype::Freetype APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
  list(APPEND windows_packages nimbra nimbragl grambly)
endif()
# pkg-config reads the Windows libraries' own files, never the build machine's, and their
# static flags, as every library here is linked in.
set(ENV{PKG_CONFIG_LIBDIR} "${KORVANE_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${KORVANE_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

# ICU, static, whose Windows names start with "s"; its headers must not expect a DLL.
if(KORVANE_WINDOWS_PREFIX AND EXISTS ${KORVANE_WINDOWS_PREFIX}/include/unicode/uversion.h)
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
  list(APPEND windows_packages url dom-types css-engine stylemap)
  # The release core: libzip, libcurl and libcrypto are built alongside.
  if(EXISTS ${KORVANE_WINDOWS_PREFIX}/lib/libzip.a AND EXISTS ${KORVANE_WINDOWS_PREFIX}/lib/libcurl.a
     AND EXISTS ${KORVANE_WINDOWS_PREFIX}/lib/libcrypto.a)
    set(OPENSSL_USE_STATIC_LIBS ON)
    set(CURL_USE_STATIC_LIBS ON)
    list(APPEND windows_packages korvane-launcher-core)
  endif()
  # Text: HarfBuzz and ICU here, the system's fonts through DirectWrite.
  if(EXISTS ${KORVANE_WINDOWS_PREFIX}/lib/pkgconfig/harfbuzz.pc)
    list(APPEND windows_packages rich-text)
  endif()
endif()
# The image and web font decoders, and SVG documents on top of them.
set(decoder_files lib/pkgconfig/libpng.pc lib/pkgconfig/libjpeg.pc lib/pkgconfig/libwebp.pc
    lib/pkgconfig/libwoff2dec.pc lib/libgif.a lib/pkgconfig/harfbuzz.pc)
set(have_decoders ON)
foreach(file IN LISTS decoder_files)
  if(NOT KORVANE_WINDOWS_PREFIX OR NOT EXISTS ${KORVANE_WINDOWS_PREFIX}/${file})
    set(have_decoders OFF)
  endif()
endforeach()
if(have_decoders AND css-engine IN_LIST windows_packages)
  list(APPEND windows_packages decoders)
  if(EXISTS ${KORVANE_WINDOWS_PREFIX}/lib/pkgconfig/pugixml.pc)
    list(APPEND windows_packages svg-tree)
  endif()
endif()
# The document engine with its painters, the file-input bridge between it and the framework, and
# its network provider, which fetches with the release core; then its view in a window.
if(svg-tree IN_LIST windows_packages AND rich-text IN_LIST windows_packages)
  list(APPEND windows_packages vantor-dom corrin-native-dom pictorel_svg vantor-paint)
  if(korvane-launcher-core IN_LIST windows_packages)
    list(APPEND windows_packages vantor-net)
  endif()
  if(nimbragl IN_LIST windows_packages)
    list(APPEND windows_packages pictorel_nimbragl vantor-shell-zindle)
  endif()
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
