# What `cmake --install` (and `make install`, `make deb`) puts in place: the
# binary, its manual page and its bash completion. The last two are made at
# build time by rtcmscope_docs from the option table that -h prints. A cross
# build cannot run the generator, so it installs the binary alone.

include(GNUInstallDirs)

install(TARGETS rtcmscope RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(NOT CMAKE_CROSSCOMPILING)
  add_executable(rtcmscope_docs tools/rtcmscope_docs.cc)
  target_link_libraries(rtcmscope_docs PRIVATE rtcmscope_app)
  set(RTCMSCOPE_DOCS_DIR ${CMAKE_BINARY_DIR}/docs)
  set(RTCMSCOPE_MAN_PAGE ${RTCMSCOPE_DOCS_DIR}/rtcmscope.1)
  set(RTCMSCOPE_COMPLETION ${RTCMSCOPE_DOCS_DIR}/rtcmscope.bash)
  add_custom_command(
    OUTPUT ${RTCMSCOPE_MAN_PAGE} ${RTCMSCOPE_COMPLETION}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${RTCMSCOPE_DOCS_DIR}
    COMMAND rtcmscope_docs man ${RTCMSCOPE_MAN_PAGE}
    COMMAND rtcmscope_docs completion ${RTCMSCOPE_COMPLETION}
    DEPENDS rtcmscope_docs
    COMMENT "Manual page and bash completion from the option table"
    VERBATIM)
  add_custom_target(rtcmscope_doc_files ALL DEPENDS ${RTCMSCOPE_MAN_PAGE} ${RTCMSCOPE_COMPLETION})

  install(FILES ${RTCMSCOPE_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # Where bash-completion loads a command's completion from on first use.
  install(FILES ${RTCMSCOPE_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME rtcmscope)

  if(RTCMSCOPE_TESTS)
    find_program(BASH_PROGRAM bash)
    if(BASH_PROGRAM)
      add_test(NAME install.man_page_renders
               COMMAND ${BASH_PROGRAM} ${PROJECT_SOURCE_DIR}/tests/install/man_page_test.sh
                       ${RTCMSCOPE_MAN_PAGE} $<TARGET_FILE:rtcmscope>)
      add_test(NAME install.completion
               COMMAND ${BASH_PROGRAM} ${PROJECT_SOURCE_DIR}/tests/install/completion_test.sh
                       ${RTCMSCOPE_COMPLETION})
      add_test(NAME install.destdir
               COMMAND ${BASH_PROGRAM} ${PROJECT_SOURCE_DIR}/tests/install/install_test.sh
                       ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR})
    endif()
  endif()
endif()

# The Debian package: `cpack -G DEB` in a build tree (`make deb`).
set(CPACK_PACKAGE_NAME rtcmscope)
set(CPACK_PACKAGE_VERSION ${RTCMSCOPE_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check, decode and report RTCM 3 message streams")
set(CPACK_PACKAGE_CONTACT "rtcmscope developers <rtcmscope@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The shared libraries the binary links (libfmt, libstdc++, ...) become the dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
