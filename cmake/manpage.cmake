# The manual pages: doc/<program>.1.in with the project's version filled
# in, compressed as Debian wants them and installed to share/man/man1. With
# the tests, tests/manpage_test.sh checks each page against its program.
include(${CMAKE_CURRENT_LIST_DIR}/gzip.cmake)
if(TARNWICK_TESTS)
  find_program(TARNWICK_GROFF groff REQUIRED)
endif()
foreach(program tarnwick tarnwick-check tarnwick-pack)
  configure_file(doc/${program}.1.in ${PROJECT_BINARY_DIR}/doc/${program}.1 @ONLY)
  tarnwick_gzip(manpage_${program} ${PROJECT_BINARY_DIR}/doc/${program}.1)
  install(FILES ${PROJECT_BINARY_DIR}/doc/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(TARNWICK_TESTS)
    add_test(NAME manpage_${program}
      COMMAND ${PROJECT_SOURCE_DIR}/tests/manpage_test.sh ${TARNWICK_GROFF}
              ${PROJECT_BINARY_DIR}/doc/${program}.1 $<TARGET_FILE:${program}> ${PROJECT_VERSION})
  endif()
endforeach()
