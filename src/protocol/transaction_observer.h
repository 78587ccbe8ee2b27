#pragma once

#include <cstdint>
#include <span>

#include "protocol/commands.h"
#include "protocol/result_codes.h"

namespace korvin {

// One transaction of the catalogue as it ended: the command, the payload that went out, the
// reply's data after the status (empty unless it succeeded) and the result.
struct CompletedTransaction {
  const CommandSpec& command;
  std::span<const uint8_t> payload;
  std::span<const uint8_t> reply;
  ResultCode result;
};

// Told of every catalogue transaction of a link once it has ended, successful or not. Installed
// on the link by whoever keeps a record of the traffic (service log, calibration records); the
// dialogs do not know about it.
class TransactionObserver {
 public:
  virtual ~TransactionObserver() = default;
  virtual void OnTransaction(const CompletedTransaction& done) = 0;
};

// True for the commands that change what the sensor holds or does: writes, set-ups and the
// procedures the sensor runs itself.
bool ChangesSensor(const CommandSpec& command);

}  // namespace korvin
