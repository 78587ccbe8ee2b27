#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace korvin {

// A JSON value for the program's own small files (backups, the service log). Objects keep their
// keys in the order they were added, so a file reads in the order it was written.
class JsonValue {
 public:
  using Array = std::vector<JsonValue>;
  using Member = std::pair<std::string, JsonValue>;
  using Object = std::vector<Member>;

  JsonValue() = default;
  JsonValue(std::nullptr_t) {}
  JsonValue(bool v) : data_(v) {}
  JsonValue(int v) : data_(static_cast<double>(v)) {}
  JsonValue(long v) : data_(static_cast<double>(v)) {}
  JsonValue(long long v) : data_(static_cast<double>(v)) {}
  JsonValue(unsigned v) : data_(static_cast<double>(v)) {}
  JsonValue(unsigned long v) : data_(static_cast<double>(v)) {}
  JsonValue(double v) : data_(v) {}
  // A single precision value is written with the fewest digits that read back as that float.
  JsonValue(float v) : data_(static_cast<double>(v)), single_(true) {}
  JsonValue(const char* v) : data_(std::string(v)) {}
  JsonValue(std::string v) : data_(std::move(v)) {}
  JsonValue(std::string_view v) : data_(std::string(v)) {}
  JsonValue(Array v) : data_(std::move(v)) {}
  JsonValue(Object v) : data_(std::move(v)) {}

  static JsonValue MakeObject() { return JsonValue(Object{}); }
  static JsonValue MakeArray() { return JsonValue(Array{}); }

  bool IsNull() const { return std::holds_alternative<std::monostate>(data_); }
  bool IsBool() const { return std::holds_alternative<bool>(data_); }
  bool IsNumber() const { return std::holds_alternative<double>(data_); }
  bool IsString() const { return std::holds_alternative<std::string>(data_); }
  bool IsArray() const { return std::holds_alternative<Array>(data_); }
  bool IsObject() const { return std::holds_alternative<Object>(data_); }

  bool AsBool() const { return std::get<bool>(data_); }
  double AsNumber() const { return std::get<double>(data_); }
  const std::string& AsString() const { return std::get<std::string>(data_); }
  const Array& AsArray() const { return std::get<Array>(data_); }
  Array& AsArray() { return std::get<Array>(data_); }
  const Object& AsObject() const { return std::get<Object>(data_); }
  Object& AsObject() { return std::get<Object>(data_); }

  // The member of an object with that key; null when there is none (or this is no object).
  const JsonValue* Find(std::string_view key) const;
  // Adds a member to an object (this must be one) and returns it.
  JsonValue& Add(std::string key, JsonValue value);
  void Push(JsonValue value) { AsArray().push_back(std::move(value)); }

  // One line, no blanks: the form of a service log line.
  std::string Compact() const;
  // Two blanks of indent per level, a newline at the end: the form of a file.
  std::string Pretty() const;

 private:
  void Write(std::string& out, int indent, int level) const;

  std::variant<std::monostate, bool, double, std::string, Array, Object> data_;
  bool single_ = false;
};

struct JsonError {
  size_t offset = 0;
  std::string what;
};

// Parses a whole text (blanks around the value are fine, anything else after it is not).
std::optional<JsonValue> ParseJson(std::string_view text, JsonError* error = nullptr);

// `text` as a JSON string: in quotes, with quotes, backslashes and control characters escaped.
std::string JsonQuoted(std::string_view text);

}  // namespace korvin
