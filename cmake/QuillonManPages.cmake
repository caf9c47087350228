# Manual pages of the tools, made at build time by help2man from each tool's
# --help and --version and the sections of cmake/man/TOOL.h2m, and installed
# with the tools into share/man/man1, with the documentation they refer to
# (docs/ and the tools' READMEs) under share/doc/quillon in the source tree's
# layout, so the paths in --help hold there too.
#
# Only where the tools run on the build machine: not cross-compiled, not
# under a sanitizer or the fuzzer's instrumentation.
if(NOT QUILLON_TOOLS OR CMAKE_CROSSCOMPILING OR NOT QUILLON_SANITIZER STREQUAL "")
  return()
endif()
find_program(QUILLON_HELP2MAN help2man)
if(NOT QUILLON_HELP2MAN)
  message(FATAL_ERROR "help2man not found (scripts/install-deps installs it); it makes the tools' manual pages")
endif()

set(quillon_man_pages "")
foreach(tool quillon-replay quillon-tune)
  set(page ${CMAKE_BINARY_DIR}/man/${tool}.1)
  set(sections ${PROJECT_SOURCE_DIR}/cmake/man/${tool}.h2m)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${QUILLON_HELP2MAN} --no-info --no-discard-stderr --include ${sections}
            --output ${page} $<TARGET_FILE:${tool}>
    DEPENDS ${tool} ${sections}
    COMMENT "Manual page ${tool}.1"
    VERBATIM)
  list(APPEND quillon_man_pages ${page})
endforeach()
add_custom_target(quillon_man_pages ALL DEPENDS ${quillon_man_pages})
install(FILES ${quillon_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT tools)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tools)
install(FILES ${PROJECT_SOURCE_DIR}/tools/replay/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/tools/replay COMPONENT tools)
install(FILES ${PROJECT_SOURCE_DIR}/tools/tune/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/tools/tune COMPONENT tools)
