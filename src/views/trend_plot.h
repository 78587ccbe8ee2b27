#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "views/trend_buffer.h"

namespace korvin {

// How much of the trend is drawn: a span that ends at the newest sample, or everything.
enum class TrendSpan { kTenMinutes, kOneHour, kAll };

struct TrendSpanChoice {
  TrendSpan span;
  std::string_view caption;
  int64_t lengthMs;  // 0 for everything
  int timeTicks;     // labels on the time axis: a minute apart for 10 minutes, 10 for an hour
};
inline constexpr std::array<TrendSpanChoice, 3> kTrendSpans = {{
    {TrendSpan::kTenMinutes, "Last 10 minutes", 10 * 60 * 1000, 11},
    {TrendSpan::kOneHour, "Last hour", 60 * 60 * 1000, 7},
    {TrendSpan::kAll, "All", 0, 7},
}};
const TrendSpanChoice& SpanChoice(TrendSpan span);

struct PlotPoint {
  double timeMs = 0;  // milliseconds since 1970-01-01 UTC, as a date-time axis counts
  double value = 0;
  bool operator==(const PlotPoint&) const = default;
};
using Polyline = std::vector<PlotPoint>;

// One unbroken line: the drawn points of one polling segment.
struct PlotLine {
  uint64_t segment = 0;  // sequence number of the segment's first sample
  Polyline points;
};

struct TimeRange {
  int64_t fromMs = 0;
  int64_t toMs = 0;
  bool operator==(const TimeRange&) const = default;
};

struct ValueRange {
  double min = 0;
  double max = 0;
  bool valid = false;  // false while the channel has no points
};

// A value axis that reads well: its ends and ticks on multiples of 1, 2, 2.5 or 5 times a power
// of ten, with as many decimal places as the tick step needs.
struct AxisScale {
  double min = 0;
  double max = 1;
  int ticks = 2;
  int decimals = 0;
};
AxisScale NiceScale(const ValueRange& range, int targetTicks);

// The time axis's ticks at round times: every 1, 2, 5, 10, 15 or 30 seconds, 1, 2, 5, 10, 15 or
// 30 minutes, 1, 2, 3, 6 or 12 hours or whole days, the shortest step that gives at most
// `maxTicks` ticks in `range`. Round in local time: `utcOffsetMs` is what the local clock is
// ahead of UTC.
struct TimeTicks {
  int64_t stepMs = 0;
  std::vector<int64_t> timesMs;
};
TimeTicks RoundTimeTicks(const TimeRange& range, int maxTicks, int64_t utcOffsetMs);

// The lines a trend draws for its span, at most two points per pixel column: the samples are
// gathered into buckets of a power-of-two number of seconds (one second while the span fits
// the plot's width), and a bucket of more than one sample is drawn by its lowest and its highest
// value in the order they were taken, so a spike stays visible however long the span.
// Update() works incrementally: new samples go into the newest bucket, buckets that left the
// span or the buffer are dropped, and everything is gathered again only when the bucket width
// must change (a doubling, for "All") or the span starts earlier than before (a clock set back).
class TrendPlot {
 public:
  static constexpr int64_t kBaseBucketMs = 1000;
  // The span "All" covers at least this much, so its first minute does not fill the plot.
  static constexpr int64_t kMinAllSpanMs = 60 * 1000;
  static constexpr int kDefaultColumns = 600;

  explicit TrendPlot(const TrendBuffer& buffer) : buffer_(buffer) {}

  void SetSpan(TrendSpan span);
  TrendSpan span() const { return span_; }
  // The plot's width in pixels.
  void SetColumns(int columns);
  int columns() const { return columns_; }

  // Live, the span ends at the newest sample. Zoomed or panned, the plot shows a fixed stretch
  // of time until Live() again.
  static constexpr int64_t kMinViewMs = 10 * 1000;
  static constexpr int64_t kMaxViewMs = 31LL * 24 * 60 * 60 * 1000;
  bool live() const { return !view_.has_value(); }
  void Live();
  // Shows `factor` times the length of time shown now (below 1: zooms in), `atMs` staying where
  // it is on the axis; at least kMinViewMs, at most kMaxViewMs.
  void ZoomAt(int64_t atMs, double factor);
  // Moves the stretch shown by `deltaMs` (positive: later).
  void Pan(int64_t deltaMs);
  void SetView(const TimeRange& view);

  // Takes in the buffer's samples before `endSequence` (the buffer's endSequence() unless
  // paused). `nowMs` places the span while there is no sample. True when the lines or the
  // time range changed.
  bool Update(uint64_t endSequence, int64_t nowMs);

  const std::vector<PlotLine>& lines(int channel) const { return lines_[channel]; }
  const TimeRange& timeRange() const { return range_; }
  ValueRange valueRange(int channel) const;
  int64_t bucketMs() const { return bucketMs_; }
  // The times within the range drawn where the units changed.
  std::vector<int64_t> unitChangeTimes() const;
  // The kept sample nearest to `timeMs` up to the end drawn, when one lies within `withinMs`.
  std::optional<uint64_t> SampleNear(int64_t timeMs, int64_t withinMs) const;

 private:
  struct Extremes {
    int count = 0;
    PlotPoint low;
    PlotPoint high;
  };
  struct Bucket {
    uint64_t segment = 0;
    int64_t index = 0;
    uint64_t firstSequence = 0;
    uint64_t lastSequence = 0;
    std::array<Extremes, kTrendChannelCount> channels;
  };

  void Reset();
  int64_t BucketFor(int64_t lengthMs) const;
  void Merge(Bucket& bucket, const TrendSample& sample, uint64_t sequence) const;
  // Drops buckets that left the buffer or lie before `fromMs`, and gathers a bucket again when
  // only some of its samples did.
  void DropOld(int64_t fromMs);
  // Adds the samples from `from` to before `end` that lie at or after `fromMs` and, zoomed, not
  // after the end of the view.
  void Gather(uint64_t from, uint64_t end, int64_t fromMs);
  void BuildLines();

  const TrendBuffer& buffer_;
  TrendSpan span_ = TrendSpan::kTenMinutes;
  std::optional<TimeRange> view_;
  size_t epochCount_ = 0;
  uint64_t end_ = 0;
  int columns_ = kDefaultColumns;
  uint64_t generation_ = 0;
  bool fresh_ = true;
  int64_t bucketMs_ = kBaseBucketMs;
  uint64_t next_ = 0;   // the first sequence number not gathered yet
  int64_t fromMs_ = 0;  // where the span started at the last update
  std::deque<Bucket> buckets_;
  std::array<std::vector<PlotLine>, kTrendChannelCount> lines_;
  TimeRange range_;
};

}  // namespace korvin
