/*
 * Turns raw calibration values into the texts a certificate prints: dates from a YYYYMMDD number,
 * an automation date or the local clock, a grouped serial number, unit and Modbus setting names
 * from fixed tables, and pass, fail or indeterminate verdicts. Evaluation runs from EvaluateResult
 * through EvaluateValues to Verdict. EvaluateResult pulls the leading numbers out of a row's texts
 * with LeadingNumber. EvaluateValues turns away missing or non-finite inputs. Verdict compares the
 * deviation's magnitude with the tolerance and, under the guarded rule, also with the tolerance
 * less the guard band. The tables are constant and no function keeps state between calls.
 */
#include "reports/certificate_texts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "device/automation_date.h"
#include "tables/number_text.h"

namespace korvin {

namespace {

// Eleven names only: CertificateDate shows kLastMonthName for any month outside 1 ... 11, so 12
// and invalid values such as 0 or 13 all print it.
constexpr std::array<std::string_view, 11> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov"};
constexpr std::string_view kLastMonthName = "Dec";

// CertificateDateOfNumber splits the number with these: 12340506 / 10000 = 1234, 12340506 / 100 %
// 100 = 5, 12340506 % 100 = 6.
constexpr uint32_t kYearDivisor = 10000;
constexpr uint32_t kMonthDivisor = 100;

// Counted in characters, not bytes: GroupedSerialNumber puts the blank before the fifth character.
constexpr size_t kSerialGroup = 4;
constexpr int kTmYearBase = 1900;

// AnalogueOutputOf searches these rows in order and falls back to kOtherAnalogueUnit for any code
// not listed.
struct UnitRow {
  uint8_t code;
  AnalogueOutputTexts texts;
};
constexpr std::array<UnitRow, 6> kAnalogueUnits = {{
    {3, {"%RH", "Relative humidity"}},
    {4, {"C Td", "Dewpoint"}},
    {7, {"mg/m3", "Absolute humidity"}},
    {9, {"g/m3", "Absolute humidity"}},
    {8, {"g/kg", "Humidity grade"}},
    {30, {"ppm", "Humidity"}},
}};
constexpr AnalogueOutputTexts kOtherAnalogueUnit = {"C Td atm", "Atoms. dewpoint"};

// A value's position in these arrays is its Modbus setting index, so the order carries meaning:
// index 3 is 9600 baud and 8,N,1 framing.
constexpr std::array<std::string_view, 8> kBaudRates = {"1200",  "2400",  "4800",  "9600",
                                                        "19200", "38400", "57600", "115200"};
constexpr std::array<std::string_view, 4> kFramings = {"8,E,1", "8,O,1", "8,N,2", "8,N,1"};

// A multi-byte UTF-8 text; LeadingNumber compares and strips it by its byte length, not as one
// char.
constexpr std::string_view kPlusMinus = "±";
// Texts that print the same number may differ in their last binary digits.
constexpr double kEvaluationTolerance = 1e-9;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// True for the bytes 10xxxxxx that continue a multi-byte UTF-8 sequence; skipping them makes each
// character count once.
bool IsUtf8Continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string CertificateDate(int year, int month, int day) {
  const std::string_view name = month >= 1 && month <= static_cast<int>(kMonthNames.size())
                                    ? kMonthNames[static_cast<size_t>(month - 1)]
                                    : kLastMonthName;
  // Room for a two-digit day, three letters and a four-digit year; snprintf cuts the text off at
  // the buffer's end if day or year have more digits.
  char text[32];
  std::snprintf(text, sizeof text, "%02d %.*s %04d", day, static_cast<int>(name.size()),
                name.data(), year);
  return text;
}

std::string CertificateDateOfNumber(uint32_t yyyymmdd) {
  return CertificateDate(static_cast<int>(yyyymmdd / kYearDivisor),
                         static_cast<int>(yyyymmdd / kMonthDivisor % kMonthDivisor),
                         static_cast<int>(yyyymmdd % kMonthDivisor));
}

std::string CertificateDateOfAutomationDate(double automationDate) {
  const std::optional<CalendarDate> date = AutomationDateToCalendar(automationDate);
  // An empty string tells the caller the value was no date; no placeholder date is printed.
  if (!date) return {};
  return CertificateDate(date->year, date->month, date->day);
}

CalendarDay LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // tm_year counts from 1900 and tm_mon from 0, hence the base and the + 1.
  return {local.tm_year + kTmYearBase, local.tm_mon + 1, local.tm_mday};
}

std::string GroupedSerialNumber(std::string_view serial) {
  size_t characters = 0;
  for (size_t i = 0; i < serial.size(); ++i) {
    if (IsUtf8Continuation(serial[i])) continue;
    // characters is the count of characters before index i; at the lead byte of the fifth
    // character it equals 4, so 00012345 splits at i = 4 into 0001 2345. A serial of four
    // characters or fewer never gets here and is returned whole.
    if (characters++ == kSerialGroup) {
      return std::string(serial.substr(0, i)) + " " + std::string(serial.substr(i));
    }
  }
  return std::string(serial);
}

AnalogueOutputTexts AnalogueOutputOf(uint8_t unitCode) {
  for (const UnitRow& row : kAnalogueUnits) {
    if (row.code == unitCode) return row.texts;
  }
  return kOtherAnalogueUnit;
}

std::optional<std::string_view> ModbusBaudRateName(uint16_t index) {
  // An index past the table gives no name rather than a wrong one.
  if (index >= kBaudRates.size()) return std::nullopt;
  return kBaudRates[index];
}

std::optional<std::string_view> ModbusFramingName(uint16_t index) {
  if (index >= kFramings.size()) return std::nullopt;
  return kFramings[index];
}

std::optional<double> LeadingNumber(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  // Only blanks and tabs are skipped; a text of nothing but them has no number.
  if (first == std::string_view::npos) return std::nullopt;
  text.remove_prefix(first);
  // A ± prefix is dropped, so a tolerance written as ±0.5 is read from the text after it.
  if (text.substr(0, kPlusMinus.size()) == kPlusMinus) text.remove_prefix(kPlusMinus.size());
  size_t at = 0;
  // These steps only look ahead: they confirm that a digit follows an optional sign and an
  // optional decimal point, so "-.5" and "+3" go on to ParseLeadingReal while "abc" or "-" give
  // nothing. ParseLeadingReal still gets the text from the sign on.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  if (at < text.size() && text[at] == '.') ++at;
  if (at >= text.size() || !IsDigit(text[at])) return std::nullopt;
  return ParseLeadingReal(text);
}

std::string_view Verdict(double deviation, double tolerance, double guard, DecisionRule rule) {
  const double d = std::fabs(deviation);
  const double limit = std::fabs(tolerance);
  // Two values that print the same may differ in their last binary digits.
  const double slack = kEvaluationTolerance * std::max({1.0, d, limit});
  // With tolerance 0.3 and guard 0.1: a deviation of 0.35 fails under either rule, 0.25 is
  // Indeterminate under the guarded rule (above 0.3 - 0.1 = 0.2) but passes under the simple one,
  // and 0.15 passes under both.
  if (d > limit + slack) return kFailed;
  if (rule == DecisionRule::kGuarded && d > limit - std::fabs(guard) + slack) {
    return kIndeterminate;
  }
  return kPassed;
}

std::string EvaluateValues(std::optional<double> nominal, std::optional<double> actual,
                           std::optional<double> permissible, double guard, DecisionRule rule,
                           std::string_view unevaluated) {
  // A non-finite guard also leaves the row unevaluated, even under the simple rule, which ignores
  // the guard.
  if (!nominal || !actual || !permissible || !std::isfinite(*nominal) || !std::isfinite(*actual) ||
      !std::isfinite(*permissible) || !std::isfinite(guard)) {
    return std::string(unevaluated);
  }
  // The deviation is actual - nominal; Verdict then drops its sign.
  return std::string(Verdict(*actual - *nominal, *permissible, guard, rule));
}

DecisionRule DecisionRuleOf(std::string_view text) {
  // Only spaces are trimmed, so a tab around the name leaves it unrecognised and the rule simple.
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  if (first == std::string_view::npos) return DecisionRule::kSimple;
  std::string lower(text.substr(first, last - first + 1));
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == kGuardedRuleKey || lower == kGuardedRuleName ? DecisionRule::kGuarded
                                                               : DecisionRule::kSimple;
}

std::string_view DecisionRuleStatement(DecisionRule rule) {
  return rule == DecisionRule::kGuarded
             ? "Decision rule: guarded acceptance (ILAC-G8), guard band w = U: a result within the "
               "tolerance but within w of its limit is Indeterminate."
             : "Decision rule: simple acceptance (ILAC-G8): a result within the permissible "
               "uncertainty has passed, one beyond it has failed.";
}

std::string EvaluateResult(std::string_view nominal, std::string_view actual,
                           std::string_view permissible, std::string_view unevaluated) {
  // A guard of 0 under the simple rule: only the tolerance decides.
  return EvaluateValues(LeadingNumber(nominal), LeadingNumber(actual), LeadingNumber(permissible),
                        0, DecisionRule::kSimple, unevaluated);
}

}  // namespace korvin
