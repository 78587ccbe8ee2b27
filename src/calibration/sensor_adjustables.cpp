/*
 * Reads the user-adjustable calibration state of a sensor, compares two such snapshots and writes
 * back only what differs. ReadAdjustables fetches the offsets that match the element set, the user
 * calibration flags, the point count, the reference and measured points and the per-segment
 * coefficients. When the sensor has an analogue output, it also fetches the raw analogue
 * calibration record. Any failed read discards the whole snapshot. AdjustedValues lists each
 * changed field with its name, unit, before and after values. WriteAdjustables sends one write per
 * differing group in a fixed order and stops at the first failure.
 */
#include "calibration/sensor_adjustables.h"

#include <string>

#include "device/device_types.h"
#include "forms/task_dialog.h"
#include "protocol/commands.h"

namespace korvin {

namespace {

constexpr uint8_t kPolymerUserOffset = 1;
constexpr uint8_t kQcmUserOffset = 3;

// Fields of the analogue calibration record, as the calibration data view names them.
struct AnalogueField {
  size_t offset;
  const char* name;
  const char* unit;
};
// These are byte offsets into the raw analogue record, each read as a float with GetFloat. For
// example, the 4 mA scaling is the float at bytes 13 to 16.
constexpr AnalogueField kAnalogueFields[] = {
    {5, "Analogue output A1", ""},    {9, "Analogue output A0", ""},
    {13, "Scaling at 4 mA", ""},      {17, "Scaling at 20 mA", ""},
    {21, "Measured current 1", "mA"}, {25, "Measured current 2", "mA"},
    {29, "Reference DAC 1", ""},      {33, "Reference DAC 2", ""},
};

void Compare(std::vector<AdjustedValue>& out, const std::string& name, const char* unit,
             double before, double after) {
  // Values are compared exactly, with no tolerance, and only differing ones are listed, so
  // identical snapshots give an empty vector.
  if (before != after) out.push_back({name, unit, before, after});
}

}  // namespace

std::optional<SensorAdjustables> ReadAdjustables(ProtocolContext& context,
                                                 const DeviceRecord& record) {
  SensorAdjustables a;
  const auto read = [&](const RequestBuilder& request, void* destination, size_t size) {
    // Every read goes through RunAttempts, and its result counts as success or failure of that
    // read.
    return RunAttempts(context, request, destination, static_cast<uint8_t>(size));
  };
  // kElementBoth reads both offsets. An element set that is none of the three leaves both
  // optionals empty.
  const bool polymer = record.elementSet == kElementPolymer || record.elementSet == kElementBoth;
  const bool qcm = record.elementSet == kElementQcm || record.elementSet == kElementBoth;
  float value = 0.0f;
  if (polymer) {
    if (!read(ReadOffset(kPolymerUserOffset), &value, sizeof value)) return std::nullopt;
    a.polymerOffset = value;
  }
  if (qcm) {
    if (!read(ReadOffset(kQcmUserOffset), &value, sizeof value)) return std::nullopt;
    a.qcmOffset = value;
  }
  // The flags and the count are each read as a single byte.
  if (!read(ReadUserCalibrationFlags(), &a.flags, 1)) return std::nullopt;
  if (!read(ReadUserCalibrationCount(), &a.count, 1)) return std::nullopt;
  if (!read(ReadUserCalibrationReference(), a.reference.data(), sizeof a.reference)) {
    return std::nullopt;
  }
  if (!read(ReadUserCalibrationMeasured(), a.measured.data(), sizeof a.measured)) {
    return std::nullopt;
  }
  for (size_t k = 0; k < SensorAdjustables::kSegments; ++k) {
    if (!read(ReadUserCalibrationCoefficients(static_cast<uint8_t>(k)), a.coefficients[k].data(),
              sizeof a.coefficients[k])) {
      return std::nullopt;
    }
  }
  // Without an analogue output, `analogue` stays empty, and AdjustedValues then skips the analogue
  // fields.
  if (record.HasAnalogueOutput()) {
    std::array<uint8_t, SensorAdjustables::kAnalogueRecordSize> analogue{};
    if (!read(ReadAnalogueCalibration(), analogue.data(), analogue.size())) return std::nullopt;
    a.analogue = analogue;
  }
  return a;
}

std::vector<AdjustedValue> AdjustedValues(const SensorAdjustables& before,
                                          const SensorAdjustables& after) {
  std::vector<AdjustedValue> out;
  // An offset is compared only when both snapshots hold it; if either lacks it, nothing is
  // reported for it.
  if (before.polymerOffset && after.polymerOffset) {
    Compare(out, "Polymer user offset", "%", *before.polymerOffset, *after.polymerOffset);
  }
  if (before.qcmOffset && after.qcmOffset) {
    Compare(out, "QCM user offset", "℃ Td", *before.qcmOffset, *after.qcmOffset);
  }
  Compare(out, "User calibration flags", "", before.flags, after.flags);
  Compare(out, "User calibration count", "", before.count, after.count);
  for (size_t i = 0; i < SensorAdjustables::kPoints; ++i) {
    const std::string k = std::to_string(i + 1);
    Compare(out, "User calibration reference " + k, "℃ Td", before.reference[i],
            after.reference[i]);
    Compare(out, "User calibration measured " + k, "℃ Td", before.measured[i], after.measured[i]);
  }
  for (size_t i = 0; i < SensorAdjustables::kSegments; ++i) {
    const std::string k = std::to_string(i + 1);
    Compare(out, "Segment " + k + " A1", "", before.coefficients[i][0], after.coefficients[i][0]);
    Compare(out, "Segment " + k + " A0", "", before.coefficients[i][1], after.coefficients[i][1]);
  }
  if (before.analogue && after.analogue) {
    for (const AnalogueField& f : kAnalogueFields) {
      Compare(out, f.name, f.unit, GetFloat(before.analogue->data() + f.offset),
              GetFloat(after.analogue->data() + f.offset));
    }
  }
  return out;
}

bool WriteAdjustables(ProtocolContext& context, const SensorAdjustables& now,
                      const SensorAdjustables& wanted) {
  const auto write = [&](const RequestBuilder& request) { return RunAttempts(context, request); };
  // The optionals themselves are compared. So a `now` without this offset also leads to a write
  // whenever `wanted` has one.
  if (wanted.polymerOffset && now.polymerOffset != wanted.polymerOffset &&
      !write(WriteOffset(kPolymerUserOffset, *wanted.polymerOffset))) {
    return false;
  }
  if (wanted.qcmOffset && now.qcmOffset != wanted.qcmOffset &&
      !write(WriteOffset(kQcmUserOffset, *wanted.qcmOffset))) {
    return false;
  }
  for (size_t k = 0; k < SensorAdjustables::kSegments; ++k) {
    // A segment whose coefficients all match is skipped. Otherwise A1 and A0 are written together
    // in one command.
    if (now.coefficients[k] == wanted.coefficients[k]) continue;
    if (!write(WriteUserCalibrationCoefficients(static_cast<uint8_t>(k), wanted.coefficients[k][0],
                                                wanted.coefficients[k][1]))) {
      return false;
    }
  }
  // Count, reference, measured and flags are written in this order after the coefficients. A
  // failure partway returns false and leaves the earlier writes on the sensor.
  if (now.count != wanted.count && !write(SetCalibrationPointCount(wanted.count))) return false;
  if (now.reference != wanted.reference && !write(WriteUserCalibrationReference(wanted.reference)))
    return false;
  if (now.measured != wanted.measured && !write(WriteUserCalibrationMeasured(wanted.measured)))
    return false;
  if (now.flags != wanted.flags && !write(WriteUserCalibrationFlags(wanted.flags))) return false;
  if (wanted.analogue && now.analogue != wanted.analogue &&
      !write(WriteAnalogueCalibration(*wanted.analogue))) {
    return false;
  }
  return true;
}

}  // namespace korvin
