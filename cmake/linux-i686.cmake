# Cross build for 32-bit x86 Linux (Debian's i386) with g++-i686-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(kolla_cross_triplet i686-linux-gnu)
set(kolla_cross_qemu qemu-i386)
set(kolla_cross_loader ld-linux.so.2)
set(kolla_cross_debian_architecture i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
