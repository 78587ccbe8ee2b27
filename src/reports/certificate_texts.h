#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvin {

// How the certificate shows what it read: the calibration date, the serial number, the
// analogue output's unit and quantity, the Modbus settings and the evaluation of a result.

// "%02d %s %04d" with the English three-letter month: "05 Mar 2024". Months 1 ... 11 have
// their names; every other month value shows "Dec".
std::string CertificateDate(int year, int month, int day);
// The date of a calibration date number YYYYMMDD (decimal digits, integer arithmetic).
std::string CertificateDateOfNumber(uint32_t yyyymmdd);
// The date of an automation date (days since 30 December 1899); empty for a value that is no
// date (NaN, infinite, or outside the years 100 ... 9999).
std::string CertificateDateOfAutomationDate(double automationDate);

// A calendar day (local time).
struct CalendarDay {
  int year = 0;
  int month = 0;
  int day = 0;
};
CalendarDay LocalToday();

// The serial number in two groups: its first four characters, a blank, the rest; 00012345
// becomes 0001 2345. Texts of four characters or fewer stay as they are.
std::string GroupedSerialNumber(std::string_view serial);

// The analogue output's unit text and the name of the quantity it puts out, by the alternative
// dew point unit code.
struct AnalogueOutputTexts {
  std::string_view unit;
  std::string_view output;
};
AnalogueOutputTexts AnalogueOutputOf(uint8_t unitCode);

// Modbus settings indexes by name; nothing for an index without one.
std::optional<std::string_view> ModbusBaudRateName(uint16_t index);
std::optional<std::string_view> ModbusFramingName(uint16_t index);

// The leading number of a text (blanks, a sign, digits, decimal point, exponent), or nothing
// when it does not start with one. A leading "±" counts as a sign.
std::optional<double> LeadingNumber(std::string_view text);

inline constexpr char kPassed[] = "Passed";
inline constexpr char kFailed[] = "Failed";
inline constexpr char kIndeterminate[] = "Indeterminate";
inline constexpr char kNotAvailable[] = "N/A";

// How a result is judged against its tolerance. Simple acceptance: within the tolerance passes,
// beyond it fails. Guarded acceptance: the acceptance limit is the tolerance less a guard band
// of the expanded uncertainty U; a result between that limit and the tolerance is
// "Indeterminate".
enum class DecisionRule { kSimple, kGuarded };

// The verdict for a deviation (its magnitude counts) against a tolerance; `guard` is the
// guarded rule's U (its magnitude counts; ignored by the simple rule).
std::string_view Verdict(double deviation, double tolerance, double guard, DecisionRule rule);

// The evaluation of one result row with the values themselves: the verdict of actual - nominal
// against the permissible uncertainty, or `unevaluated` when one of the three is missing or not
// finite.
std::string EvaluateValues(std::optional<double> nominal, std::optional<double> actual,
                           std::optional<double> permissible, double guard, DecisionRule rule,
                           std::string_view unevaluated);

// The rule's names in a template ("simple", "guarded") and as the dialog lists them.
inline constexpr char kSimpleRuleKey[] = "simple";
inline constexpr char kGuardedRuleKey[] = "guarded";
inline constexpr char kSimpleRuleName[] = "simple acceptance";
inline constexpr char kGuardedRuleName[] = "guarded acceptance";
// "guarded" or "guarded acceptance" (any letter case, blanks around): guarded; anything else
// (an older template without the key) simple.
DecisionRule DecisionRuleOf(std::string_view text);
// The sentence the certificate states the rule with.
std::string_view DecisionRuleStatement(DecisionRule rule);

// The two sentences under the results.
inline constexpr char kResultsRelateSentence[] = "The results relate only to the item calibrated.";
inline constexpr char kReproductionSentence[] =
    "This certificate shall not be reproduced except in full without the written approval of "
    "the laboratory.";

// The same with the texts a row shows: their leading numbers, under the simple rule.
std::string EvaluateResult(std::string_view nominal, std::string_view actual,
                           std::string_view permissible, std::string_view unevaluated);

}  // namespace korvin
