/*
 * Reads the number at the start of a typed text by scanning it by hand, then hands the span it
 * found to std::from_chars in a normalised form. A real beyond double becomes infinity or 0,
 * decided by its decimal magnitude; an integer is built digit by digit and clamped to int64_t. The
 * optional wrappers first check StartsWithNumber, so a text without a leading number gives nothing
 * rather than 0. WholeInteger instead needs from_chars to use up the whole trimmed text.
 */
#include "tables/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace korvin {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::size_t SkipBlanks(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  return pos;
}

std::size_t SkipDigits(std::string_view text, std::size_t pos) {
  while (pos < text.size() && IsDigit(text[pos])) ++pos;
  return pos;
}

// What strtod gives for a decimal text beyond double: infinity when the number is huge, 0 when
// it is tiny. The decimal magnitude decides which.
double OutOfRangeValue(std::string_view number) {
  // Its only caller passes the normalised copy ParseLeadingReal builds, which has no blanks, no
  // sign and no leading point.
  const std::size_t exponentAt = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, exponentAt);
  // ParseLeadingInteger clamps, so even an exponent with more than nineteen digits still compares
  // correctly below.
  const int64_t exponent =
      exponentAt == std::string_view::npos ? 0 : ParseLeadingInteger(number.substr(exponentAt + 1));
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t firstNonZero = mantissa.find_first_not_of("0.");
  // A mantissa of zeros only is 0, whatever the exponent.
  if (firstNonZero == std::string_view::npos) return 0.0;
  const int64_t intDigits = static_cast<int64_t>(point) - static_cast<int64_t>(firstNonZero);
  // A sum exponent + intDigits above 0 means the value is at least 1, so an out-of-range value can
  // then only be huge. For "123.4e400": point 3, first digit at 0, intDigits 3, and 400 > -3 gives
  // infinity. For "0.0001e-400": point 1, first digit at 5, intDigits -4, and -400 > 4 fails,
  // giving 0.
  const bool huge = exponent > -intDigits;
  return huge ? std::numeric_limits<double>::infinity() : 0.0;
}

}  // namespace

double ParseLeadingReal(std::string_view text) {
  std::size_t pos = SkipBlanks(text);
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  const std::size_t start = pos;
  pos = SkipDigits(text, pos);
  std::size_t mantissaDigits = pos - start;
  if (pos < text.size() && text[pos] == '.') {
    const std::size_t fraction = pos + 1;
    pos = SkipDigits(text, fraction);
    mantissaDigits += pos - fraction;
  }
  // Digits on either side of the point count, so ".", "-" and "e5" give 0.
  if (mantissaDigits == 0) return 0.0;
  // An exponent counts only when digits follow it: "2e" and "2e+" read as 2.
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    std::size_t exponent = pos + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    const std::size_t exponentEnd = SkipDigits(text, exponent);
    if (exponentEnd > exponent) pos = exponentEnd;
  }
  // from_chars takes no '+' and no leading '.', so hand it a normalised copy.
  std::string number;
  // Here start < text.size(), since at least one mantissa digit was found; ".5" becomes "0.5".
  if (text[start] == '.') number = "0";
  number.append(text.substr(start, pos - start));
  double value = 0.0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) value = OutOfRangeValue(number);
  // The sign was left out of the copy, so it is applied here, to infinity as well.
  return negative ? -value : value;
}

bool IsFiniteNumberText(std::string_view text) {
  std::size_t pos = SkipBlanks(text);
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  // One point may come before the first digit, so ".5" passes while "." and "nan" fail. The
  // finiteness check then rejects "1e999", which ParseLeadingReal turns into infinity.
  if (pos < text.size() && text[pos] == '.') ++pos;
  if (pos >= text.size() || !IsDigit(text[pos])) return false;
  return std::isfinite(ParseLeadingReal(text));
}

int64_t ParseLeadingInteger(std::string_view text) {
  std::size_t pos = SkipBlanks(text);
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  const std::size_t end = SkipDigits(text, pos);
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t value = 0;
  for (std::size_t i = pos; i < end; ++i) {
    const int digit = text[i] - '0';
    if (negative) {
      // (kMin + digit) / 10 truncates toward zero, so it is the lowest value that still allows
      // value * 10 - digit >= kMin. Building negative numbers downward lets "-9223372036854775808"
      // end exactly at kMin.
      if (value < (kMin + digit) / 10) return kMin;
      value = value * 10 - digit;
    } else {
      if (value > (kMax - digit) / 10) return kMax;
      value = value * 10 + digit;
    }
  }
  return value;
}

// A sign is followed by the number's first digit, or by a point and a digit for a real.
bool StartsWithNumber(std::string_view text, bool real) {
  std::size_t pos = SkipBlanks(text);
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  if (pos < text.size() && IsDigit(text[pos])) return true;
  // For integers a point never starts a number, so "-.5" gives nothing from LeadingInteger but
  // -0.5 from LeadingReal.
  return real && pos + 1 < text.size() && text[pos] == '.' && IsDigit(text[pos + 1]);
}

std::optional<double> LeadingReal(std::string_view text) {
  if (!StartsWithNumber(text, true)) return std::nullopt;
  return ParseLeadingReal(text);
}

std::optional<int64_t> LeadingInteger(std::string_view text) {
  if (!StartsWithNumber(text, false)) return std::nullopt;
  return ParseLeadingInteger(text);
}

std::optional<int64_t> WholeInteger(std::string_view text) {
  std::size_t begin = SkipBlanks(text);
  std::size_t end = text.size();
  while (end > begin && IsBlank(text[end - 1])) --end;
  // from_chars reads '-' but not '+', so one '+' is skipped here. "+-5" is refused, since
  // from_chars would otherwise read it as -5.
  if (begin < end && text[begin] == '+') {
    ++begin;
    if (begin < end && text[begin] == '-') return std::nullopt;
  }
  int64_t value = 0;
  const char* first = text.data() + begin;
  const char* last = text.data() + end;
  if (first == last) return std::nullopt;
  const auto result = std::from_chars(first, last, value);
  // An out-of-range value, or anything left after the digits ("12abc", "1e9", "1 2"), gives
  // nothing.
  if (result.ec != std::errc() || result.ptr != last) return std::nullopt;
  return value;
}

}  // namespace korvin
