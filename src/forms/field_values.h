#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvin {

// Numbers typed into fields whose values go to the sensor. Each is read as the dialogs always
// read it (the leading number of the text), but a text without a number, a value beyond the
// field on the wire or a float that is not finite is refused instead of being sent as 0, as a
// truncated byte or as infinity.

// A float field: the leading number, finite in single precision.
std::optional<float> FieldFloat(std::string_view text);
// An integer field: the leading whole number, from `low` to `high`.
std::optional<int64_t> FieldInteger(std::string_view text, int64_t low, int64_t high);
// A float field with a stated range (inclusive).
std::optional<float> FieldFloatIn(std::string_view text, float low, float high);

// "Invalid value for "LABEL": "TEXT" is not RULE. Nothing was written."
std::string InvalidFieldMessage(std::string_view label, std::string_view text,
                                std::string_view rule);

// The rules the messages name.
inline constexpr char kFiniteNumberRule[] = "a finite number";
std::string WholeNumberRule(int64_t low, int64_t high);  // "a whole number from LOW to HIGH"

}  // namespace korvin
