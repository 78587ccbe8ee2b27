#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reports/certificate_texts.h"
#include "reports/record_file.h"

namespace korvin {

// The results of a calibration record as the certificate states them: per channel the as-found
// and the as-left points with the expanded uncertainty U (k = 2) of each from a small budget,
// and the verdict under the certificate's decision rule.
//
// Budget of one point: the reference's standard uncertainty (its expanded U / 2), the
// repeatability of the reading (σ / √n) and the resolution of the sensor's value (its last
// digit / √12), combined as the root of the sum of squares and multiplied by 2.
struct PointResult {
  double reference = 0;
  double reading = 0;
  double error = 0;
  double uReference = 0;
  double uRepeatability = 0;
  double uResolution = 0;
  double expanded = 0;  // U, k = 2
  double tolerance = 0;
  std::string verdict;
};

struct ChannelResults {
  std::string channel;        // as the record names it
  std::string unit;           // as the record writes it
  double referenceU = 0;      // the reference's expanded uncertainty the budget uses
  std::string referenceName;  // which reference that is; empty without one
  double resolution = 0;
  std::vector<PointResult> asFound;
  std::vector<PointResult> asLeft;
};

// The last digit of a channel's values as the record stores them (dew point 0.001, pressure and
// current 0.0001); 0 for a channel it does not know.
double ChannelResolution(std::string_view channel);
// Decimal places of a channel's values.
int ChannelPlaces(std::string_view channel);
// "Dew point", "Pressure", "Analogue output"; another channel's own name.
std::string ChannelTitle(std::string_view channel);

// The channels in the order their first point was taken.
std::vector<ChannelResults> RecordResults(const RecordFile& record, DecisionRule rule);

// A unit as the certificate prints it: "℃" becomes "°C" (Helvetica has no ℃).
std::string PrintableUnit(std::string_view unit);

}  // namespace korvin
