// The reports' JSON: an object built member by member, in the order added,
// rendered on one line. Values are rendered as they are added.
#pragma once

#include <string>
#include <vector>

namespace harness {

class json_object {
public:
    json_object& string(const char* key, const std::string& value);
    json_object& number(const char* key, double value);  // null when not finite
    json_object& integer(const char* key, long long value);
    json_object& boolean(const char* key, bool value);
    json_object& null(const char* key);
    json_object& string_or_null(const char* key, const std::string& value);  // null for ""
    // value is JSON already: an object's or array's text.
    json_object& raw(const char* key, const std::string& value);
    std::string text() const { return "{" + members_ + "}"; }

private:
    json_object& member(const char* key, const std::string& value);
    std::string members_;
};

// A JSON string: quoted, with quotes, backslashes and control characters escaped.
std::string json_quote(const std::string& s);
// An array of JSON texts, and of strings.
std::string json_array(const std::vector<std::string>& items);
std::string json_strings(const std::vector<std::string>& items);

}  // namespace harness
