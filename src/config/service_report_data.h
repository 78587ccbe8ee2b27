#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "config/settings_backup.h"
#include "device/service_log.h"
#include "reports/service_report.h"

namespace korvin {

// The texts of a service report: the identity and every setting from `backup` (taken as the
// report is made), the changes from the service log's rows, the calibration summary lines.
ServiceReportInput MakeServiceReport(const SettingsBackup& backup,
                                     const std::vector<ServiceLogRow>& changes,
                                     const std::string& technician,
                                     const std::vector<std::string>& calibration = {});

// `folder`/SERIAL_YYYYMMDD-HHMMSS.pdf from the backup's serial number and time.
std::filesystem::path ServiceReportPath(const std::filesystem::path& folder,
                                        const SettingsBackup& backup);

}  // namespace korvin
