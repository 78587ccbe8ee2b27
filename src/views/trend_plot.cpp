/*
 * Turns the trend buffer's samples into one set of polylines per channel, with at most a low and a
 * high point per time bucket, and works out round ticks for the time and value axes. Update()
 * first picks the time range: the zoomed view, a live span ending at the newest sample, or
 * everything kept. It then picks a bucket width from that range's length and columns_. DropOld()
 * trims buckets that fell out of the range or the buffer, and Gather() appends the samples from
 * next_ on. BuildLines() rebuilds lines_ from every bucket on each call. The setters only raise
 * fresh_, and the next Update() then throws away all gathered state before gathering again.
 */
#include "views/trend_plot.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvin {

namespace {

// Room above and below the lines, as a share of their height.
constexpr double kValueMargin = 0.05;
// A flat line gets this share of its value above and below, but at least kMinValueMargin.
constexpr double kFlatMargin = 0.01;
constexpr double kMinValueMargin = 0.5;
// Tick steps within a power of ten, the last also the step for "10".
constexpr std::array<double, 5> kNiceSteps = {1.0, 2.0, 2.5, 5.0, 10.0};
constexpr int kMaxPlaces = 9;
constexpr double kPlacesTolerance = 1e-6;

// Rounds towards negative infinity for a positive divisor, where `/` truncates towards zero:
// FloorDiv(-1500, 1000) is -2, so -1500 lands in the bucket starting at -2000; -1500 / 1000 would
// give -1.
int64_t FloorDiv(int64_t value, int64_t divisor) {
  const int64_t quotient = value / divisor;
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

}  // namespace

// Linear search of the table; a span not listed falls back to its first entry.
const TrendSpanChoice& SpanChoice(TrendSpan span) {
  for (const TrendSpanChoice& choice : kTrendSpans) {
    if (choice.span == span) return choice;
  }
  return kTrendSpans.front();
}

// An unchanged span keeps the gathered buckets; a new one makes the next Update() start from
// scratch.
void TrendPlot::SetSpan(TrendSpan span) {
  if (span == span_) return;
  span_ = span;
  fresh_ = true;
}

void TrendPlot::SetColumns(int columns) {
  // At least one column, so BucketFor() always compares against a positive count.
  columns = std::max(columns, 1);
  if (columns == columns_) return;
  columns_ = columns;
  fresh_ = true;
}

// Already live: nothing to regather.
void TrendPlot::Live() {
  if (!view_) return;
  view_.reset();
  fresh_ = true;
}

void TrendPlot::SetView(const TimeRange& view) {
  TimeRange wanted = view;
  // fromMs stays and toMs moves so the length lies within [kMinViewMs, kMaxViewMs]: {0, 2000}
  // becomes {0, 10000}, and a reversed range gets kMinViewMs.
  const int64_t length = std::clamp<int64_t>(wanted.toMs - wanted.fromMs, kMinViewMs, kMaxViewMs);
  wanted.toMs = wanted.fromMs + length;
  if (view_ == wanted) return;
  view_ = wanted;
  fresh_ = true;
}

void TrendPlot::ZoomAt(int64_t atMs, double factor) {
  // A factor that is NaN, infinite, zero or negative is ignored.
  if (!std::isfinite(factor) || factor <= 0) return;
  // Live, the zoom starts from the range drawn last.
  const TimeRange now = view_.value_or(range_);
  const double length = static_cast<double>(now.toMs - now.fromMs);
  const double wanted =
      std::clamp(length * factor, static_cast<double>(kMinViewMs), static_cast<double>(kMaxViewMs));
  // share is where atMs lies across the current range, and the new range keeps it there: range
  // 0..60000, atMs 45000, factor 0.5 gives share 0.75, wanted 30000, from 45000 - 22500 = 22500,
  // view 22500..52500. A zero-length range zooms about its middle.
  const double share = length > 0 ? static_cast<double>(atMs - now.fromMs) / length : 0.5;
  const auto from = static_cast<int64_t>(std::llround(static_cast<double>(atMs) - share * wanted));
  SetView({from, from + static_cast<int64_t>(std::llround(wanted))});
}

void TrendPlot::Pan(int64_t deltaMs) {
  // Panning while live freezes the range drawn last, shifted by deltaMs.
  const TimeRange now = view_.value_or(range_);
  SetView({now.fromMs + deltaMs, now.toMs + deltaMs});
}

// A bucket width of 0 never equals the one BucketFor() returns, so the next Update() always sets
// the width and regathers from the buffer's first sequence.
void TrendPlot::Reset() {
  buckets_.clear();
  next_ = 0;
  bucketMs_ = 0;
  fromMs_ = std::numeric_limits<int64_t>::min();
}

// Doubles from one second until the range holds at most columns_ buckets: one hour over 600
// columns tries 3600, 1800 and 900 buckets, then stops at 450 buckets of 8000 ms.
int64_t TrendPlot::BucketFor(int64_t lengthMs) const {
  int64_t bucket = kBaseBucketMs;
  while (lengthMs / bucket > columns_) bucket *= 2;
  return bucket;
}

bool TrendPlot::Update(uint64_t endSequence, int64_t nowMs) {
  // Other units: what was gathered in the old ones must be gathered again without them.
  if (fresh_ || buffer_.generation() != generation_ || buffer_.epochCount() != epochCount_) {
    Reset();
    generation_ = buffer_.generation();
    epochCount_ = buffer_.epochCount();
    fresh_ = false;
  }
  // An endSequence past the buffer's end is clipped to it.
  const uint64_t first = buffer_.firstSequence();
  const uint64_t end = std::min(endSequence, buffer_.endSequence());
  const int64_t lengthMs = SpanChoice(span_).lengthMs;

  TimeRange range;
  if (view_) {
    range = *view_;
  } else if (end <= first) {
    buckets_.clear();
    next_ = end;
    range.toMs = nowMs;
    range.fromMs = nowMs - (lengthMs > 0 ? lengthMs : kMinAllSpanMs);
  } else if (lengthMs > 0) {
    range.toMs = buffer_.At(end - 1).timeMs;
    range.fromMs = range.toMs - lengthMs;
  } else {
    // "All" runs from the oldest kept sample, at least kMinAllSpanMs long.
    range.fromMs = buffer_.At(first).timeMs;
    range.toMs = std::max(buffer_.At(end - 1).timeMs, range.fromMs + kMinAllSpanMs);
  }

  end_ = end;
  if (end <= first) {
    buckets_.clear();
    next_ = end;
  } else {
    const int64_t bucketMs = BucketFor(range.toMs - range.fromMs);
    // A span that starts earlier than before (the wall clock was set back) may take in samples
    // that were dropped already.
    if (bucketMs != bucketMs_ || range.fromMs < fromMs_) {
      bucketMs_ = bucketMs;
      buckets_.clear();
      next_ = first;
    }
    // Remembered so the next call can tell whether the range starts earlier than this one.
    fromMs_ = range.fromMs;
    DropOld(range.fromMs);
    // max() skips samples the buffer has dropped since the last call.
    Gather(std::max(next_, first), end, range.fromMs);
    next_ = end;
  }

  // The old lines are moved out so BuildLines() refills lines_ and the two can be compared.
  const std::array<std::vector<PlotLine>, kTrendChannelCount> before = std::move(lines_);
  BuildLines();
  // Any change of range, segment count, segment or point in any channel counts; the loop stops at
  // the first difference.
  bool changed = range != range_;
  for (int c = 0; c < kTrendChannelCount && !changed; ++c) {
    const auto& a = before[c];
    const auto& b = lines_[c];
    changed = a.size() != b.size() ||
              !std::equal(a.begin(), a.end(), b.begin(), [](const PlotLine& x, const PlotLine& y) {
                return x.segment == y.segment && x.points == y.points;
              });
  }
  range_ = range;
  return changed;
}

void TrendPlot::DropOld(int64_t fromMs) {
  const uint64_t first = buffer_.firstSequence();
  std::deque<Bucket> kept;
  for (Bucket& bucket : buckets_) {
    // With 1000 ms buckets, index 4 covers 4000..4999 and is dropped once fromMs reaches 5000.
    if (bucket.lastSequence < first || (bucket.index + 1) * bucketMs_ <= fromMs) continue;
    // Within a segment time only goes forward, so the first sample is the oldest.
    if (bucket.firstSequence >= first && buffer_.At(bucket.firstSequence).timeMs >= fromMs) {
      kept.push_back(bucket);
      continue;
    }
    // Some of its samples are gone: gather what is left of it again. The samples of a bucket
    // are consecutive, so nothing else lies between its first and its last.
    Bucket rest{bucket.segment, bucket.index, 0, 0, {}};
    bool any = false;
    for (uint64_t sequence = std::max(bucket.firstSequence, first); sequence <= bucket.lastSequence;
         ++sequence) {
      const TrendSample& sample = buffer_.At(sequence);
      if (sample.timeMs < fromMs) continue;
      if (!any) rest.firstSequence = sequence;
      any = true;
      Merge(rest, sample, sequence);
    }
    // A bucket whose remaining samples all lie before fromMs disappears.
    if (any) kept.push_back(rest);
  }
  buckets_.swap(kept);
}

void TrendPlot::Gather(uint64_t from, uint64_t end, int64_t fromMs) {
  for (uint64_t sequence = from; sequence < end; ++sequence) {
    const TrendSample& sample = buffer_.At(sequence);
    if (sample.timeMs < fromMs || (view_ && sample.timeMs > view_->toMs)) continue;
    // FloorDiv keeps times before 1970 in the right bucket.
    const int64_t index = FloorDiv(sample.timeMs, bucketMs_);
    // A change of segment or bucket index opens a new bucket, so buckets follow sample order and
    // never span two segments.
    if (buckets_.empty() || buckets_.back().segment != sample.segment ||
        buckets_.back().index != index) {
      buckets_.push_back(Bucket{sample.segment, index, sequence, sequence, {}});
    }
    Merge(buckets_.back(), sample, sequence);
  }
}

void TrendPlot::Merge(Bucket& bucket, const TrendSample& sample, uint64_t sequence) const {
  bucket.lastSequence = sequence;
  for (int c = 0; c < kTrendChannelCount; ++c) {
    const double value = sample.values[c];
    // A value the sensor could not measure has no place on an axis, nor one in other units.
    if (!std::isfinite(value) || !buffer_.InCurrentUnit(sample, c)) continue;
    const PlotPoint point{static_cast<double>(sample.timeMs), value};
    Extremes& e = bucket.channels[c];
    // The first counted value is both low and high; on equal values the earlier point is kept.
    if (e.count == 0) {
      e.low = point;
      e.high = point;
    } else if (value < e.low.value) {
      e.low = point;
    } else if (value > e.high.value) {
      e.high = point;
    }
    ++e.count;
  }
}

void TrendPlot::BuildLines() {
  const TrendChannels& channels = buffer_.channels();
  for (int c = 0; c < kTrendChannelCount; ++c) {
    std::vector<PlotLine>& lines = lines_[c];
    lines.clear();
    // A hidden channel gets no lines.
    if (!channels.Shows(c)) continue;
    for (const Bucket& bucket : buckets_) {
      const Extremes& e = bucket.channels[c];
      if (e.count == 0) continue;
      if (lines.empty() || lines.back().segment != bucket.segment) {
        lines.push_back(PlotLine{bucket.segment, {}});
      }
      Polyline& points = lines.back().points;
      // A single sample, or equal extremes at the same time, gives one point.
      if (e.low == e.high) {
        points.push_back(e.low);
      } else if (e.low.timeMs <= e.high.timeMs) {
        points.push_back(e.low);
        points.push_back(e.high);
      } else {
        points.push_back(e.high);
        points.push_back(e.low);
      }
    }
  }
}

std::vector<int64_t> TrendPlot::unitChangeTimes() const {
  std::vector<int64_t> times;
  for (uint64_t sequence : buffer_.UnitChanges()) {
    // Only changes already taken in by the last Update() count.
    if (sequence >= end_) continue;
    const int64_t time = buffer_.At(sequence).timeMs;
    if (time >= range_.fromMs && time <= range_.toMs) times.push_back(time);
  }
  return times;
}

std::optional<uint64_t> TrendPlot::SampleNear(int64_t timeMs, int64_t withinMs) const {
  std::optional<uint64_t> nearest;
  int64_t best = withinMs;
  const uint64_t end = std::min(end_, buffer_.endSequence());
  // Linear scan of every kept sample; with `<=` a later sample wins a tie in distance. Nothing
  // within withinMs gives nullopt.
  for (uint64_t sequence = buffer_.firstSequence(); sequence < end; ++sequence) {
    const int64_t distance = std::abs(buffer_.At(sequence).timeMs - timeMs);
    if (distance <= best) {
      best = distance;
      nearest = sequence;
    }
  }
  return nearest;
}

ValueRange TrendPlot::valueRange(int channel) const {
  ValueRange range;
  for (const PlotLine& line : lines_[channel]) {
    for (const PlotPoint& p : line.points) {
      if (!range.valid) {
        range = {p.value, p.value, true};
      } else {
        range.min = std::min(range.min, p.value);
        range.max = std::max(range.max, p.value);
      }
    }
  }
  // A channel with no points gets back an invalid range.
  if (!range.valid) return range;
  const double height = range.max - range.min;
  // 10..20 becomes 9.5..20.5; a flat line at 100 gets max(1, 0.5) and becomes 99..101; one at 0
  // becomes -0.5..0.5.
  const double margin = height > 0 ? height * kValueMargin
                                   : std::max(std::abs(range.max) * kFlatMargin, kMinValueMargin);
  range.min -= margin;
  range.max += margin;
  return range;
}

TimeTicks RoundTimeTicks(const TimeRange& range, int maxTicks, int64_t utcOffsetMs) {
  constexpr int64_t kSecond = 1000;
  constexpr int64_t kMinute = 60 * kSecond;
  constexpr int64_t kHour = 60 * kMinute;
  constexpr std::array<int64_t, 18> kSteps = {
      kSecond, 2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond,
      kMinute, 2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
      kHour,   2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   24 * kHour};
  TimeTicks ticks;
  const int64_t length = range.toMs - range.fromMs;
  // An empty or reversed range, or no ticks allowed, gives no ticks and step 0.
  if (length <= 0 || maxTicks < 1) return ticks;
  ticks.stepMs = kSteps.back();
  for (int64_t step : kSteps) {
    // length / step + 1 is the most ticks a step can put in the range: ten minutes with maxTicks
    // 11 passes over 30 s (21 ticks) and takes one minute (11).
    if (length / step + 1 <= maxTicks) {
      ticks.stepMs = step;
      break;
    }
  }
  // Longer than the days allow: whole multiples of a day.
  while (length / ticks.stepMs + 1 > maxTicks) ticks.stepMs += kSteps.back();
  // The first multiple of the step, counted on the local clock, at or after the start.
  const int64_t localFrom = range.fromMs + utcOffsetMs;
  // With the local clock an hour ahead and a 15-minute step, a start of 10:17 UTC is 11:17 local,
  // floors to 11:15, steps to 11:30, and the first tick is 10:30 UTC.
  int64_t tick = FloorDiv(localFrom, ticks.stepMs) * ticks.stepMs;
  if (tick < localFrom) tick += ticks.stepMs;
  // Ticks are turned back into UTC and run up to and including toMs.
  for (; tick - utcOffsetMs <= range.toMs; tick += ticks.stepMs) {
    ticks.timesMs.push_back(tick - utcOffsetMs);
  }
  return ticks;
}

AxisScale NiceScale(const ValueRange& range, int targetTicks) {
  AxisScale scale;
  // No points, a flat range or fewer than two ticks keeps the default 0..1 with 2 ticks.
  if (!range.valid || !(range.max > range.min) || targetTicks < 2) return scale;
  // 0.3..2.1 with 5 ticks: rawStep 0.45, magnitude 0.1, first nice multiple at least 0.45 is 0.5.
  const double rawStep = (range.max - range.min) / (targetTicks - 1);
  const double magnitude = std::pow(10.0, std::floor(std::log10(rawStep)));
  double step = magnitude * kNiceSteps.back();
  for (double nice : kNiceSteps) {
    if (magnitude * nice >= rawStep) {
      step = magnitude * nice;
      break;
    }
  }
  // Then min is floor(0.6) * 0.5 = 0, max is ceil(4.2) * 0.5 = 2.5, ticks 6, and the loop below
  // gives 1 decimal.
  scale.min = std::floor(range.min / step) * step;
  scale.max = std::ceil(range.max / step) * step;
  scale.ticks = static_cast<int>(std::lround((scale.max - scale.min) / step)) + 1;
  // The fewest places that show every tick exactly: 0.25 needs two, 0.5 one, 5 none.
  double scaled = step;
  // The tolerance scales with the step, and no more than kMaxPlaces places are ever added.
  while (scale.decimals < kMaxPlaces &&
         std::abs(scaled - std::round(scaled)) > kPlacesTolerance * scaled) {
    scaled *= 10;
    ++scale.decimals;
  }
  return scale;
}

}  // namespace korvin
