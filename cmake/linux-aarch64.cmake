# Cross build for 64-bit ARM Linux (Debian's arm64), whose char is unsigned,
# with g++-aarch64-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(kolla_cross_triplet aarch64-linux-gnu)
set(kolla_cross_qemu qemu-aarch64)
set(kolla_cross_loader ld-linux-aarch64.so.1)
set(kolla_cross_debian_architecture arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
