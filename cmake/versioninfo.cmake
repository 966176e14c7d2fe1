# The version resources of tarnwick.exe, tarnwick-check.exe and
# tarnwick-pack.exe (Windows' file properties, and PowerShell's
# VersionInfo), compiled by the toolchain's windres from
# packaging/windows/tarnwick.rc.in with the program, its description and
# the project's version filled in. With the
# tests, scripts/check-exe reads them back from the built programs.
enable_language(RC)
foreach(entry "tarnwick=${PROJECT_DESCRIPTION}"
              "tarnwick-check=tests xbstream archives and compares restored trees with them"
              "tarnwick-pack=makes xbstream archives of directory trees")
  string(REGEX MATCH "^([^=]*)=(.*)$" _ "${entry}")
  set(RC_PROGRAM ${CMAKE_MATCH_1})
  set(RC_DESCRIPTION ${CMAKE_MATCH_2})
  configure_file(packaging/windows/tarnwick.rc.in ${PROJECT_BINARY_DIR}/${RC_PROGRAM}.rc @ONLY)
  target_sources(${RC_PROGRAM} PRIVATE ${PROJECT_BINARY_DIR}/${RC_PROGRAM}.rc)
  if(TARNWICK_TESTS)
    add_test(NAME exe_resource_${RC_PROGRAM}
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-exe $<TARGET_FILE:${RC_PROGRAM}> ${PROJECT_VERSION})
  endif()
endforeach()
