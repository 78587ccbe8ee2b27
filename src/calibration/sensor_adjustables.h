#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "calibration/calibration_record.h"
#include "device/device_record.h"
#include "protocol/protocol_context.h"

namespace korvin {

// Everything the calibration dialogs change in the sensor that can be read back: the user
// offsets, the user calibration (flags, count, points, coefficients) and the analogue output's
// calibration record. Read before an adjustment and after it, it says what the adjustment
// changed, and writing the earlier state back undoes it.
struct SensorAdjustables {
  static constexpr size_t kPoints = 10;
  static constexpr size_t kSegments = 9;
  static constexpr size_t kAnalogueRecordSize = 37;

  std::optional<float> polymerOffset;  // %, when the sensor has the polymer element
  std::optional<float> qcmOffset;      // ℃ Td, when it has the QCM element
  uint8_t flags = 0;
  uint8_t count = 0;
  std::array<float, kPoints> reference{};
  std::array<float, kPoints> measured{};
  std::array<std::array<float, 2>, kSegments> coefficients{};  // A1, A0
  std::optional<std::array<uint8_t, kAnalogueRecordSize>> analogue;

  bool operator==(const SensorAdjustables&) const = default;
};

// Reads them all (each command with the dialogs' attempts); nothing when a read fails.
std::optional<SensorAdjustables> ReadAdjustables(ProtocolContext& context,
                                                 const DeviceRecord& record);

// Every value that differs, with its name and unit as the calibration record names them.
std::vector<AdjustedValue> AdjustedValues(const SensorAdjustables& before,
                                          const SensorAdjustables& after);

// Writes back what differs between `now` and `wanted`, in the order End calibration writes;
// false at the first write that fails.
bool WriteAdjustables(ProtocolContext& context, const SensorAdjustables& now,
                      const SensorAdjustables& wanted);

}  // namespace korvin
