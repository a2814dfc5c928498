// The key-value utility: "key1=value1;key2=value2". Keys and values are kept as
// they stand, with no trimming; a pair without '=' is a key with an empty value,
// empty pairs (";;") are skipped, and a later pair for a key wins.
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "host/export.h"
#include "host/parms_control.h"
#include "platform/utils.h"

struct str_parms {
    std::map<std::string, std::string> pairs;
};

namespace {

std::atomic<int> null_texts{0};

void parse(str_parms& parms, const char* text) {
    while (*text != '\0') {
        const char* end = std::strchr(text, ';');
        if (end == nullptr) end = text + std::strlen(text);
        if (end != text) {
            const char* equals = static_cast<const char*>(std::memchr(text, '=', size_t(end - text)));
            const char* key_end = equals != nullptr ? equals : end;
            std::string value = equals != nullptr ? std::string(equals + 1, end) : std::string();
            parms.pairs[std::string(text, key_end)] = std::move(value);
        }
        text = *end == ';' ? end + 1 : end;
    }
}

}  // namespace

// A null text gives an empty set, and is counted. Null only when memory runs
// out. The caller frees it with str_parms_destroy.
HOST_C_API str_parms* str_parms_create_str(const char* text) {
    if (text == nullptr) ++null_texts;
    str_parms* parms = new (std::nothrow) str_parms;
    if (parms == nullptr) return nullptr;
    try {
        if (text != nullptr) parse(*parms, text);
    } catch (...) {
        delete parms;
        return nullptr;
    }
    return parms;
}

// Copies a present key's value into out_val, cut to len - 1 bytes and a NUL,
// and returns the whole value's length. Absent: -ENOENT, out_val untouched.
// A null argument or len <= 0: -EINVAL.
HOST_C_API int str_parms_get_str(str_parms* parms, const char* key, char* out_val, int len) {
    if (parms == nullptr || key == nullptr || out_val == nullptr || len <= 0) return -EINVAL;
    try {
        const auto it = parms->pairs.find(key);
        if (it == parms->pairs.end()) return -ENOENT;
        const std::string& value = it->second;
        const size_t n = value.size() < size_t(len - 1) ? value.size() : size_t(len - 1);
        std::memcpy(out_val, value.data(), n);
        out_val[n] = '\0';
        return value.size() > size_t(INT_MAX) ? INT_MAX : int(value.size());
    } catch (...) {
        return -ENOMEM;  // the key could not be copied to look it up
    }
}

HOST_C_API void str_parms_destroy(str_parms* parms) { delete parms; }

namespace host {

HOST_API int parms_null_texts() { return null_texts.load(); }
HOST_API void parms_reset() { null_texts = 0; }

}  // namespace host
