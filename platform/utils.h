// Platform utilities the module calls: properties, key-value texts and the log,
// declared from the platform's published interface.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define PROPERTY_VALUE_MAX 92

// Copies the value (or default_value when unset) into value, NUL-terminated;
// returns its length.
int property_get(const char* key, char* value, const char* default_value);

struct str_parms;
struct str_parms* str_parms_create_str(const char* _string);
// Copies a present key's value, truncated to fit len with its NUL; >= 0 when the
// key is present, a negative errno when it is absent.
int str_parms_get_str(struct str_parms* str_parms, const char* key, char* out_val, int len);
void str_parms_destroy(struct str_parms* str_parms);

#define ANDROID_LOG_DEBUG 3
#define ANDROID_LOG_ERROR 6

int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif
