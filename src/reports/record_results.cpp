/*
 * Turns a calibration record's as-found and as-left points into per-channel results for the
 * certificate, each with an expanded uncertainty from a three-term budget and a verdict under the
 * given decision rule. A small table of known channels gives each one's resolution, decimal places
 * and title, with fallbacks for a channel not in it. PrintableUnit rewrites the record's unit text
 * for printing.
 */
#include "reports/record_results.h"

#include <cmath>

namespace korvin {

namespace {

struct ChannelInfo {
  std::string_view name;
  std::string_view title;
  double resolution;
  int places;
};
constexpr ChannelInfo kChannels[] = {
    {"dew_point", "Dew point", 0.001, 3},
    {"pressure", "Pressure", 0.0001, 4},
    {"analogue_output", "Analogue output", 0.0001, 4},
};
constexpr int kOtherPlaces = 4;

constexpr std::string_view kAsFound = "as-found";
constexpr std::string_view kAsLeft = "as-left";
constexpr double kCoverage = 2;
constexpr double kTwelve = 12;

// Linear search by exact name; null for a channel not in the table, which each caller turns into
// its own fallback.
const ChannelInfo* Find(std::string_view channel) {
  for (const ChannelInfo& info : kChannels) {
    if (info.name == channel) return &info;
  }
  return nullptr;
}

}  // namespace

double ChannelResolution(std::string_view channel) {
  const ChannelInfo* info = Find(channel);
  return info != nullptr ? info->resolution : 0;
}

int ChannelPlaces(std::string_view channel) {
  const ChannelInfo* info = Find(channel);
  return info != nullptr ? info->places : kOtherPlaces;
}

std::string ChannelTitle(std::string_view channel) {
  const ChannelInfo* info = Find(channel);
  // A channel not in the table keeps its own name as title.
  return std::string(info != nullptr ? info->title : channel);
}

std::string PrintableUnit(std::string_view unit) {
  std::string out;
  constexpr std::string_view kCelsius = "℃";
  for (size_t at = 0; at < unit.size();) {
    // Compares the UTF-8 bytes of "℃" at each position; any other byte is copied on its own, so
    // other multi-byte characters pass through unchanged, e.g. "m℃" becomes "m°C".
    if (unit.substr(at, kCelsius.size()) == kCelsius) {
      out += "°C";
      at += kCelsius.size();
    } else {
      out += unit[at++];
    }
  }
  return out;
}

std::vector<ChannelResults> RecordResults(const RecordFile& record, DecisionRule rule) {
  std::vector<ChannelResults> channels;
  for (const RecordFile::Point& p : record.points) {
    // Points of any other phase are left out of the results.
    if (p.phase != kAsFound && p.phase != kAsLeft) continue;
    ChannelResults* channel = nullptr;
    for (ChannelResults& c : channels) {
      if (c.channel == p.channel) channel = &c;
    }
    if (channel == nullptr) {
      ChannelResults c;
      c.channel = p.channel;
      c.unit = p.unit;
      c.resolution = ChannelResolution(p.channel);
      // The first reference for this channel is used; without one referenceU stays 0 and adds
      // nothing to the budget.
      for (const RecordFile::Reference& ref : record.references) {
        if (ref.channel == p.channel) {
          c.referenceU = std::fabs(ref.uncertainty);
          c.referenceName = ref.name;
          break;
        }
      }
      channels.push_back(std::move(c));
      // This pointer stays valid only until the next push_back, which happens only in a later
      // iteration after it is re-found.
      channel = &channels.back();
    }
    PointResult r;
    r.reference = p.reference;
    r.reading = p.mean;
    r.error = p.error;
    r.tolerance = p.tolerance;
    r.uReference = channel->referenceU / kCoverage;
    // With n of 0 the repeatability term is 0 instead of dividing by zero.
    r.uRepeatability = p.n > 0 ? p.sigma / std::sqrt(static_cast<double>(p.n)) : 0;
    r.uResolution = channel->resolution / std::sqrt(kTwelve);
    // Example: reference U 0.2 gives 0.1, σ 0.03 with n 9 gives 0.01, resolution 0.001 gives about
    // 0.00029; 2·√(0.01 + 0.0001 + 0.00000008) ≈ 0.201.
    r.expanded =
        kCoverage * std::sqrt(r.uReference * r.uReference + r.uRepeatability * r.uRepeatability +
                              r.uResolution * r.uResolution);
    r.verdict = std::string(Verdict(r.error, r.tolerance, r.expanded, rule));
    (p.phase == kAsFound ? channel->asFound : channel->asLeft).push_back(std::move(r));
  }
  return channels;
}

}  // namespace korvin
