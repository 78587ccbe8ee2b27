#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"
#include "protocol/transaction_observer.h"

namespace korvin {

// The folder below the report folder that holds one log per sensor, SERIAL.jsonl.
inline constexpr char kServiceLogFolder[] = "Service log";
inline constexpr char kServiceLogFormat[] = "korvin-service-log";
inline constexpr int kServiceLogVersion = 1;

// Who writes: the login name, the machine, the program, and the local time of each line.
struct ServiceLogAuthor {
  std::string user;
  std::string host;
  std::string tool;
  // ISO 8601 local time with its offset, "2026-12-13T11:20:05+01:00".
  std::function<std::string()> now;
};

// The author as the running program is: login name and host name of this machine.
ServiceLogAuthor CurrentAuthor(std::string tool, std::function<std::string()> now);

// One line of a service log as `korvin-cli log` prints it.
struct ServiceLogRow {
  std::string time;
  std::string user;
  std::string procedure;
  std::string command;
  std::string before;
  std::string after;
  std::string result;
};

// Every write the tool sends to the connected sensor, one JSON line each in
// `folder`/SERIAL.jsonl: time, author, dialog or procedure, the command by name with its decoded
// payload, the value the sensor held before (when the tool had read it on this connection) and
// the result. Installed on the service link as an observer; the dialogs do not know about it.
// Each line goes out with one append and is pushed to the disk. A log that cannot be written is
// reported once (through `report`) and stops nothing.
class ServiceLog final : public TransactionObserver {
 public:
  using Report = std::function<void(const std::string& message)>;

  ServiceLog(std::filesystem::path folder, ServiceLogAuthor author, Report report = {});

  // The sensor the following lines belong to; an empty serial logs nothing (no sensor). A new
  // sensor forgets the values read from the previous one.
  void SetSensor(const std::string& serial);
  // The dialog or procedure that runs now ("Sensor settings", "Restore"); the lines name it.
  void SetProcedure(std::string name) { procedure_ = std::move(name); }
  const std::string& procedure() const { return procedure_; }

  void OnTransaction(const CompletedTransaction& done) override;

  // A step the tool takes itself that is no single command (a re-link that failed before it
  // could ask the sensor anything): one line with the event's name and whether it worked.
  void LogEvent(std::string_view name, bool ok, std::string_view detail = {});

  std::filesystem::path path() const;
  const ServiceLogAuthor& author() const { return author_; }
  int linesWritten() const { return linesWritten_; }
  // The lines logged since the sensor was set, whether or not the file took them.
  const std::vector<ServiceLogRow>& connectionRows() const { return connectionRows_; }
  bool failed() const { return failed_; }

 private:
  void Append(JsonValue line);
  JsonValue Head();

  std::filesystem::path folder_;
  ServiceLogAuthor author_;
  Report report_;
  std::string serial_;
  std::string procedure_;
  // The last reply of every read on this connection, by read command and its payload, and
  // what a write put there since: the "before" of the next write to it.
  std::map<std::string, std::vector<uint8_t>> known_;
  // A successful Modbus write re-links; its ReadDeviceType is logged as the re-link.
  bool relinkPending_ = false;
  std::vector<ServiceLogRow> connectionRows_;
  int linesWritten_ = 0;
  bool failed_ = false;
};

// The payload of a command decoded field by field: numbers, lists of ten values, and records
// as objects of their named fields with their raw bytes in hex.
JsonValue DecodePayload(const CommandSpec& command, std::span<const uint8_t> payload);
// Bytes as "0A 1B ...".
std::string HexBytes(std::span<const uint8_t> bytes);

struct ServiceLogRead {
  std::vector<ServiceLogRow> rows;
  int unreadable = 0;  // lines that are no service log line (a torn last line after a crash)
};

// The lines of one log whose time is at or after `since` (an ISO date or date and time, compared
// on its own length); nothing when the file cannot be opened.
std::optional<ServiceLogRead> ReadServiceLog(const std::filesystem::path& file,
                                             std::string_view since = {});

// A decoded value as one short text: numbers as they are, lists and records compact.
std::string ValueText(const JsonValue& value);

}  // namespace korvin
