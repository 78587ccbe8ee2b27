/*
 * Builds a SensorLine: with a device type, a SensorModel on the profile F link with real-time
 * response delay, placed in the chamber if one is given, sits behind a SimSerialPort; without one,
 * a POSIX serial port is used.
 */
#include "sim/sensor_line.h"

#include "platform/posix_serial_port.h"
#include "sim/sim_serial_port.h"

namespace korvin::sim {

SensorLine OpenSensorLine(std::optional<uint16_t> simulatedType, Clock& clock,
                          std::shared_ptr<Chamber> chamber) {
  SensorLine line;
  if (simulatedType) {
    line.model = std::make_unique<SensorModel>(*simulatedType, LinkKind::kProfileF, clock);
    line.model->SetResponseDelayUs(kRealTimeResponseDelayUs);
    if (chamber) line.model->UseChamber(std::move(chamber));
    line.port = std::make_unique<SimSerialPort>(*line.model, clock);
  } else {
    line.port = std::make_unique<PosixSerialPort>();
  }
  return line;
}

}  // namespace korvin::sim
