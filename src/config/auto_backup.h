#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "config/settings_backup.h"

namespace korvin {

// The backup the tool takes by itself before the first write of a connection: once per
// connection, into the backup folder, keeping the newest kBackupsKept per sensor.
class AutoBackup {
 public:
  struct Outcome {
    bool taken = false;  // a backup was written now
    std::filesystem::path file;
    std::string error;  // why none could be taken (the work goes on)
  };

  // `folder` is the backup folder; `now` gives the ISO 8601 local time with offset.
  AutoBackup(std::filesystem::path folder, std::string tool, std::function<std::string()> now);

  // A new connection: the next EnsureBefore() takes a backup again.
  void NewConnection() { done_ = false; }
  bool done() const { return done_; }

  // Before anything that may write: reads every setting and saves them, once per connection.
  // A failed read or write is told in the outcome and not tried again on this connection.
  Outcome EnsureBefore(ProtocolContext& context, const DeviceRecord& record);

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::string tool_;
  std::function<std::string()> now_;
  bool done_ = false;
};

}  // namespace korvin
