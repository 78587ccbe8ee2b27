#include "views/trend_buffer.h"

#include <algorithm>

namespace korvin {

TrendBuffer::TrendBuffer(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

void TrendBuffer::Clear() {
  // The memory stays: the next connection fills it again.
  ring_.clear();
  first_ = 0;
  end_ = 0;
  ++generation_;
  segmentPending_ = true;
  epochs_.assign(1, Epoch{channels_, 0});
}

void TrendBuffer::BeginSegment(const TrendChannels& channels) {
  if (channels != channels_) {
    channels_ = channels;
    if (empty() || epochs_.back().firstSequence == end_) {
      // No sample in the current epoch yet: it simply takes the new channels.
      epochs_.back().channels = channels;
    } else {
      epochs_.push_back(Epoch{channels, end_});
    }
  }
  segmentPending_ = true;
}

const TrendChannels& TrendBuffer::ChannelsOf(const TrendSample& sample) const {
  return epochs_[std::min<size_t>(sample.epoch, epochs_.size() - 1)].channels;
}

bool TrendBuffer::InCurrentUnit(const TrendSample& sample, int channel) const {
  return sample.epoch + 1 == epochs_.size() ||
         ChannelsOf(sample).unitLabels[channel] == channels_.unitLabels[channel];
}

std::vector<uint64_t> TrendBuffer::UnitChanges() const {
  std::vector<uint64_t> changes;
  for (size_t e = 1; e < epochs_.size(); ++e) {
    const uint64_t sequence = epochs_[e].firstSequence;
    if (sequence >= first_ && sequence < end_) changes.push_back(sequence);
  }
  return changes;
}

void TrendBuffer::Append(int64_t timeMs, const std::array<float, kTrendChannelCount>& values,
                         const std::array<uint8_t, kTrendChannelCount>& decimals) {
  // A line drawn back in time would cross the one before it.
  const bool starts = segmentPending_ || empty() || timeMs < Newest().timeMs;
  const TrendSample sample{timeMs, values, decimals, starts ? end_ : Newest().segment,
                           static_cast<uint32_t>(epochs_.size() - 1)};
  segmentPending_ = false;
  if (ring_.size() < capacity_) {
    // Until the buffer is full, sequence n lies at index n: push_back keeps At() valid.
    ring_.push_back(sample);
  } else {
    ring_[end_ % capacity_] = sample;
    ++first_;
  }
  ++end_;
}

}  // namespace korvin
