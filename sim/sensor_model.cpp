/*
 * Acts as a sensor on a serial line. Receive takes bytes at a given baud, reassembles request
 * frames for the link kind, answers them from its SensorState, and returns replies split into
 * timed chunks. Partial input is kept across calls and dropped on a baud change or on a silence
 * longer than the frame gap. On the profile F link, service frames are heard only after the
 * preamble at the preamble baud, and a change of fieldbus settings closes that mode again. Serve
 * logs each service request, answers refused commands with an error and executes the rest; Shape
 * then applies the standing and one-shot faults.
 */
#include "sim/sensor_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "protocol/commands.h"
#include "protocol/frames.h"
#include "sim/sensor_defaults.h"

namespace korvin::sim {

namespace {

// Ten bit times per byte, as for 8 data bits with one start bit and one stop bit.
constexpr double kBitsPerByte = 10.0;
constexpr double kUsPerSecond = 1e6;
// A silence this long ends whatever partial frame the sensor has heard, as on an RTU line;
// generous, because a pseudo-terminal hands over bytes with a few ms of jitter.
constexpr int64_t kFrameGapMinUs = 50'000;
// Four characters take longer than the 50 ms floor only below 800 baud.
constexpr int kFrameGapChars = 4;
// Group (two bytes) and sub (one byte) at the start of a body.
constexpr size_t kBodyHeader = 3;

constexpr int kDefaultShortBy = 3;
constexpr int kDefaultGarbage = 4;
constexpr int kDefaultSplitPieces = 3;
constexpr uint8_t kGarbagePattern[] = {0xA5, 0x5A, 0xFF, 0x00};
constexpr uint8_t kFlipAll = 0xFF;

// Time a burst takes on the wire; e.g. 8 bytes at 19200 baud take about 4167 µs.
int64_t BurstUs(size_t bytes, int baud) {
  if (baud <= 0) return 0;
  return std::llround(static_cast<double>(bytes) * kBitsPerByte * kUsPerSecond / baud);
}

// Group in bits 8–23 and sub in the low byte, so each pair gets its own key.
uint32_t Key(uint16_t group, uint8_t sub) {
  return static_cast<uint32_t>(group) << 8 | sub;
}

const CommandSpec* FindByName(std::string_view name) {
  for (const CommandSpec& command : Catalogue()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace

std::vector<uint8_t> Reply::Bytes() const {
  std::vector<uint8_t> all;
  for (const ReplyChunk& c : chunks) all.insert(all.end(), c.bytes.begin(), c.bytes.end());
  return all;
}

SensorModel::SensorModel(uint16_t deviceType, LinkKind link, Clock& clock)
    : SensorModel(MakeDefaultState(deviceType), link, clock) {}

SensorModel::SensorModel(SensorState state, LinkKind link, Clock& clock)
    : state_(std::move(state)), link_(link), clock_(clock), startUs_(clock.NowUs()) {}

// hash % 11 picks 0 to 10 steps of 0.1 ℃, and bit 15 of the hash picks the sign. The lag depends
// on whether a QCM is fitted. ProcessAt then follows the chamber.
void SensorModel::UseChamber(std::shared_ptr<Chamber> chamber) {
  // A fixed error between 0.5 and 1.5 ℃ Td of either sign, the same for the same serial number.
  constexpr uint32_t kHashFactor = 2654435761u;
  constexpr int kHashShift = 16;
  constexpr uint32_t kSteps = 11;
  constexpr double kStepC = 0.1;
  constexpr double kMinErrorC = 0.5;
  constexpr double kNoiseC = 0.005;
  const uint32_t hash = (state_.serialNumber * kHashFactor) >> kHashShift;
  const double error = (kMinErrorC + kStepC * (hash % kSteps)) * ((hash & 0x8000u) ? -1.0 : 1.0);
  const double lag = state_.HasQcm() ? Chamber::kQcmLagS : Chamber::kPolymerLagS;
  state_.process.chamber =
      std::make_shared<ChamberFollower>(std::move(chamber), lag, error, kNoiseC);
}

double SensorModel::SecondsAt(int64_t atUs) const {
  return static_cast<double>(atUs - startUs_) / kUsPerSecond;
}

// A profile F line then needs a new preamble before service frames are heard.
void SensorModel::ResetLink() {
  linkOpen_ = false;
  input_.clear();
}

bool SensorModel::Listening(int baud) const {
  switch (link_) {
    case LinkKind::kProfileF:
      // The service baud counts only once the preamble has opened the link.
      return baud == kPreambleBaud || (baud == kProfileFBaud && linkOpen_);
    case LinkKind::kProfileV:
    case LinkKind::kLegacy:
      return baud == kProfileVBaud;
  }
  return false;
}

std::vector<Reply> SensorModel::Receive(std::span<const uint8_t> bytes, int baud) {
  return Receive(bytes, baud, clock_.NowUs());
}

std::vector<Reply> SensorModel::Receive(std::span<const uint8_t> bytes, int baud, int64_t atUs) {
  std::vector<Reply> out;
  if (bytes.empty()) return out;
  // The burst is taken to end at atUs, so it began BurstUs earlier; the gap is measured from that
  // start to the previous burst's end.
  const int64_t firstUs = atUs - BurstUs(bytes.size(), baud);
  const int64_t gapUs = std::max(kFrameGapMinUs, BurstUs(kFrameGapChars, baud));
  if (baud != inputBaud_ || firstUs - lastByteUs_ > gapUs) input_.clear();
  inputBaud_ = baud;
  lastByteUs_ = atUs;
  // A burst at a baud the sensor is not listening to is counted, and it also wipes any partial
  // frame.
  if (!Listening(baud)) {
    input_.clear();
    ++ignoredBursts_;
    return out;
  }
  input_.insert(input_.end(), bytes.begin(), bytes.end());
  // Every outcome other than kNeedMore removes at least one byte, so the loop ends.
  while (!input_.empty()) {
    Parse result = Parse::kNeedMore;
    if (link_ == LinkKind::kLegacy) {
      result = ParseLegacy(out, atUs);
    } else if (link_ == LinkKind::kProfileV) {
      result = ParseAdapter(out, atUs);
    } else if (baud == kPreambleBaud) {
      result = ParsePreamble(out);
    } else {
      result = ParseEnvelope(out, atUs);
    }
    if (result == Parse::kNeedMore) break;
  }
  return out;
}

SensorModel::Parse SensorModel::ParsePreamble(std::vector<Reply>&) {
  const size_t n = std::min(input_.size(), kPreambleMatched);
  // On a mismatch, one byte is dropped and matching restarts at the next, so stray bytes before
  // the preamble are skipped.
  if (!std::equal(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(n),
                  kPreamble.begin())) {
    input_.erase(input_.begin());
    return Parse::kDropped;
  }
  if (input_.size() < kPreamble.size()) return Parse::kNeedMore;
  input_.erase(input_.begin(), input_.begin() + kPreamble.size());
  linkOpen_ = true;
  ++preamblesSeen_;
  return Parse::kDone;
}

// A bad address, function code or length byte drops one byte to resynchronise; a complete frame
// that fails a check is consumed whole and counted as damaged.
SensorModel::Parse SensorModel::ParseEnvelope(std::vector<Reply>& out, int64_t atUs) {
  if (input_[0] != kServiceAddress ||
      (input_.size() > 1 && input_[1] != EnvelopeFrame::kFunctionCode)) {
    input_.erase(input_.begin());
    return Parse::kDropped;
  }
  if (input_.size() < EnvelopeFrame::kHeader) return Parse::kNeedMore;
  const size_t serviceLength = input_[2];
  if (serviceLength < ServiceFrame::kOverhead + kBodyHeader) {
    input_.erase(input_.begin());
    return Parse::kDropped;
  }
  // The length byte gives the service frame's length; the envelope adds its own overhead in place
  // of the service overhead.
  const size_t total = serviceLength + EnvelopeFrame::kOverhead - ServiceFrame::kOverhead;
  if (input_.size() < total) return Parse::kNeedMore;
  std::vector<uint8_t> frame(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(total));
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(total));
  const uint8_t* service = frame.data() + EnvelopeFrame::kHeader;
  // The CRC over the whole envelope, its check bytes included, must be zero. The service frame
  // must repeat the length, its additive checksum must come to zero and its last byte must be 0.
  if (ComputeCrc16(frame.data(), total) != 0 || service[0] != kServiceAddress ||
      service[1] != serviceLength || AdditiveChecksum(service, serviceLength) != 0 ||
      service[serviceLength - 1] != 0) {
    ++damagedFrames_;
    return Parse::kDropped;
  }
  Serve({service + ServiceFrame::kPayloadOffset, serviceLength - ServiceFrame::kOverhead}, atUs,
        out);
  return Parse::kDone;
}

SensorModel::Parse SensorModel::ParseAdapter(std::vector<Reply>& out, int64_t atUs) {
  if (input_[0] != AdapterFrame::kStartByte ||
      (input_.size() > 1 && input_[1] != kServiceAddress)) {
    input_.erase(input_.begin());
    return Parse::kDropped;
  }
  if (input_.size() < AdapterFrame::kBodyOffset) return Parse::kNeedMore;
  const size_t length = input_[2];  // address to terminator
  if (length < ServiceFrame::kOverhead + kBodyHeader) {
    input_.erase(input_.begin());
    return Parse::kDropped;
  }
  // The length counts from address to terminator, so the start byte adds one.
  const size_t total = length + 1;
  if (input_.size() < total) return Parse::kNeedMore;
  std::vector<uint8_t> frame(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(total));
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(total));
  if (AdditiveChecksum(frame.data() + 1, length - 1) != 0 || frame[length] != 0) {
    ++damagedFrames_;
    return Parse::kDropped;
  }
  Serve({frame.data() + AdapterFrame::kBodyOffset, length - ServiceFrame::kOverhead}, atUs, out);
  return Parse::kDone;
}

SensorModel::Parse SensorModel::ParseLegacy(std::vector<Reply>& out, int64_t atUs) {
  const uint8_t byte = input_[0];
  input_.erase(input_.begin());
  if (byte != kLegacyProbe) return Parse::kDropped;
  ++legacyProbes_;
  // While the standing silent fault is on, a queued one-shot silent is not used up; the probe is
  // still counted.
  if (faults_.silent || TakeOneShot(Fault::kSilent)) return Parse::kDone;
  // The old sensor's answer: the probe byte, the dew point as a float and a checksum.
  std::vector<uint8_t> frame(kLegacyReplySize);
  frame[0] = kLegacyProbe;
  PutFloat(frame.data() + 1,
           static_cast<float>(ComputeReadings(state_, SecondsAt(atUs)).dewPointC));
  frame[kLegacyReplySize - 1] = AdditiveChecksum(frame.data(), kLegacyReplySize - 1);
  out.push_back(Shape(std::move(frame)));
  return Parse::kDone;
}

// A body shorter than the group and sub header is logged with those fields at their defaults.
void SensorModel::Serve(std::span<const uint8_t> body, int64_t atUs, std::vector<Reply>& out) {
  LoggedRequest entry;
  entry.atUs = atUs;
  if (body.size() >= kBodyHeader) {
    entry.group = GetU16(body.data());
    entry.sub = body[2];
    entry.payload.assign(body.begin() + kBodyHeader, body.end());
  }
  // The one-shot is taken first, so it is used up even while the standing silent fault is on;
  // silent requests are still logged.
  const bool oneShotSilent = TakeOneShot(Fault::kSilent);
  if (faults_.silent || oneShotSilent) {
    log_.push_back(std::move(entry));
    return;
  }
  CommandEffects effects;
  const auto refusal = refusals_.find(Key(entry.group, entry.sub));
  // A refused command is not executed, so the state does not change.
  const std::vector<uint8_t> payload = refusal != refusals_.end()
                                           ? RefusalPayload(refusal->second)
                                           : ExecuteCommand(state_, body, SecondsAt(atUs), effects);
  entry.status = payload.front();
  log_.push_back(std::move(entry));

  std::vector<uint8_t> frame = EncodeServiceFrame(kServiceAddress, payload.data(), payload.size());
  // Profile F wraps the service frame in an envelope; profile V sends the service frame as it is.
  if (link_ == LinkKind::kProfileF) frame = EncodeEnvelopeFrame(kServiceAddress, frame);
  out.push_back(Shape(std::move(frame)));
  // New fieldbus settings put the shared line back into fieldbus mode; the tool wakes the
  // service mode again with the preamble.
  if (effects.fieldbusChanged && link_ == LinkKind::kProfileF) linkOpen_ = false;
}

// Each call uses up one queued occurrence and drops the entry when it reaches zero.
bool SensorModel::TakeOneShot(Fault fault) {
  const auto it = oneShots_.find(fault);
  if (it == oneShots_.end() || it->second <= 0) return false;
  if (--it->second == 0) oneShots_.erase(it);
  return true;
}

void SensorModel::Corrupt(std::vector<uint8_t>& frame) const {
  if (frame.empty()) return;
  constexpr size_t kCrcLowFromEnd = 2;
  constexpr size_t kChecksumFromEnd = 2;
  // Changes a byte covered by the link's check: the second-last byte on profile F and profile V,
  // and the last byte on the legacy link.
  switch (link_) {
    case LinkKind::kProfileF:
      frame[frame.size() - kCrcLowFromEnd] ^= kFlipAll;
      break;
    case LinkKind::kProfileV:
      ++frame[frame.size() - kChecksumFromEnd];
      break;
    case LinkKind::kLegacy:
      frame.back() ^= kFlipAll;
      break;
  }
}

// Each one-shot kind is taken once per reply, in a fixed order, so one queued fault affects one
// reply.
Reply SensorModel::Shape(std::vector<uint8_t> frame) {
  ++replyCount_;
  const bool badCheck = TakeOneShot(Fault::kBadCheck);
  // replyCount_ counts every shaped reply, legacy ones included; with corruptEveryNth set to 3,
  // the 3rd, 6th and later multiples are corrupted.
  if (badCheck || (faults_.corruptEveryNth > 0 &&
                   replyCount_ % static_cast<uint64_t>(faults_.corruptEveryNth) == 0)) {
    Corrupt(frame);
  }
  int cut = faults_.shortBy;
  if (TakeOneShot(Fault::kShort)) cut = std::max(cut, kDefaultShortBy);
  cut = std::clamp(cut, 0, static_cast<int>(frame.size()) - 1);
  frame.resize(frame.size() - static_cast<size_t>(cut));

  int garbage = faults_.trailingGarbage;
  if (TakeOneShot(Fault::kTrailingGarbage)) garbage = std::max(garbage, kDefaultGarbage);
  // Garbage is appended after the cut, cycling through kGarbagePattern.
  for (int i = 0; i < garbage; ++i)
    frame.push_back(kGarbagePattern[i % std::size(kGarbagePattern)]);

  int64_t delay = responseDelayUs_;
  const bool slowOnce = TakeOneShot(Fault::kSlow);
  if (faults_.slow || slowOnce) delay += faults_.slowDelayUs;

  int pieces = faults_.splitPieces;
  if (TakeOneShot(Fault::kSplit)) pieces = std::max(pieces, kDefaultSplitPieces);
  // E.g. 10 bytes in 3 pieces split as 3, 3 and 4; only the first piece carries the response
  // delay, and later pieces wait splitGapUs.
  pieces = std::clamp(pieces, 1, static_cast<int>(std::max<size_t>(frame.size(), 1)));

  Reply reply;
  const size_t n = frame.size();
  size_t begin = 0;
  for (int p = 0; p < pieces; ++p) {
    const size_t end = n * static_cast<size_t>(p + 1) / static_cast<size_t>(pieces);
    ReplyChunk chunk;
    chunk.delayUs = p == 0 ? delay : faults_.splitGapUs;
    chunk.bytes.assign(frame.begin() + static_cast<std::ptrdiff_t>(begin),
                       frame.begin() + static_cast<std::ptrdiff_t>(end));
    reply.chunks.push_back(std::move(chunk));
    begin = end;
  }
  return reply;
}

// Runs a command directly, bypassing framing, faults, refusals and the log; its effects are
// discarded, so a fieldbus change leaves the link open.
std::vector<uint8_t> SensorModel::Execute(std::span<const uint8_t> body) {
  CommandEffects effects;
  return ExecuteCommand(state_, body, SecondsAt(clock_.NowUs()), effects);
}

void SensorModel::FailNext(Fault fault, int count) {
  // Counts add up; a count of zero or less is ignored.
  if (count > 0) oneShots_[fault] += count;
}

void SensorModel::Refuse(uint16_t group, uint8_t sub, uint32_t deviceError) {
  // Stays in force until StopRefusing or ClearFaults; a later call replaces the error.
  refusals_[Key(group, sub)] = deviceError;
}

void SensorModel::Refuse(std::string_view commandName, uint32_t deviceError) {
  if (const CommandSpec* command = FindByName(commandName))
    Refuse(command->group, command->sub, deviceError);
}

void SensorModel::StopRefusing(uint16_t group, uint8_t sub) {
  refusals_.erase(Key(group, sub));
}

void SensorModel::ClearFaults() {
  faults_ = FaultSettings{};
  oneShots_.clear();
  refusals_.clear();
}

size_t SensorModel::CountOf(uint16_t group, uint8_t sub) const {
  // Silent and refused requests are logged too, so they are counted.
  return static_cast<size_t>(std::count_if(log_.begin(), log_.end(), [&](const LoggedRequest& r) {
    return r.group == group && r.sub == sub;
  }));
}

size_t SensorModel::CountOf(std::string_view commandName) const {
  const CommandSpec* command = FindByName(commandName);
  return command == nullptr ? 0 : CountOf(command->group, command->sub);
}

// replyCount_ is kept, so the corruptEveryNth cadence continues.
void SensorModel::ClearLog() {
  log_.clear();
  preamblesSeen_ = 0;
  legacyProbes_ = 0;
  ignoredBursts_ = 0;
  damagedFrames_ = 0;
}

// The body is copied to the body offset of a buffer with 16 spare bytes; the wrap fills in header
// and trailer and returns the final length. The legacy link ignores body and address and sends
// only the probe byte.
std::vector<uint8_t> FrameRequest(LinkKind link, std::span<const uint8_t> body, uint8_t address) {
  constexpr size_t kRoom = 16;
  std::vector<uint8_t> frame(body.size() + kRoom);
  switch (link) {
    case LinkKind::kProfileF: {
      std::memcpy(frame.data() + EnvelopeFrame::kBodyOffset, body.data(), body.size());
      frame.resize(WrapProfileF(frame.data(), body.size(), address));
      return frame;
    }
    case LinkKind::kProfileV: {
      std::memcpy(frame.data() + AdapterFrame::kBodyOffset, body.data(), body.size());
      frame.resize(WrapProfileV(frame.data(), body.size(), address));
      return frame;
    }
    case LinkKind::kLegacy:
      break;
  }
  return {kLegacyProbe};
}

}  // namespace korvin::sim
