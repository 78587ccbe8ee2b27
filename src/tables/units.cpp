/*
 * Turns sensor unit codes into display texts and converts dew point and pressure readings to ℃ Td
 * and barg. UnitText and the two bool label functions index UnitTable directly. Short labels and
 * pressure labels come from small fixed sets and give nothing for other codes.
 */
#include "tables/units.h"

namespace korvin {

namespace {

struct ShortLabel {
  uint8_t code;
  std::string_view label;
};

// Searched linearly. Some labels differ from UnitTable's text for the same code, such as "%" for 3
// and "ppm" for 30.
constexpr std::array<ShortLabel, 9> kShortLabels = {{
    {kUnitRelativeHumidity, "%"},
    {kUnitDewPointCelsius, "℃ Td"},
    {kUnitDewPointFahrenheit, "°F Td"},
    {kUnitAbsoluteHumidityMg, "mg/m3"},
    {kUnitHumidityGrade, "g/kg"},
    {kUnitAbsoluteHumidityG, "g/m3"},
    {kUnitPpmVolume, "ppm"},
    {kUnitAtmDewPointCelsius, "℃ Td atm"},
    {kUnitAtmDewPointFahrenheit, "°F Td atm"},
}};

}  // namespace

std::string_view UnitText(unsigned code) {
  return code < UnitTable.size() ? UnitTable[code] : UnitTable[0];
}

std::optional<std::string_view> ShortUnitLabel(unsigned code) {
  for (const ShortLabel& entry : kShortLabels) {
    if (entry.code == code) return entry.label;
  }
  return std::nullopt;
}

std::string_view TemperatureLabel(bool fahrenheit) {
  return fahrenheit ? UnitTable[kUnitFahrenheit] : UnitTable[kUnitCelsius];
}

std::string_view DewPointLabel(bool fahrenheit) {
  return fahrenheit ? UnitTable[kUnitDewPointFahrenheit] : UnitTable[kUnitDewPointCelsius];
}

std::optional<std::string_view> PressureUnitLabel(uint8_t code) {
  switch (code) {
    case kPressureUnitMPa:
      return "MPa";
    case kPressureUnitBarg:
      return "barg";
    case kPressureUnitPsi:
      return "PSI";
    default:
      return std::nullopt;
  }
}

std::optional<double> DewPointInCelsius(double value, unsigned unitCode) {
  constexpr double kFahrenheitZero = 32.0;
  constexpr double kKelvinPerFahrenheit = 5.0 / 9.0;
  switch (unitCode) {
    case kUnitDewPointCelsius:
      return value;
    case kUnitDewPointFahrenheit:
      // 50 °F Td gives (50 - 32) × 5/9 = 10 ℃ Td.
      return (value - kFahrenheitZero) * kKelvinPerFahrenheit;
    default:
      // The atmospheric dew point codes 31 and 32 get no conversion here.
      return std::nullopt;
  }
}

std::optional<double> PressureInBarg(double value, unsigned unitCode) {
  switch (unitCode) {
    case kPressureUnitBarg:
      return value;
    case kPressureUnitMPa:
      // 0.7 MPa gives 7 barg, and 14.5037738 PSI gives 1 barg.
      return value / kMpaPerBar;
    case kPressureUnitPsi:
      return value / kPsiPerBar;
    default:
      return std::nullopt;
  }
}

}  // namespace korvin
