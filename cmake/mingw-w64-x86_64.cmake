# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix threads).
# The dependencies (Qt, SQLite, libzip, freexl, libxlsxwriter, GoogleTest) come from the prefix
# that scripts/build-windows.sh builds: QHFB_WIN_PREFIX in the environment, or its default.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_qhfb_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_qhfb_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_qhfb_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_qhfb_triple}-windres)
set(CMAKE_AR ${_qhfb_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_qhfb_triple}-gcc-ranlib-posix CACHE FILEPATH "")

if(DEFINED ENV{QHFB_WIN_PREFIX})
  set(QHFB_WIN_PREFIX "$ENV{QHFB_WIN_PREFIX}")
else()
  set(QHFB_WIN_PREFIX "$ENV{HOME}/.cache/qinghe-fenban/win64/prefix")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${_qhfb_triple} ${QHFB_WIN_PREFIX})
set(CMAKE_PREFIX_PATH ${QHFB_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the target's libraries only.
set(ENV{PKG_CONFIG_LIBDIR} "${QHFB_WIN_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Qt's build tools (moc, rcc, uic) run on this machine: Debian's Qt of the same version.
if(NOT DEFINED QT_HOST_PATH)
  set(QT_HOST_PATH /usr CACHE PATH "Qt for the build machine")
endif()
if(NOT DEFINED QT_HOST_PATH_CMAKE_DIR)
  # Debian keeps Qt's CMake files under the multiarch folder, which a cross build does not search.
  file(GLOB _qhfb_host_info "${QT_HOST_PATH}/lib/*/cmake/Qt6HostInfo")
  if(_qhfb_host_info)
    list(GET _qhfb_host_info 0 _qhfb_host_info)
    get_filename_component(_qhfb_host_cmake "${_qhfb_host_info}" DIRECTORY)
    set(QT_HOST_PATH_CMAKE_DIR "${_qhfb_host_cmake}" CACHE PATH "Qt's CMake files for the build machine")
  endif()
endif()
