# Read by cpack for the package of a cross build (CPACK_PROJECT_CONFIG_FILE):
# sets its dependencies to what dpkg-shlibdeps reads from the symbols files
# of the target's libc6, libstdc++6 and libgcc-s1. Each is unpacked into a
# folder of its own, which -S names as the place of a package being built,
# so that the package's name and symbols come from its DEBIAN/ folder;
# DEB_HOST_ARCH makes dpkg-shlibdeps look in the target's multiarch folders.
# kolla_debian_architecture, kolla_target_packages,
# kolla_fetch_target_packages, kolla_program and kolla_dpkg_shlibdeps come
# from the file of the build tree that includes this one.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
if(NOT kolla_dpkg_shlibdeps)
  message(FATAL_ERROR "dpkg-shlibdeps (Debian: dpkg-dev) is needed for the package of a cross build")
endif()
set(kolla_libraries libc6 libstdc++6 libgcc-s1)
execute_process(COMMAND bash ${kolla_fetch_target_packages} ${kolla_debian_architecture} ${kolla_target_packages}
  ${kolla_libraries} RESULT_VARIABLE kolla_fetched)
if(NOT kolla_fetched EQUAL 0)
  message(FATAL_ERROR "the ${kolla_debian_architecture} packages ${kolla_libraries} cannot be fetched; "
    "the package's dependencies come from them")
endif()
set(kolla_shlibdeps_options -O)
foreach(library IN LISTS kolla_libraries)
  list(APPEND kolla_shlibdeps_options -S${kolla_target_packages}/${library})
endforeach()
# dpkg-shlibdeps reads debian/control of its working folder.
set(kolla_shlibdeps_folder ${kolla_target_packages}/shlibdeps)
file(MAKE_DIRECTORY ${kolla_shlibdeps_folder}/debian)
file(WRITE ${kolla_shlibdeps_folder}/debian/control "Source: kolla\n\nPackage: kolla\nArchitecture: any\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${kolla_debian_architecture}
  ${kolla_dpkg_shlibdeps} ${kolla_shlibdeps_options} ${kolla_program}
  WORKING_DIRECTORY ${kolla_shlibdeps_folder}
  OUTPUT_VARIABLE kolla_substitution ERROR_VARIABLE kolla_shlibdeps_errors RESULT_VARIABLE kolla_shlibdeps_status)
if(NOT kolla_shlibdeps_status EQUAL 0 OR NOT kolla_substitution MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps found no dependencies of ${kolla_program}: ${kolla_shlibdeps_errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
