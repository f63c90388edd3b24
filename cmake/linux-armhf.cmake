# Cross build for 32-bit ARM Linux with hardware floating point (Debian's
# armhf), 32 bits with an unsigned char, with g++-arm-linux-gnueabihf.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(kolla_cross_triplet arm-linux-gnueabihf)
set(kolla_cross_qemu qemu-arm)
set(kolla_cross_loader ld-linux-armhf.so.3)
set(kolla_cross_debian_architecture armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
