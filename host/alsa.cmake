# The real-card PCM backend, on ALSA's library: for tools on a Linux host, so
# built natively only, and only where the library is installed.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(ALSA)
  if(ALSA_FOUND)
    add_library(korvane_alsa_pcm SHARED alsa_pcm.cpp)
    target_include_directories(korvane_alsa_pcm PUBLIC ${CMAKE_SOURCE_DIR})
    target_compile_options(korvane_alsa_pcm PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
    target_link_libraries(korvane_alsa_pcm PUBLIC korvane_host PRIVATE ALSA::ALSA)
  else()
    message(STATUS "ALSA's library (libasound2-dev) not found: no real-card backend")
  endif()
endif()
