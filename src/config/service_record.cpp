/*
 * Couples a service log and an auto backup to a service link. The log observes the link from
 * construction to destruction. Connected and Disconnected set the sensor the log names, and Before
 * names the procedure and, when it may write, first has the backup ensured.
 */
#include "config/service_record.h"

namespace korvin {

ServiceRecord::ServiceRecord(ServiceLink& link, const std::filesystem::path& reportFolder,
                             std::string tool, std::function<std::string()> now,
                             ServiceLog::Report report)
    : link_(link),
      now_(now),
      log_(reportFolder / kServiceLogFolder, CurrentAuthor(tool, now), std::move(report)),
      backup_(reportFolder / kBackupFolder, tool, now) {
  link_.AddObserver(&log_);
}

ServiceRecord::~ServiceRecord() {
  link_.RemoveObserver(&log_);
}

// Also clears the procedure and starts the backup's new connection; connectedAt_ keeps its old
// value when there is no clock.
void ServiceRecord::Connected(const DeviceRecord& record) {
  if (now_) connectedAt_ = now_();
  log_.SetSensor(std::to_string(record.serialNumber));
  log_.SetProcedure({});
  backup_.NewConnection();
}

void ServiceRecord::Disconnected() {
  log_.SetSensor({});
}

AutoBackup::Outcome ServiceRecord::Before(const std::string& procedure, bool mayWrite,
                                          const DeviceRecord& record) {
  AutoBackup::Outcome outcome;
  if (mayWrite) outcome = backup_.EnsureBefore(link_.context(), record);
  log_.SetProcedure(procedure);
  return outcome;
}

}  // namespace korvin
