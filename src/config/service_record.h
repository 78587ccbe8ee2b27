#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "config/auto_backup.h"
#include "device/service_log.h"
#include "protocol/service_link.h"

namespace korvin {

// What the application keeps of the work on a sensor: the service log of every write, installed
// on the link for the object's life, and the backup taken before the first write of each
// connection. The dialogs know nothing of it; the application tells it of connections and of
// the dialog or procedure it opens.
class ServiceRecord {
 public:
  ServiceRecord(ServiceLink& link, const std::filesystem::path& reportFolder, std::string tool,
                std::function<std::string()> now, ServiceLog::Report report);
  ~ServiceRecord();
  ServiceRecord(const ServiceRecord&) = delete;
  ServiceRecord& operator=(const ServiceRecord&) = delete;

  void Connected(const DeviceRecord& record);
  void Disconnected();

  // Before a dialog or procedure opens: the log names it from now on and, when it may write,
  // the connection's backup is taken first (once per connection).
  AutoBackup::Outcome Before(const std::string& procedure, bool mayWrite,
                             const DeviceRecord& record);

  ServiceLog& log() { return log_; }
  const std::function<std::string()>& now() const { return now_; }
  // When the current connection was made (ISO 8601 with offset); empty before the first.
  const std::string& connectedAt() const { return connectedAt_; }
  AutoBackup& backup() { return backup_; }

 private:
  ServiceLink& link_;
  std::function<std::string()> now_;
  std::string connectedAt_;
  ServiceLog log_;
  AutoBackup backup_;
};

}  // namespace korvin
