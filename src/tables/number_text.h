#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvin {

// A number typed into a field is the leading numeric part of its text: leading blanks, an
// optional sign, digits and, for real numbers, a decimal point and an exponent. The rest of the
// text is ignored; a text that does not start with a number gives 0. No range checks here.

double ParseLeadingReal(std::string_view text);

// True when the text starts with a number (after blanks) whose value is finite: "abc", "nan",
// "inf" and "1e999" are no numbers a sensor can be given.
bool IsFiniteNumberText(std::string_view text);

// Integers beyond the range of int64_t are clamped to it.
int64_t ParseLeadingInteger(std::string_view text);

// As the two above, but empty when the text does not start (after blanks) with a number: a
// value that goes to a sensor is never made up from "abc".
std::optional<double> LeadingReal(std::string_view text);
std::optional<int64_t> LeadingInteger(std::string_view text);

// The whole text, blanks around it aside, is one decimal whole number that fits int64_t
// ("12abc", "1e9" and "" are not).
std::optional<int64_t> WholeInteger(std::string_view text);

}  // namespace korvin
