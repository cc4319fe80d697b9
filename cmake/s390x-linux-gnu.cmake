# Cross build for 64-bit IBM Z (s390x), a big-endian processor, with Debian's cross compiler. Its
# libpng, zlib and libdeflate are the s390x packages unpacked into a folder of their own
# (VGASPIN_S390X_SYSROOT, by default build/s390x-sysroot: `make test-s390x` makes it) rather than
# installed beside the native ones, and linked statically, so that the program runs under
# qemu-user with only the cross compiler's own C library.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
if(DEFINED ENV{VGASPIN_S390X_SYSROOT})
  set(VGASPIN_S390X_SYSROOT $ENV{VGASPIN_S390X_SYSROOT})
else()
  get_filename_component(VGASPIN_S390X_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../build/s390x-sysroot ABSOLUTE)
endif()
# Headers and libraries from the unpacked packages only, programs from the host.
set(CMAKE_FIND_ROOT_PATH ${VGASPIN_S390X_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(PNG_LIBRARY ${VGASPIN_S390X_SYSROOT}/usr/lib/s390x-linux-gnu/libpng16.a CACHE FILEPATH "libpng, static")
set(ZLIB_LIBRARY ${VGASPIN_S390X_SYSROOT}/usr/lib/s390x-linux-gnu/libz.a CACHE FILEPATH "zlib, static")
# The library pkg-config names for libdeflate (pkg_check_modules' own cache entry), static too.
set(pkgcfg_lib_DEFLATE_deflate ${VGASPIN_S390X_SYSROOT}/usr/lib/s390x-linux-gnu/libdeflate.a
    CACHE FILEPATH "libdeflate, static")
set(ENV{PKG_CONFIG_LIBDIR} ${VGASPIN_S390X_SYSROOT}/usr/lib/s390x-linux-gnu/pkgconfig)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/s390x-linux-gnu)
