/*
 * Takes the one backup that comes before the first write of a connection. EnsureBefore() reads
 * every setting through ReadSettings(), stamps the result with the tool name and the time from
 * now_ (empty when no clock was given), and saves it under DefaultBackupPath(). Only after a
 * successful save does it prune the folder for that serial number.
 */
#include "config/auto_backup.h"

namespace korvin {

AutoBackup::AutoBackup(std::filesystem::path folder, std::string tool,
                       std::function<std::string()> now)
    : folder_(std::move(folder)), tool_(std::move(tool)), now_(std::move(now)) {}

AutoBackup::Outcome AutoBackup::EnsureBefore(ProtocolContext& context, const DeviceRecord& record) {
  Outcome outcome;
  if (done_) return outcome;
  // done_ is set before the read, so a failed read or save is not tried again until
  // NewConnection() clears it.
  done_ = true;
  std::optional<SettingsBackup> backup = ReadSettings(context, record, outcome.error);
  if (!backup) {
    outcome.error = "No backup was taken before the first write: " + outcome.error;
    return outcome;
  }
  backup->tool = tool_;
  backup->time = now_ ? now_() : std::string();
  outcome.file = DefaultBackupPath(folder_, *backup);
  if (!SaveBackup(*backup, outcome.file)) {
    outcome.error = "No backup was taken before the first write: " + outcome.file.string() +
                    " cannot be written";
    return outcome;
  }
  PruneBackups(folder_, backup->identity.serialNumber);
  outcome.taken = true;
  return outcome;
}

}  // namespace korvin
