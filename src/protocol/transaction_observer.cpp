/*
 * Sorts catalogue commands into those that change the sensor, judged by their name's prefix.
 */
#include "protocol/transaction_observer.h"

namespace korvin {

bool ChangesSensor(const CommandSpec& command) {
  const std::string_view name = command.name;
  return name.starts_with("Write") || name.starts_with("Set") || name.starts_with("Calibrate");
}

}  // namespace korvin
