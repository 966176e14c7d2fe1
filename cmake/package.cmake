# What `make install` and the packages hold besides the program, and the
# packages themselves: a Debian package on Linux, a zip on Windows. The
# archive generator is a tool of the tests and benchmarks, not of
# restoring, and stays out.
#
# Linux: the README, the documents it links (in its doc/) and the
# copyright file (machine-readable, the project's license) in
# share/doc/tarnwick; the Debian package also holds
# its changelog there and its lintian overrides, each with its reason
# (component "debian", left out of `make install`).
# Windows: the programs with README.md and its documents, LICENSE and
# THIRD-PARTY-NOTICES.txt,
# the licenses of the runtime libraries that the toolchain links into the
# program statically, as its Debian packages ship them.
include(${CMAKE_CURRENT_LIST_DIR}/gzip.cmake)

set(TARNWICK_MAINTAINER "tarnwick developers <tarnwick@tarnwick.invalid>" CACHE STRING
    "Maintainer of the Debian package, \"name <address>\"")
# The Debian revision: the package's version is the project's, then this.
set(TARNWICK_DEBIAN_REVISION 1)
set(TARNWICK_DEBIAN_VERSION ${PROJECT_VERSION}-${TARNWICK_DEBIAN_REVISION})

# The README, and beside it the documents it links, where its links lead
# (doc/); tests/readme_test.cc holds this list and the README's links
# together.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES doc/containment.md doc/development.md doc/performance.md
              doc/tarnwick-check.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)
if(WIN32)
  # What each statically linked library's package says of its licenses:
  # libstdc++ and libgcc (GCC, the GPL 3 with the GCC Runtime Library
  # Exception, whose GPL text Debian keeps in common-licenses), winpthreads
  # and the C runtime's start-up code (mingw-w64).
  set(notices ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
  file(WRITE ${notices}
    "tarnwick.exe holds, linked in statically, the GNU C++ library (libstdc++)\n"
    "and GCC's runtime library (libgcc) of GCC ${CMAKE_CXX_COMPILER_VERSION}, and the\n"
    "threading library (winpthreads) and start-up code of mingw-w64. Their\n"
    "copyright and license notices follow, as the Debian packages of the\n"
    "toolchain ship them.\n")
  foreach(source
      "g++-mingw-w64-x86-64-posix: libstdc++ and libgcc=/usr/share/doc/g++-mingw-w64-x86-64-posix/copyright"
      "GNU General Public License, version 3 (referred to above)=/usr/share/common-licenses/GPL-3"
      "mingw-w64-x86-64-dev: winpthreads and the C runtime=/usr/share/doc/mingw-w64-x86-64-dev/copyright")
    string(REGEX MATCH "^([^=]*)=(.*)$" _ "${source}")
    set(title ${CMAKE_MATCH_1})
    set(path ${CMAKE_MATCH_2})
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "THIRD-PARTY-NOTICES.txt needs ${path}: install the Debian "
        "packages of the MinGW-w64 toolchain (make package does)")
    endif()
    file(READ ${path} text)
    file(APPEND ${notices} "\n\n==== ${title} (${path})\n\n${text}")
  endforeach()
  install(FILES LICENSE ${notices} DESTINATION .)
else()
  install(FILES packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  configure_file(packaging/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog.Debian @ONLY)
  tarnwick_gzip(debian_changelog ${PROJECT_BINARY_DIR}/debian/changelog.Debian)
  install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES packaging/debian/lintian-overrides RENAME ${PROJECT_NAME}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          COMPONENT debian EXCLUDE_FROM_ALL)
  # A stripped program (the packages) also loses its .comment section (the
  # compilers' names), as Debian's own packaging tools strip it.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:tarnwick>\"
        COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:tarnwick-check>\"
        COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:tarnwick-pack>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "${TARNWICK_AUTHORS}")
set(CPACK_PACKAGE_CONTACT "${TARNWICK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${TARNWICK_DEBIAN_REVISION})
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_PACKAGE_DESCRIPTION
"tarnwick unpacks an xbstream archive (a stream of chunks, each carrying a
piece of one file together with its offset and a CRC-32) into a directory
tree, from a file or a pipe. Every piece lands at its offset and is checked
against its checksum, a damaged archive is reported clearly, nothing is
written outside the target directory, and a progress line shows how far
the work has got. tarnwick-check tests an archive without restoring it,
lists it, and compares a restored tree with it. tarnwick-pack makes an
archive of a directory tree.")
  # The libraries the program links, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Everything that `make install` installs, and the Debian changelog.
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/"
      "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
endif()
include(CPack)
