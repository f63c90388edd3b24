# The Windows download: kolla-VERSION-win64.zip, made by `cpack -G ZIP`
# (make windows-zip), holds one folder kolla-VERSION-win64 with kolla.exe,
# README.txt for its users, LICENSE.txt and the example pair. The texts get
# CR LF line ends, as Windows editors and `type` expect; the examples are
# DOS files already and go in unchanged.
set(kolla_windows_texts ${PROJECT_BINARY_DIR}/windows-texts)
configure_file(${PROJECT_SOURCE_DIR}/packaging/README.txt ${kolla_windows_texts}/README.txt @ONLY NEWLINE_STYLE CRLF)
# The licence holds no @NAME@ to replace.
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${kolla_windows_texts}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

# cpack installs what is built; make windows-zip builds kolla.exe alone
# first, not the test programs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(TARGETS kolla RUNTIME DESTINATION .)
install(FILES ${kolla_windows_texts}/README.txt ${kolla_windows_texts}/LICENSE.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/alt.txt ${PROJECT_SOURCE_DIR}/examples/neu.txt DESTINATION examples)

set(CPACK_PACKAGE_NAME kolla)
set(CPACK_PACKAGE_VENDOR "the kolla authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME kolla-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
