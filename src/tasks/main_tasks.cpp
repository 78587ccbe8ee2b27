/*
 * Builds the dialog behind a main-window task button and ties it to the environment's protocol
 * link through WatchLink. Each enum value maps to one dialog class. The calibration data dialog is
 * given a factory, so it can later open a CCertificate with the same environment and its own
 * input.
 */
#include "tasks/main_tasks.h"

#include "calibration/c_cali_select.h"
#include "calibration/c_calibration_data.h"
#include "config/c_communication_select.h"
#include "config/c_service_info.h"
#include "config/c_setting.h"
#include "config/c_settings_file.h"
#include "reports/c_certificate.h"

namespace korvin {

namespace {

std::unique_ptr<TaskDialog> MakeDialog(MainTask task, TaskEnvironment& environment) {
  switch (task) {
    case MainTask::kSensorSettings:
      return std::make_unique<CSetting>(environment);
    case MainTask::kCalibration:
      return std::make_unique<CCaliSelect>(environment);
    case MainTask::kCommunication:
      return std::make_unique<CCommunicationSelect>(environment);
    case MainTask::kSensorInfo:
      return std::make_unique<CServiceInfo>(environment);
    case MainTask::kSettingsFile:
      return std::make_unique<CSettingsFile>(environment);
    case MainTask::kCalibrationData:
      return std::make_unique<CCalibrationData>(
          environment, [](TaskEnvironment& env, const CertificateInput& input) {
            return std::unique_ptr<TaskDialog>(std::make_unique<CCertificate>(env, input));
          });
  }
  // Reached only for a value outside the enumerators, and then no link is watched.
  return nullptr;
}

}  // namespace

std::unique_ptr<TaskDialog> MakeMainTaskDialog(MainTask task, TaskEnvironment& environment) {
  std::unique_ptr<TaskDialog> dialog = MakeDialog(task, environment);
  if (dialog) dialog->WatchLink(environment.protocol());
  return dialog;
}

}  // namespace korvin
