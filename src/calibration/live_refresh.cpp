/*
 * Implements LiveRefresh's tick: Tick holds the busy flag around one measurement read, and Read
 * converts the reply and keeps the count of failures in a row.
 */
#include "calibration/live_refresh.h"

#include <array>

#include "protocol/commands.h"
#include "protocol/transaction.h"
#include "tables/number_format.h"
#include "tables/units.h"

namespace korvin {

LiveRefresh::Outcome LiveRefresh::Tick(ProtocolContext& context, std::string& text) {
  if (busy_) return Outcome::kSkipped;
  busy_ = true;
  const Outcome outcome = Read(context, text);
  // After kGaveUp the flag stays held, so later ticks return kSkipped until Release() is called.
  if (outcome != Outcome::kGaveUp) busy_ = false;
  return outcome;
}

LiveRefresh::Outcome LiveRefresh::Read(ProtocolContext& context, std::string& text) {
  constexpr uint8_t kOneChannel = 1;
  // A buffer of its own: a tick pumped during another transaction never writes into the
  // buffers of the procedure that waits.
  std::array<uint8_t, kMeasurementRecordSize> record{};
  if (RunTransaction(context, ReadMeasurements(channel_, kOneChannel), record.data(),
                     static_cast<uint8_t>(record.size())) == kOk) {
    constexpr size_t kUnitOffset = 5;
    failures_ = 0;
    // The unit code is byte 5 of the measurement record. It is stored even when the conversion
    // below fails.
    unitCode_ = record[kUnitOffset];
    const float raw = GetFloat(record.data());
    std::optional<double> value = raw;
    if (convert_ == Convert::kToDewPointCelsius) value = DewPointInCelsius(raw, unitCode_);
    if (convert_ == Convert::kToPressureBarg) value = PressureInBarg(raw, unitCode_);
    value_ = value;
    // On an unknown unit, value_ becomes empty and `text` keeps its previous content.
    if (!value) return Outcome::kUnknownUnit;
    text = FormatFixed(*value, places_);
    return Outcome::kValue;
  }
  // A success resets the count, so only failures in a row add up. With kFailuresToGiveUp at 3, the
  // first two failures return kFailed and the third returns kGaveUp with the count reset.
  if (++failures_ < kFailuresToGiveUp) return Outcome::kFailed;
  failures_ = 0;
  return Outcome::kGaveUp;
}

}  // namespace korvin
