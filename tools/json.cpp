/*
 * Renders JSON straight to text, with no tree in between. The typed adders turn a value into its
 * JSON text and end in member, which alone writes commas and keys, so members keep the order of
 * the calls and a key given twice appears twice. Nesting goes through text: a finished object's or
 * array's text is handed to raw, which puts it in as it stands.
 */
#include "tools/json.h"

#include <cmath>
#include <cstdio>

namespace harness {

json_object& json_object::member(const char* key, const std::string& value) {
    if (!members_.empty()) members_ += ",";
    members_ += json_quote(key) + ":" + value;
    return *this;
}

json_object& json_object::string(const char* key, const std::string& value) {
    return member(key, json_quote(value));
}

json_object& json_object::number(const char* key, double value) {
    // JSON has no way to write infinity or NaN.
    if (!std::isfinite(value)) return null(key);
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return member(key, text);
}

json_object& json_object::integer(const char* key, long long value) {
    return member(key, std::to_string(value));
}

json_object& json_object::boolean(const char* key, bool value) {
    return member(key, value ? "true" : "false");
}

json_object& json_object::null(const char* key) { return member(key, "null"); }

json_object& json_object::string_or_null(const char* key, const std::string& value) {
    return value.empty() ? null(key) : string(key, value);
}

json_object& json_object::raw(const char* key, const std::string& value) {
    return member(key, value);
}

std::string json_quote(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string json_array(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "" : ",") + items[i];
    return out + "]";
}

std::string json_strings(const std::vector<std::string>& items) {
    std::vector<std::string> quoted;
    for (const std::string& s : items) quoted.push_back(json_quote(s));
    return json_array(quoted);
}

}  // namespace harness
