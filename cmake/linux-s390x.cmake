# Cross build for IBM Z Linux (Debian's s390x), big-endian, with
# g++-s390x-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(kolla_cross_triplet s390x-linux-gnu)
set(kolla_cross_qemu qemu-s390x)
set(kolla_cross_loader ld64.so.1)
set(kolla_cross_debian_architecture s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
