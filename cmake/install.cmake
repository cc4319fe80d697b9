# What `cmake --install` puts where, and the Debian package CPack makes of it.

install(TARGETS vgaspin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES assets/object.res assets/intro.res assets/exit.res
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vgaspin)

# The man page carries the version and the data folder of this build.
set(VERSION ${PROJECT_VERSION})
set(DATADIR ${CMAKE_INSTALL_FULL_DATADIR})
configure_file(man/vgaspin.1 ${CMAKE_CURRENT_BINARY_DIR}/man/vgaspin.1 @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/vgaspin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES data/vgaspin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/vgaspin.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vgaspin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The vgaspin developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DOS-era real-time 3D demonstration on a modelled VGA")
set(CPACK_PACKAGE_DESCRIPTION
    "vgaspin spins a triangle mesh as a flat-shaded solid in the VGA's unchained 320x400 \
256-colour mode, on a model of the VGA, its BIOS and the DOS console, with exactly the \
pixels and palettes of its rules at the VGA's own timing. It shows the screen in a desktop \
window, in a terminal or headless, and records runs. vgaspin-res makes its object and \
pictures from common 3D formats (OBJ, STL, PLY, glTF, ...) and PNG images.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # vgaspin_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The vgaspin developers <vgaspin@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# vgaspin-res title sets its text in DejaVu unless given another font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-core)
include(CPack)
