# The version resource of tarnwick.exe (Windows' file properties, and
# PowerShell's VersionInfo), compiled by the toolchain's windres from
# packaging/windows/tarnwick.rc.in with the project's version filled in.
# With the tests, scripts/check-exe reads it back from the built program.
enable_language(RC)
configure_file(packaging/windows/tarnwick.rc.in ${PROJECT_BINARY_DIR}/tarnwick.rc @ONLY)
target_sources(tarnwick PRIVATE ${PROJECT_BINARY_DIR}/tarnwick.rc)

if(TARNWICK_TESTS)
  add_test(NAME exe_resource
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-exe $<TARGET_FILE:tarnwick> ${PROJECT_VERSION})
endif()
