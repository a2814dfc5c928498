// State the stand-ins keep for the life of the process. It is never destroyed:
// the module or a tool may still call in from a static destructor, after this
// library's own would have run, and it costs no allocation at startup.
#pragma once

#include <new>

namespace host {

template <class T>
T& immortal() noexcept {
    alignas(T) static unsigned char storage[sizeof(T)];
    static T* const object = new (storage) T();
    return *object;
}

}  // namespace host
