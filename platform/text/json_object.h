// A JSON object written on one line: its members in the order of their names, or in the order
// they were given, each value already written (a string through JsonString, a number, true,
// false, null, an object or an array of them). A member given again replaces its value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class JsonObject {
  public:
    enum class Order { ByName, AsGiven };

    explicit JsonObject(Order order = Order::ByName) : order(order) {}

    JsonObject& Text(const std::string& name, std::string_view text);
    // null when there is no text.
    JsonObject& MaybeText(const std::string& name, const std::optional<std::string>& text);
    JsonObject& Number(const std::string& name, std::int64_t number);
    // null when there is no number.
    JsonObject& MaybeNumber(const std::string& name, const std::optional<std::int64_t>& number);
    JsonObject& Bool(const std::string& name, bool value);
    JsonObject& Bool(const std::string& name, const std::optional<bool>& value);
    JsonObject& Null(const std::string& name);
    JsonObject& Object(const std::string& name, const JsonObject& object);
    JsonObject& Array(const std::string& name, const std::vector<JsonObject>& objects);

    std::string Written() const;

  private:
    JsonObject& Set(const std::string& name, std::string value);

    Order order;
    std::vector<std::pair<std::string, std::string>> members;
};
