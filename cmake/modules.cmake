# The program's modules: parts with libraries of their own (SDL2, giflib and FFmpeg, libsixel),
# built apart and loaded by the program only when a run uses them. A module takes the program's
# own functions from the program, which exports them (see the top CMakeLists.txt).

# The way from the installed program to its modules, and the version both must share.
file(RELATIVE_PATH VGASPIN_MODULE_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${VGASPIN_MODULE_DIR})

# vgaspin_module(TARGET FILE SOURCES...): FILE.so next to the program in the build tree, in
# lib/vgaspin when installed, built whenever the program is.
function(vgaspin_module target file)
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${file} PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  # The program's records as the program has them.
  target_compile_definitions(${target} PRIVATE VGASPIN_VERSION="${PROJECT_VERSION}"
    $<TARGET_PROPERTY:vgaspin_core,INTERFACE_COMPILE_DEFINITIONS>)
  install(TARGETS ${target} LIBRARY DESTINATION ${VGASPIN_MODULE_DIR})
  set_property(GLOBAL APPEND PROPERTY VGASPIN_MODULES ${target})
endfunction()
