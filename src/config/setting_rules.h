#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "device/device_types.h"

namespace korvin {

// What the sensor settings dialog reads and writes, and how, shared with the backup and the
// restore so that both send exactly the dialog's bytes.
namespace setting_rules {

// The static pressure compensation record, as it goes over the wire. Only the static pressure is
// ever written; the enable byte and the coefficients go back exactly as read.
inline constexpr size_t kCompensationSize = 17;
inline constexpr size_t kCompensationEnable = 0;
inline constexpr size_t kCompensationStaticPressure = 1;
inline constexpr size_t kCompensationMinus70 = 5;
inline constexpr size_t kCompensationMinus40 = 9;
inline constexpr size_t kCompensationMinus95 = 13;
inline constexpr uint8_t kCompensationOn = 1;

inline constexpr uint8_t kFlagOn = 1;
// The second filter grade travels with 100 added, modulo 256.
inline constexpr uint8_t kSecondGradeOffset = 100;

// Display channel bits; bits 4 ... 7 go back as they were read.
inline constexpr uint8_t kDisplayBitTemperature = 0x01;
inline constexpr uint8_t kDisplayBitAltDewPoint = 0x02;
inline constexpr uint8_t kDisplayBitDewPoint = 0x04;
inline constexpr uint8_t kDisplayBitPressure = 0x08;
inline constexpr uint8_t kDisplayChannelBits = 0x0F;

// Temperature unit codes as WriteUnit takes them.
inline constexpr uint8_t kWireCelsius = 1;
inline constexpr uint8_t kWireFahrenheit = 2;

// ReadOffset / WriteOffset indexes of the user offsets.
inline constexpr uint8_t kPolymerUserOffset = 1;
inline constexpr uint8_t kQcmUserOffset = 3;
inline constexpr uint8_t kUserCalibrationOn = 0x01;

// These types keep no atmospheric pressure: it is neither read nor written.
constexpr bool SkipsAtmosphericPressure(uint16_t type) {
  return type == kDeviceType1035 || type == kDeviceType1037 || type == kDeviceType1400;
}

// Only these types may have a display of their own, so only they are asked about one.
constexpr bool MayHaveDisplay(uint16_t type) {
  return type == 0x1024 || type == 0x1030 || type == 0x1032 || type == 0x103A;
}

// The display bits the dialog writes: the four channel bits from the screen, the pressure bit
// only with a pressure sensor, the upper bits as the sensor had them.
constexpr uint8_t DisplayBits(uint8_t sensorBits, uint8_t channelBits, bool pressureSensor) {
  uint8_t bits = static_cast<uint8_t>((sensorBits & ~kDisplayChannelBits) |
                                      (channelBits & kDisplayChannelBits));
  if (!pressureSensor) bits = static_cast<uint8_t>(bits & ~kDisplayBitPressure);
  return bits;
}

}  // namespace setting_rules

}  // namespace korvin
