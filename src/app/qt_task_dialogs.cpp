/*
 * Opens each main-window task as a modal dialog. Every Open* method passes its MainTask to Open,
 * which builds the task environment from the context, asks MakeMainTaskDialog for the dialog and
 * runs it in a FormView over the parent window.
 */
#include "app/qt_task_dialogs.h"

#include "views/form_view.h"

namespace korvin {

void QtTaskDialogs::Open(MainTask task, TaskContext& context) {
  TaskEnvironment environment = EnvironmentFor(context);
  const std::unique_ptr<TaskDialog> dialog = MakeMainTaskDialog(task, environment);
  // A null dialog opens nothing. The override function is called at each opening, so a Ui set
  // after construction is still used; without one FormView gets null.
  if (dialog) FormView::Run(*dialog, &pump_, parent_, uiOverride_ ? uiOverride_() : nullptr);
}

void QtTaskDialogs::OpenCalibration(TaskContext& context) {
  Open(MainTask::kCalibration, context);
}
void QtTaskDialogs::OpenSensorSettings(TaskContext& context) {
  Open(MainTask::kSensorSettings, context);
}
void QtTaskDialogs::OpenCommunication(TaskContext& context) {
  Open(MainTask::kCommunication, context);
}
void QtTaskDialogs::OpenSensorInfo(TaskContext& context) {
  Open(MainTask::kSensorInfo, context);
}
void QtTaskDialogs::OpenCalibrationData(TaskContext& context) {
  Open(MainTask::kCalibrationData, context);
}
void QtTaskDialogs::OpenSettingsFile(TaskContext& context) {
  Open(MainTask::kSettingsFile, context);
}

}  // namespace korvin
