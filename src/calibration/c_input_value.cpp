/*
 * Shows the mA input through the host and turns an accepted text into its leading number as a
 * float, giving nothing for a cancelled, non-numeric or out-of-range entry.
 */
#include "calibration/c_input_value.h"

#include <cmath>

#include "tables/number_text.h"

namespace korvin {

std::optional<float> CInputValue::Run(DialogHost& host) {
  const std::optional<std::string> text = host.Input(kSpec);
  if (!text || !IsFiniteNumberText(*text)) return std::nullopt;
  const auto value = static_cast<float>(ParseLeadingReal(*text));
  if (!std::isfinite(value)) return std::nullopt;  // beyond single precision
  return value;
}

}  // namespace korvin
