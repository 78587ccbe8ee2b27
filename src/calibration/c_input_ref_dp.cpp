#include "calibration/c_input_ref_dp.h"

#include <cmath>

#include "tables/number_text.h"

namespace korvin {

std::optional<float> CInputRefDP::Run(DialogHost& host) {
  const std::optional<std::string> text = host.Input(kSpec);
  if (!text) return std::nullopt;
  // Hosts refuse other texts already; a host that let one through is refused here too.
  if (!IsFiniteNumberText(*text)) return std::nullopt;
  const auto value = static_cast<float>(ParseLeadingReal(*text));
  if (!std::isfinite(value)) return std::nullopt;  // beyond single precision
  return value;
}

}  // namespace korvin
