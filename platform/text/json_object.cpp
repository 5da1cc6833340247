#include "platform/text/json_object.h"

#include "platform/text/json_text.h"

JsonObject& JsonObject::Text(const std::string& name, std::string_view text) {
    members[name] = JsonString(text);
    return *this;
}

JsonObject& JsonObject::MaybeText(const std::string& name, const std::optional<std::string>& text) {
    return text ? Text(name, std::string_view(*text)) : Null(name);
}

JsonObject& JsonObject::Number(const std::string& name, std::int64_t number) {
    members[name] = std::to_string(number);
    return *this;
}

JsonObject& JsonObject::Bool(const std::string& name, bool value) {
    members[name] = value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::Bool(const std::string& name, const std::optional<bool>& value) {
    return value ? Bool(name, *value) : Null(name);
}

JsonObject& JsonObject::Null(const std::string& name) {
    members[name] = "null";
    return *this;
}

JsonObject& JsonObject::Object(const std::string& name, const JsonObject& object) {
    members[name] = object.Written();
    return *this;
}

JsonObject& JsonObject::Array(const std::string& name, const std::vector<JsonObject>& objects) {
    std::string array = "[";
    for (const JsonObject& object : objects) {
        if (array.size() > 1) {
            array += ',';
        }
        array += object.Written();
    }
    members[name] = array + ']';
    return *this;
}

std::string JsonObject::Written() const {
    std::string out = "{";
    for (const auto& [name, value] : members) {
        if (out.size() > 1) {
            out += ',';
        }
        AppendJsonString(out, name);
        out += ':';
        out += value;
    }
    return out + '}';
}
