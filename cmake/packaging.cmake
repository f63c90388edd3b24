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

# Manual page. Debian installs manual pages compressed with `gzip -9n` (no
# name, no time stamp, so the package is reproducible); man(1) reads the .gz
# directly. Without gzip the page is installed as it is.
set(kolla_manual_page ${PROJECT_SOURCE_DIR}/man/kolla.1)
find_program(KOLLA_GZIP gzip)
if(KOLLA_GZIP)
  set(kolla_installed_manual_page ${PROJECT_BINARY_DIR}/man/kolla.1.gz)
  add_custom_command(
    OUTPUT ${kolla_installed_manual_page}
    COMMAND ${CMAKE_COMMAND} -E copy ${kolla_manual_page} ${PROJECT_BINARY_DIR}/man/kolla.1
    COMMAND ${KOLLA_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/man/kolla.1
    DEPENDS ${kolla_manual_page}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(kolla_manual_page ALL DEPENDS ${kolla_installed_manual_page})
else()
  set(kolla_installed_manual_page ${kolla_manual_page})
endif()
install(FILES ${kolla_installed_manual_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Package metadata.
set(CPACK_PACKAGE_NAME kolla)
set(CPACK_PACKAGE_VENDOR "Jana Beispiel")
set(CPACK_PACKAGE_CONTACT "Jana Beispiel <jana.beispiel@example.org>")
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
if(KOLLA_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
endif()

# `make package_source`: the tree without build directories and VCS data.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/AUSGABE\\\\.TXT$")

include(CPack)
