# Hardening of the Linux release builds: the compiler and linker flags that
# Debian gives every package, taken from dpkg-buildflags with
# hardening=+all (stack protector strong, _FORTIFY_SOURCE, full RELRO with
# BIND_NOW, PIE), applied to every target below this directory. Two that
# dpkg-buildflags gives only from dpkg 1.22 on are added when it does not
# give them: stack clash protection and control-flow protection (CET).
# -g and -O2 are left out: the build type chooses debug information and
# optimisation.
find_program(TARNWICK_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT TARNWICK_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "TARNWICK_HARDEN=ON takes its flags from dpkg-buildflags: "
    "install the Debian package dpkg-dev, or configure with -DTARNWICK_HARDEN=OFF")
endif()

# tarnwick_buildflags(<variable> <dpkg-buildflags variable>): its flags as a list.
function(tarnwick_buildflags out name)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            "DEB_${name}_MAINT_STRIP=-g -O2"
            ${TARNWICK_DPKG_BUILDFLAGS} --get ${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

tarnwick_buildflags(hardening_cppflags CPPFLAGS)
tarnwick_buildflags(hardening_cxxflags CXXFLAGS)
tarnwick_buildflags(hardening_ldflags LDFLAGS)
foreach(flag -fstack-clash-protection -fcf-protection)
  if(NOT flag IN_LIST hardening_cxxflags)
    list(APPEND hardening_cxxflags ${flag})
  endif()
endforeach()

# PIE: dpkg-buildflags gives nothing for it where the compiler makes
# position-independent executables by default, as Debian's does; asked
# for explicitly all the same. Every object here ends up in an executable.
list(APPEND hardening_cxxflags -fPIE)
list(APPEND hardening_ldflags -pie)

add_compile_options(${hardening_cppflags} ${hardening_cxxflags})
add_link_options(${hardening_ldflags})
list(JOIN hardening_cppflags " " shown_cppflags)
list(JOIN hardening_cxxflags " " shown_cxxflags)
list(JOIN hardening_ldflags " " shown_ldflags)
message(STATUS "tarnwick: hardened (TARNWICK_HARDEN=ON): compiler ${shown_cppflags} "
  "${shown_cxxflags}; linker ${shown_ldflags}")
