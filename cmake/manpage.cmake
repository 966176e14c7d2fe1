# The manual page: doc/tarnwick.1.in with the project's version filled in,
# compressed as Debian wants it and installed to share/man/man1. With the
# tests, tests/manpage_test.sh checks the page against the program.
include(${CMAKE_CURRENT_LIST_DIR}/gzip.cmake)
configure_file(doc/tarnwick.1.in ${PROJECT_BINARY_DIR}/doc/tarnwick.1 @ONLY)
tarnwick_gzip(manpage ${PROJECT_BINARY_DIR}/doc/tarnwick.1)
install(FILES ${PROJECT_BINARY_DIR}/doc/tarnwick.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(TARNWICK_TESTS)
  find_program(TARNWICK_GROFF groff REQUIRED)
  add_test(NAME manpage
    COMMAND ${PROJECT_SOURCE_DIR}/tests/manpage_test.sh ${TARNWICK_GROFF}
            ${PROJECT_BINARY_DIR}/doc/tarnwick.1 $<TARGET_FILE:tarnwick> ${PROJECT_VERSION})
endif()
