# Installation of the manual page and the Debian package.
#
# The program itself is installed by src/CMakeLists.txt (bin/kolla). This file
# adds the manual page and configures CPack, so that
#
#   cmake --install build --prefix /usr/local
#   cpack --config build/CPackConfig.cmake -G DEB
#
# give an installed tool and a .deb that follows Debian's conventions.

include(GNUInstallDirs)

# Manual page. Its version comes from the project's, like the program's.
# Debian installs manual pages compressed with `gzip -9n` (no name, no time
# stamp, so the package is reproducible); man(1) reads the .gz directly.
# Without gzip the page is installed as it is.
set(kolla_manual_page ${PROJECT_BINARY_DIR}/man/kolla.1)
configure_file(${PROJECT_SOURCE_DIR}/man/kolla.1 ${kolla_manual_page} @ONLY)
find_program(KOLLA_GZIP gzip)
if(KOLLA_GZIP)
  set(kolla_installed_manual_page ${kolla_manual_page}.gz)
  set(kolla_changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${kolla_changelog} COPYONLY)
  add_custom_command(
    OUTPUT ${kolla_installed_manual_page} ${kolla_changelog}.gz
    COMMAND ${KOLLA_GZIP} -9 -n -k -f ${kolla_manual_page}
    COMMAND ${KOLLA_GZIP} -9 -n -k -f ${kolla_changelog}
    DEPENDS ${kolla_manual_page} ${kolla_changelog}
    COMMENT "Compressing the manual page and the changelog"
    VERBATIM)
  add_custom_target(kolla_documentation ALL DEPENDS ${kolla_installed_manual_page} ${kolla_changelog}.gz)
  install(FILES ${kolla_changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  set(kolla_installed_manual_page ${kolla_manual_page})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${kolla_installed_manual_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Machine-readable, as Debian's copyright format 1.0 has it.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README with the picture it shows, at the same place relative to it,
# and the licence for `make install`; a Debian package has the copyright
# file for the licence and leaves them out.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT user_documentation EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/docs/example-screen.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
  COMPONENT user_documentation EXCLUDE_FROM_ALL)

# The changelog's newest entry is this version: it records the project's
# version, never sets it.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog kolla_changelog_head LIMIT_COUNT 1)
if(NOT kolla_changelog_head MATCHES "^kolla \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${kolla_changelog_head}', "
    "not with an entry for version ${PROJECT_VERSION}")
endif()

# A stripped program keeps the compilers' notes in .comment; Debian's
# packages leave them out, as its own stripping does.
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kolla\" COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endif()

# Package metadata.
set(CPACK_PACKAGE_NAME kolla)
set(CPACK_PACKAGE_VENDOR "the kolla authors")
set(CPACK_PACKAGE_CONTACT "the kolla authors <kolla@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compare two text files line by line, DOS style")
# CPack puts the summary in front as the first line of the Debian description,
# indents the other lines by one blank and turns the empty line into the " ."
# that separates paragraphs.
set(CPACK_PACKAGE_DESCRIPTION
"kolla compares two text files by position, line 1 with line 1, line 2 with
line 2, for as many lines as the first file has. Every pair of lines that
differ is shown on the terminal with its line number and the upper-cased file
name, and the same pairs are written into the report file AUSGABE.TXT in the
current directory.

It keeps the conventions of a DOS text tool: lines end at CR or CR LF, a lone
LF is part of the line, the byte 1Ah ends the data, texts are code page 437
bytes shown with their glyphs, and the report file has CR LF line ends. The
exit status tells which error ended a run.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)

# Debian specifics.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies are the shared libraries the binary really links, as
# dpkg-shlibdeps (package dpkg-dev) finds them. Where it is missing, the
# list below is what a g++ 12 build on Debian 12 needs.
find_program(KOLLA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(CMAKE_CROSSCOMPILING)
  # The libraries under /usr/TRIPLET belong to the host's cross packages
  # (libc6-armhf-cross and the like), which no machine of the target has:
  # the dependencies are read from the symbols files of the target's own
  # libc6, libstdc++6 and libgcc-s1, fetched by cpack into the build tree
  # (cmake/cross_package_dependencies.cmake).
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${kolla_cross_debian_architecture})
  set(KOLLA_TARGET_PACKAGES ${PROJECT_BINARY_DIR}/target-packages CACHE PATH
    "Where the target architecture's libc6, libstdc++6 and libgcc-s1 are unpacked")
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/CPackCrossDependencies.cmake CONTENT "\
set(kolla_debian_architecture ${kolla_cross_debian_architecture})
set(kolla_target_packages \"${KOLLA_TARGET_PACKAGES}\")
set(kolla_fetch_target_packages \"${PROJECT_SOURCE_DIR}/tools/target_packages.sh\")
set(kolla_program \"$<TARGET_FILE:kolla>\")
set(kolla_dpkg_shlibdeps \"${KOLLA_DPKG_SHLIBDEPS}\")
include(\"${CMAKE_CURRENT_LIST_DIR}/cross_package_dependencies.cmake\")
")
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackCrossDependencies.cmake)
elseif(KOLLA_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
endif()

# `make package_source`: the tree without build directories and VCS data.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/AUSGABE\\\\.TXT$")

include(CPack)
