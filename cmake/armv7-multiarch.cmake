# The harness's libraries for ARMv7 from Debian's armhf multiarch packages
# (libasound2-dev:armhf, libsndfile1-dev:armhf): ALSA::ALSA and
# PkgConfig::SNDFILE as a native build finds them, and ALSA_FOUND. Their headers are the same for every architecture; only they
# are offered, not the rest of /usr/include, which would shadow the cross root's.

# Callable from any folder (the benchmark's anchors come this way too): the paths
# are the function's own, not the including folder's.
function(korvane_armhf_library target lib header)
  set(KORVANE_ARMHF_LIB /usr/lib/arm-linux-gnueabihf)
  set(_multiarch_include ${CMAKE_BINARY_DIR}/armhf-multiarch-include)
  file(MAKE_DIRECTORY ${_multiarch_include})
  if(NOT EXISTS ${KORVANE_ARMHF_LIB}/${lib} OR NOT EXISTS /usr/include/${header})
    return()
  endif()
  file(CREATE_LINK /usr/include/${header} ${_multiarch_include}/${header} SYMBOLIC)
  add_library(${target} SHARED IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${KORVANE_ARMHF_LIB}/${lib}
    INTERFACE_INCLUDE_DIRECTORIES ${_multiarch_include}
    # What the libraries need in turn is found in the same folder at link time.
    INTERFACE_LINK_OPTIONS "LINKER:-rpath-link,${KORVANE_ARMHF_LIB}")
endfunction()

korvane_armhf_library(ALSA::ALSA libasound.so alsa)
korvane_armhf_library(PkgConfig::SNDFILE libsndfile.so sndfile.h)
set(ALSA_FOUND FALSE)
if(TARGET ALSA::ALSA)
  set(ALSA_FOUND TRUE)
endif()
