# What `cmake --install` puts where, and the Debian package CPack makes of it.

install(TARGETS vgaspin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES assets/object.res assets/intro.res assets/exit.res
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vgaspin)

# The man page carries the version and the data folder of this build.
set(VERSION ${PROJECT_VERSION})
set(DATADIR ${CMAKE_INSTALL_FULL_DATADIR})
configure_file(man/vgaspin.1 ${CMAKE_CURRENT_BINARY_DIR}/man/vgaspin.1 @ONLY)

# Manual pages and the package's changelog are installed compressed, as Debian and man expect
# (gzip -n: the same bytes from every build).
set(VGASPIN_COMPRESSED)
function(vgaspin_compressed file)
  add_custom_command(OUTPUT ${file}.gz COMMAND gzip -9nf -k ${file} DEPENDS ${file} VERBATIM)
  set(VGASPIN_COMPRESSED ${VGASPIN_COMPRESSED} ${file}.gz PARENT_SCOPE)
endfunction()
vgaspin_compressed(${CMAKE_CURRENT_BINARY_DIR}/man/vgaspin.1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/vgaspin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET vgaspin-res)  # its page is configured beside the tool
  vgaspin_compressed(${CMAKE_CURRENT_BINARY_DIR}/man/vgaspin-res.1)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/vgaspin-res.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# What a Debian package carries besides, in the machine-readable forms Debian reads: the
# copyright with the licence's text, and the package's changelog. Only for a build for /usr.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  file(READ LICENSE license)
  string(REGEX REPLACE "^.*(Permission is hereby granted)" "\\1" license "${license}")
  string(STRIP "${license}" license)
  string(REGEX REPLACE "\n\n" "\n.\n" license "${license}")
  string(REPLACE "\n" "\n " license "${license}")
  set(VGASPIN_LICENSE_TEXT " ${license}")
  configure_file(cmake/package/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/package/copyright @ONLY)
  configure_file(cmake/package/changelog ${CMAKE_CURRENT_BINARY_DIR}/package/changelog.Debian COPYONLY)
  vgaspin_compressed(${CMAKE_CURRENT_BINARY_DIR}/package/changelog.Debian)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/package/copyright ${CMAKE_CURRENT_BINARY_DIR}/package/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Tags lintian cannot apply to a package built from a clone, each with its reason.
  install(FILES cmake/package/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vgaspin)
endif()
add_custom_target(vgaspin_compressed ALL DEPENDS ${VGASPIN_COMPRESSED})

install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The guides the README links to, beside it so that its links hold where it is installed.
install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES data/vgaspin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/vgaspin.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vgaspin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The vgaspin developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DOS-era real-time 3D demonstration on a modelled VGA")
if(VGASPIN_WINDOW AND VGASPIN_RECORDING)
  set(VGASPIN_SHOWN_IN "the screen in a desktop window, in a terminal or headless, and records runs.")
else()  # a build without the window and the recorder (the ARM package)
  set(VGASPIN_SHOWN_IN "the screen in a terminal or headless.")
endif()
# The paragraph under the summary, in lines Debian's tools show as they are.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "vgaspin spins a triangle mesh as a flat-shaded solid in the VGA's unchained"
  "320x400 256-colour mode, on a model of the VGA, its BIOS and the DOS console,"
  "with the pixels, palettes and timing of the original DOS program. It shows"
  "${VGASPIN_SHOWN_IN}"
  "vgaspin-res makes its object and pictures from common 3D formats (OBJ, STL,"
  "PLY, glTF, ...) and PNG images.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # vgaspin_<version>-<release>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)  # the first package of this version
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The vgaspin developers <vgaspin@users.noreply.example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# vgaspin-res title sets its text in DejaVu unless given another font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-core)
set(CPACK_STRIP_FILES ON)  # the programs and modules without their symbols and debugging sections
# A cross build is packaged for the processor it was built for, not the one building it.
if(CMAKE_CROSSCOMPILING)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  else()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
  endif()
endif()
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package/finish_deb.cmake)
include(CPack)
