/*
 * Builds a JSON object as a list of names paired with finished JSON text. The typed setters turn
 * their argument into that text and hand it to Set, and Written joins the pairs into one line. A
 * nested object or array is written out at the moment it is added, so later changes to the object
 * passed in do not show here.
 */
#include "platform/text/json_object.h"

#include <algorithm>

#include "platform/text/json_text.h"

// The value goes out unescaped, so it must already be valid JSON. A name given again keeps its
// first place: a, b, a stays a, b with the second value of a.
JsonObject& JsonObject::Set(const std::string& name, std::string value) {
    const auto given = std::find_if(members.begin(), members.end(),
                                    [&name](const auto& member) { return member.first == name; });
    if (given != members.end()) {
        given->second = std::move(value);
    } else {
        members.emplace_back(name, std::move(value));
    }
    return *this;
}

JsonObject& JsonObject::Text(const std::string& name, std::string_view text) {
    return Set(name, JsonString(text));
}

JsonObject& JsonObject::MaybeText(const std::string& name, const std::optional<std::string>& text) {
    // An empty string that is present is written as "", not as null.
    return text ? Text(name, std::string_view(*text)) : Null(name);
}

JsonObject& JsonObject::Number(const std::string& name, std::int64_t number) {
    return Set(name, std::to_string(number));
}

JsonObject& JsonObject::MaybeNumber(const std::string& name,
                                    const std::optional<std::int64_t>& number) {
    return number ? Number(name, *number) : Null(name);
}

JsonObject& JsonObject::Bool(const std::string& name, bool value) {
    return Set(name, value ? "true" : "false");
}

JsonObject& JsonObject::Bool(const std::string& name, const std::optional<bool>& value) {
    return value ? Bool(name, *value) : Null(name);
}

JsonObject& JsonObject::Null(const std::string& name) {
    return Set(name, "null");
}

JsonObject& JsonObject::Object(const std::string& name, const JsonObject& object) {
    return Set(name, object.Written());
}

JsonObject& JsonObject::Array(const std::string& name, const std::vector<JsonObject>& objects) {
    std::string array = "[";
    for (const JsonObject& object : objects) {
        // Size 1 means just the opening bracket, so the comma starts with the second object; an
        // empty list gives [].
        if (array.size() > 1) {
            array += ',';
        }
        array += object.Written();
    }
    return Set(name, array + ']');
}

std::string JsonObject::Written() const {
    // Sorting a copy leaves the members in the order given.
    std::vector<std::pair<std::string, std::string>> written = members;
    if (order == Order::ByName) {
        std::sort(written.begin(), written.end());
    }
    std::string out = "{";
    for (const auto& [name, value] : written) {
        if (out.size() > 1) {
            out += ',';
        }
        AppendJsonString(out, name);
        out += ':';
        out += value;
    }
    return out + '}';
}
