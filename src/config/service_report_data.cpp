/*
 * Turns a settings backup, service log rows and calibration lines into the texts of a service
 * report, and names its PDF file. The report number and the file name both carry a compact
 * digits-only stamp of the backup's time.
 */
#include "config/service_report_data.h"

#include <cstdio>

namespace korvin {

namespace {

// "2026-12-13T11:20:05+01:00" -> "20261213-112005"
std::string Stamp(const std::string& time) {
  // Only the first 19 characters are used, so any offset is dropped. A '-' goes in when 'T'
  // follows exactly eight digits. A shorter or empty time gives a shorter or empty stamp.
  std::string stamp;
  for (char c : time.substr(0, 19)) {
    if (c >= '0' && c <= '9') stamp += c;
    if (stamp.size() == 8 && c == 'T') stamp += '-';
  }
  return stamp;
}

std::string Capitalised(std::string text) {
  // Only an ASCII lowercase first letter changes: subtracting 32 maps 'a'..'z' to 'A'..'Z'.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  return text;
}

}  // namespace

ServiceReportInput MakeServiceReport(const SettingsBackup& backup,
                                     const std::vector<ServiceLogRow>& changes,
                                     const std::string& technician,
                                     const std::vector<std::string>& calibration) {
  ServiceReportInput input;
  const BackupIdentity& id = backup.identity;
  input.reportNumber = "SR-" + std::to_string(id.serialNumber) + "-" + Stamp(backup.time);
  // A full time "YYYY-MM-DDTHH:MM:SS..." becomes "YYYY-MM-DD HH:MM:SS"; a time shorter than 19
  // characters is kept as it is.
  input.date = backup.time.size() >= 19
                   ? backup.time.substr(0, 10) + " " + backup.time.substr(11, 8)
                   : backup.time;
  input.technician = technician;
  char type[8];
  // Printed as four upper-case hex digits after 0x; snprintf never writes past the 8-byte buffer.
  std::snprintf(type, sizeof type, "0x%04X", id.deviceType);
  input.identity = {{"Device name", id.deviceName},
                    {"Device type", type},
                    {"Serial no.", std::to_string(id.serialNumber)},
                    {"Item no.", std::to_string(id.itemNumber)},
                    {"FW version", id.firmware},
                    {"HW version", id.hardware}};
  for (const BackupGroup& group : backup.groups) {
    ServiceReportInput::Section section{Capitalised(group.name), {}};
    for (const BackupSetting& s : group.settings) {
      // Settings the backup did not compare are marked "(as read)".
      section.rows.emplace_back(s.key, SettingText(s) + (s.compared ? "" : " (as read)"));
    }
    input.settings.push_back(std::move(section));
  }
  for (const ServiceLogRow& row : changes) {
    input.changes.push_back(
        {row.time, row.procedure, row.command, row.before, row.after, row.result});
  }
  input.calibration = calibration;
  return input;
}

std::filesystem::path ServiceReportPath(const std::filesystem::path& folder,
                                        const SettingsBackup& backup) {
  return folder /
         (std::to_string(backup.identity.serialNumber) + "_" + Stamp(backup.time) + ".pdf");
}

}  // namespace korvin
