// Hardware module loader records (API version 0), declared from the platform's
// published layout. Only what the module uses is declared.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HARDWARE_MODULE_TAG 0x48574d54u
#define HARDWARE_DEVICE_TAG 0x48574454u

// The "reserved" words of the two common records follow the pointer width: 32-bit
// words on ILP32 targets, 64-bit words on LP64 hosts.
#if UINTPTR_MAX == 0xffffffffu
typedef uint32_t hw_reserved_word_t;
#else
typedef uint64_t hw_reserved_word_t;
#endif

struct hw_module_t;
struct hw_device_t;

// --- field order below is binary compatibility: do not reorder ---
struct hw_module_methods_t {
    int (*open)(const struct hw_module_t* module, const char* id,
                struct hw_device_t** device);
};

struct hw_module_t {
    uint32_t tag;
    uint16_t version_major;
    uint16_t version_minor;
    const char* id;
    const char* name;
    const char* author;
    const struct hw_module_methods_t* methods;
    void* dso;
    hw_reserved_word_t reserved[32 - 7];
};

struct hw_device_t {
    uint32_t tag;
    uint32_t version;
    const struct hw_module_t* module;
    hw_reserved_word_t reserved[12];
    int (*close)(struct hw_device_t* device);
};
// --- end of binary-compatible order ---

#ifdef __cplusplus
}
#endif

#if UINTPTR_MAX == 0xffffffffu
#ifdef __cplusplus
static_assert(sizeof(struct hw_module_t) == 128, "hw_module_t is 128 bytes on ILP32");
static_assert(sizeof(struct hw_device_t) == 64, "hw_device_t is 64 bytes on ILP32");
#endif
#endif
