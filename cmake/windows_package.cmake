# The Windows download: kolla-VERSION-win64.zip with kolla.exe, the README,
# the licence and the example pair, made by `cpack -G ZIP` (make windows-zip).
install(TARGETS kolla RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/examples/alt.txt ${PROJECT_SOURCE_DIR}/examples/neu.txt DESTINATION examples)

set(CPACK_PACKAGE_NAME kolla)
set(CPACK_PACKAGE_VENDOR "Jana Beispiel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME kolla-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
