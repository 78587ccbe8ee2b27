/*
 * Turns the text of a field into a checked number for a value bound for the sensor, and builds the
 * refusal message a dialog shows when the text fails. FieldFloatIn builds on FieldFloat, and each
 * returns nothing rather than a clamped or zero value.
 */
#include "forms/field_values.h"

#include <cmath>
#include <limits>

#include "tables/number_text.h"

namespace korvin {

std::optional<float> FieldFloat(std::string_view text) {
  const std::optional<double> value = LeadingReal(text);
  // Checked in double: a value beyond float's range has no float to be converted to.
  if (!value || !std::isfinite(*value) ||
      std::fabs(*value) > static_cast<double>(std::numeric_limits<float>::max())) {
    return std::nullopt;
  }
  return static_cast<float>(*value);
}

// The bounds are inclusive and are compared after the float conversion: FieldFloatIn("5", 0, 5)
// gives 5, and "5.1" gives nothing.
std::optional<float> FieldFloatIn(std::string_view text, float low, float high) {
  const std::optional<float> value = FieldFloat(text);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

std::optional<int64_t> FieldInteger(std::string_view text, int64_t low, int64_t high) {
  const std::optional<int64_t> value = LeadingInteger(text);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

std::string InvalidFieldMessage(std::string_view label, std::string_view text,
                                std::string_view rule) {
  std::string message = "Invalid value for \"";
  message.append(label);
  message += "\": \"";
  message.append(text);
  message += "\" is not ";
  message.append(rule);
  message += ". Nothing was written.";
  return message;
}

// WholeNumberRule(0, 255) gives "a whole number from 0 to 255", which InvalidFieldMessage places
// after "is not".
std::string WholeNumberRule(int64_t low, int64_t high) {
  return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

}  // namespace korvin
