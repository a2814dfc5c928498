# 32-bit ARMv7 (hard float) with Debian's cross compiler; tests run under qemu-arm.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# The cross root holds the target's C library; the emulator needs it to load
# anything. Find it from the compiler rather than assuming a path.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.so.6
                OUTPUT_VARIABLE _armv7_libc OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(_armv7_libc "${_armv7_libc}" REALPATH)
get_filename_component(_armv7_lib "${_armv7_libc}" DIRECTORY)
get_filename_component(ARMV7_ROOT "${_armv7_lib}" DIRECTORY)

set(CMAKE_FIND_ROOT_PATH ${ARMV7_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The cross root's loader would otherwise take libc, libm and libstdc++ from the
# host's armhf multiarch folders (through the host's ld.so.cache), a C library of
# another build than the one the programs were linked against.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L ${ARMV7_ROOT} -E LD_LIBRARY_PATH=${_armv7_lib})
# GCC notes that version 7.1 changed how some structures are passed on ARM; that
# matters only when linking code built by an older compiler, and nothing here is.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
