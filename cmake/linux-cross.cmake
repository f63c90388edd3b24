# The common part of the toolchain files for Linux on another architecture
# with Debian's cross compilers (package g++-TRIPLET), whose C and C++
# libraries lie under /usr/TRIPLET. The file that includes this one sets
# kolla_cross_triplet, kolla_cross_qemu, kolla_cross_loader (the name of
# the target's dynamic loader), kolla_cross_debian_architecture (the
# Debian architecture its package is for) and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${kolla_cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${kolla_cross_triplet}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${kolla_cross_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under qemu-user, started by the target's loader from the
# cross compiler's root, which takes its libraries from there too. qemu's
# own -L would instead show that root in place of / to the program, and the
# loader would still read the host's library cache, which lists the host's
# 32-bit libraries (libc6-i386) of another build of the C library.
find_program(KOLLA_QEMU NAMES ${kolla_cross_qemu})
if(KOLLA_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KOLLA_QEMU} /usr/${kolla_cross_triplet}/lib/${kolla_cross_loader}
    --library-path /usr/${kolla_cross_triplet}/lib)
endif()
