/*
 * Runs a task dialog without a window. A static table maps each command name to its main-window
 * task, the button that opens it from that task's entry dialog (empty when the entry is the
 * target) and its screen. Run builds the entry dialog, opens it and, if needed, presses that
 * button. A nested Host attached to each dialog takes its callbacks: it answers questions, inputs
 * and file choosers from queues in the options, keeps the dialog's timers and echoes messages.
 * When the target opens, Opened runs the steps through RunSteps, letting dialogs opened on top
 * take the steps that match their controls, then prints the dialog as text or JSON.
 */
#include "cli/headless_session.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>

#include "calibration/c_analog_cali.h"
#include "calibration/c_cali_select.h"
#include "calibration/c_calibration_check.h"
#include "calibration/c_calibration_data.h"
#include "calibration/c_manual_calibration.h"
#include "calibration/c_pressure_cali.h"
#include "calibration/c_reference_instruments.h"
#include "config/c_modbus_setting.h"
#include "config/c_service_info.h"
#include "config/c_setting.h"
#include "config/c_settings_file.h"
#include "platform/json.h"
#include "platform/scoped_flag.h"
#include "reports/c_certificate.h"

namespace korvin {

namespace {

constexpr int64_t kUsPerSecond = 1'000'000;

// Kind names for the JSON output; kHeading, and any value not listed, gives "heading".
std::string KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::kField:
      return "field";
    case ControlKind::kText:
      return "text";
    case ControlKind::kCheck:
      return "check";
    case ControlKind::kList:
      return "list";
    case ControlKind::kRadio:
      return "radio";
    case ControlKind::kButton:
      return "button";
    case ControlKind::kProgress:
      return "progress";
    case ControlKind::kPicture:
      return "picture";
    case ControlKind::kHeading:
      break;
  }
  return "heading";
}

// {"OK", "Cancel"} gives "\"OK\", \"Cancel\"".
std::string Quoted(const std::vector<std::string>& labels) {
  std::string text;
  for (const std::string& l : labels) {
    if (!text.empty()) text += ", ";
    text += "\"" + l + "\"";
  }
  return text;
}

// The default suffix is added only when the path has none: "report" with "pdf" gives "report.pdf",
// while "report.txt" is kept.
std::string SaveTarget(const std::filesystem::path& file, std::string_view defaultSuffix) {
  if (defaultSuffix.empty() || file.has_extension()) return file.string();
  return file.string() + "." + std::string(defaultSuffix);
}

}  // namespace

namespace {

// Whether a dialog other than `screen` has the control the step names (a button to press).
bool OtherDialogHas(const DialogScreen& screen, const HeadlessStep& step) {
  for (const HeadlessDialog& d : HeadlessDialogs()) {
    const DialogScreen& other = d.screen();
    if (&other == &screen) continue;
    const std::optional<size_t> id = other.Find(step.label);
    // A press must find a button and a set must find a control that is not a button; a label of
    // the other kind does not count.
    if (id &&
        (other[*id].kind == ControlKind::kButton) == (step.kind == HeadlessStep::Kind::kPress)) {
      return true;
    }
  }
  return false;
}

}  // namespace

const std::vector<HeadlessDialog>& HeadlessDialogs() {
  // Fields in order: command name, main task, button that opens the dialog from the task's entry
  // dialog (empty: the entry is the dialog), screen, and, where given, factory-only. Built once on
  // first use.
  static const std::vector<HeadlessDialog> dialogs = {
      {"settings", MainTask::kSensorSettings, {}, &CSetting::Screen},
      {"modbus", MainTask::kCommunication, "Modbus setting", &CModbusSetting::Screen},
      {"calibration", MainTask::kCalibration, {}, &CCaliSelect::Screen},
      {"calibrate-dewpoint", MainTask::kCalibration, "Dew point calibration",
       &CManualCalibration::Screen},
      {"calibrate-pressure", MainTask::kCalibration, "Pressure calibration",
       &CPressureCali::Screen},
      {"calibrate-analogue", MainTask::kCalibration, "Analogue calibration", &CAnalogCali::Screen},
      {"calibration-check", MainTask::kCalibration, "Calibration check",
       &CCalibrationCheck::Screen},
      {"reference-instruments", MainTask::kCalibration, "Reference instruments",
       &CReferenceInstruments::Screen},
      {"service-info", MainTask::kSensorInfo, {}, &CServiceInfo::Screen},
      {"settings-file", MainTask::kSettingsFile, {}, &CSettingsFile::Screen},
      {"calibration-data", MainTask::kCalibrationData, {}, &CCalibrationData::Screen, true},
      {"certificate", MainTask::kCalibrationData, "Generate certificate", &CCertificate::Screen,
       true},
  };
  return dialogs;
}

const HeadlessDialog* FindHeadlessDialog(std::string_view name) {
  for (const HeadlessDialog& d : HeadlessDialogs()) {
    // Exact, case-sensitive match; nullptr when the name is unknown.
    if (d.name == name) return &d;
  }
  return nullptr;
}

// The window of one dialog in the terminal: messages and questions on the error stream,
// answers from the command line, timers on the clock.
class HeadlessSession::Host final : public DialogHost {
 public:
  Host(HeadlessSession& session, TaskDialog& dialog) : session_(session), dialog_(dialog) {
    // Attaching routes this dialog's messages, questions and timers to this host.
    dialog_.Attach(*this);
  }

  void Message(const std::string& text) override {
    // Erases any progress line first so the message starts on a clean line.
    session_.ClearProgress();
    session_.err_ << "! " << text << std::endl;
    // Kept for the "messages" array of the JSON output.
    session_.messages_.push_back(text);
  }
  // The detail goes on the next line, indented, as the box's details would show it.
  void MessageWithDetail(const std::string& text, const std::string& detail) override {
    Message(text);
    session_.err_ << "  " << detail << std::endl;
  }
  bool AskYesNo(const std::string& text) override { return Ask(text, "Yes", "No"); }
  bool AskOkCancel(const std::string& text) override { return Ask(text, "OK", "Cancel"); }

  // The child gets its own host on this stack frame; Opened runs any of the remaining steps that
  // fit it and closes it. The parent is then attached to this host again, so its later callbacks
  // come back here.
  void RunChild(TaskDialog& child) override {
    Host host(session_, child);
    child.ShareWatchedLink(dialog_);
    child.RunOpen();
    session_.Opened(child, host);
    dialog_.Attach(*this);
  }

  void StartTimer(int timerId, int periodMs) override {
    // The first tick falls one period from now: a 500 ms timer started at 1,000,000 us is due at
    // 1,500,000 us. Starting an id again replaces its entry.
    timers_[timerId] = {periodMs, session_.clock_.NowUs() + int64_t{periodMs} * 1000};
  }
  void StopTimer(int timerId) override { timers_.erase(timerId); }

  // Each queued text is used up whether or not it is accepted; one refused by AcceptInput is noted
  // and the next is tried. With none left, the input counts as cancelled.
  std::optional<std::string> Input(const InputSpec& input) override {
    std::deque<std::string>& inputs = session_.options_.answers.inputs;
    while (!inputs.empty()) {
      std::string text = inputs.front();
      inputs.pop_front();
      Note(std::string(input.title), text);
      if (AcceptInput(text, *this)) return text;
    }
    Note(std::string(input.title), "(cancelled)");
    return std::nullopt;
  }

  std::optional<std::filesystem::path> ChooseFile(const FileChooserSpec& chooser) override {
    std::deque<std::filesystem::path>& files = session_.options_.answers.files;
    if (files.empty()) {
      Note(std::string(chooser.title), "(cancelled)");
      return std::nullopt;
    }
    std::filesystem::path file = files.front();
    files.pop_front();
    // In save mode the default suffix is added and an existing file is replaced only on a yes from
    // the --answer queue, which defaults to No when empty.
    if (chooser.mode == FileChooserSpec::Mode::kSave) {
      file = SaveTarget(file, chooser.defaultSuffix);
      Note(std::string(chooser.title), file.string());
      std::error_code error;
      const bool exists = std::filesystem::exists(file, error);
      if (error) {
        // A name the file system refuses (too long, a part that is a file): as a chooser would,
        // the file is not taken.
        session_.err_ << "korvin-cli: " << file.string() << ": " << error.message() << std::endl;
        session_.failed_ = true;
        return std::nullopt;
      }
      if (exists && !AskYesNo(file.string() + " already exists. Replace it?")) {
        return std::nullopt;
      }
    } else {
      Note(std::string(chooser.title), file.string());
    }
    return file;
  }

  bool SavePicture(const std::filesystem::path& png) override {
    // Without a picture saver, no picture is written. The host attaches itself again after
    // drawing, so the dialog's callbacks keep coming here.
    const bool saved = session_.pictureSaver_ && session_.pictureSaver_(dialog_, png);
    dialog_.Attach(*this);
    return saved;
  }

  // On a terminal, the progress line is rewritten in place after every transaction.
  void ShowBusy(const BusyProgress& progress) override {
    if (!session_.options_.progress) return;
    const std::string text = progress.busy ? progress.Text() : std::string();
    if (text.empty()) {
      session_.ClearProgress();
      return;
    }
    // '\r' returns to the line start and ESC[K erases the rest, so a shorter text leaves no
    // characters of the longer one behind.
    session_.err_ << '\r' << text << "\x1b[K" << std::flush;
    session_.progressShown_ = true;
  }

  void FileWritten(const std::filesystem::path& file) override {
    session_.files_.push_back(file.string());
    if (!session_.options_.json) session_.out_ << "wrote: " << file.string() << std::endl;
  }

  // Lets the dialog's timers tick for `seconds`, as the window's timers would.
  void Wait(double seconds) {
    Clock& clock = session_.clock_;
    // Each pass takes the earliest timer, sleeps until it is due and fires it, and stops at the
    // first due time after `until`. A 250 ms timer in a 1 s wait ticks at about 250, 500, 750 and
    // 1000 ms, since a due time equal to `until` still fires.
    const int64_t until = clock.NowUs() + static_cast<int64_t>(seconds * kUsPerSecond);
    while (!dialog_.ended()) {
      auto next = std::min_element(
          timers_.begin(), timers_.end(),
          [](const auto& a, const auto& b) { return a.second.dueUs < b.second.dueUs; });
      if (next == timers_.end() || next->second.dueUs > until) break;
      const int timerId = next->first;
      if (next->second.dueUs > clock.NowUs()) clock.SleepUs(next->second.dueUs - clock.NowUs());
      // The due time moves on by one period from its previous due time, not from now, so a timer
      // that fell behind ticks back to back until it catches up. It is moved before OnTimer, which
      // may stop or restart the timer.
      next->second.dueUs += int64_t{next->second.periodMs} * 1000;
      dialog_.OnTimer(timerId);
    }
    // The rest of the wait is slept even when no timer is left, unless the dialog has ended.
    if (!dialog_.ended() && clock.NowUs() < until) clock.SleepUs(until - clock.NowUs());
  }

 private:
  struct Timer {
    int periodMs = 0;
    int64_t dueUs = 0;
  };

  bool Ask(const std::string& text, const char* yes, const char* no) {
    std::deque<bool>& answers = session_.options_.answers.answers;
    // No answers left means No or Cancel.
    bool answer = false;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    Note(text, answer ? yes : no);
    return answer;
  }

  void Note(const std::string& question, const std::string& answer) {
    session_.ClearProgress();
    session_.err_ << "? " << question << " -> " << answer << std::endl;
    // Kept for the "questions" array of the JSON output.
    session_.questions_.emplace_back(question, answer);
  }

  HeadlessSession& session_;
  TaskDialog& dialog_;
  std::map<int, Timer> timers_;
};

HeadlessSession::HeadlessSession(Options options, Clock& clock, PictureSaver pictureSaver,
                                 std::ostream& out, std::ostream& err)
    : options_(std::move(options)),
      clock_(clock),
      pictureSaver_(std::move(pictureSaver)),
      out_(out),
      err_(err) {}

// Checks the steps against the target screen before anything runs. Waits are skipped. Once a press
// has been seen, a label the target lacks but another dialog has, with a matching kind, is left
// for that dialog. Otherwise a press must name a button and a set must name a control that is not
// a button, with a value the control can take. The first bad step gives an error that lists the
// target's buttons or settable labels.
std::optional<std::string> HeadlessSession::CheckSteps(const HeadlessDialog& dialog,
                                                       const std::vector<HeadlessStep>& steps) {
  const DialogScreen& screen = dialog.screen();
  bool pressed = false;
  for (const HeadlessStep& step : steps) {
    if (step.kind == HeadlessStep::Kind::kWait) continue;
    const std::optional<size_t> id = screen.Find(step.label);
    // After a press, a step may be meant for a dialog that press opened on top: a label some
    // other dialog has is checked when that dialog runs it.
    if (!id && pressed && OtherDialogHas(screen, step)) continue;
    // Set only by steps checked against this screen, after the skip above.
    pressed = pressed || step.kind == HeadlessStep::Kind::kPress;
    const bool isButton = id && screen[*id].kind == ControlKind::kButton;
    const bool pressUnknown = step.kind == HeadlessStep::Kind::kPress && !isButton;
    const bool setUnknown = step.kind == HeadlessStep::Kind::kSet && (!id || isButton);
    if (!pressUnknown && !setUnknown) {
      // A value the control can never hold is a bad argument, found before anything is sent.
      if (step.kind != HeadlessStep::Kind::kSet) continue;
      if (auto bad = Form::CheckSwitchText(screen[*id], step.value)) return bad;
      continue;
    }
    std::ostringstream error;
    error << '"' << screen.title() << "\" has no " << (pressUnknown ? "button" : "control") << " \""
          << step.label << "\"; " << (pressUnknown ? "buttons: " : "controls: ")
          << Quoted(pressUnknown ? screen.ButtonLabels() : screen.SettableLabels());
    return error.str();
  }
  return std::nullopt;
}

int HeadlessSession::Run(TaskEnvironment& environment) {
  const HeadlessDialog& target = *options_.dialog;
  const std::unique_ptr<TaskDialog> entry = MakeMainTaskDialog(target.task, environment);
  // The entry dialog for the task could not be made for this environment.
  if (!entry) {
    err_ << "korvin-cli: " << target.name << " is not available" << std::endl;
    return 1;
  }
  return Run(*entry);
}

int HeadlessSession::Run(TaskDialog& entry) {
  const HeadlessDialog& target = *options_.dialog;
  Host host(*this, entry);
  entry.RunOpen();
  // With no `via`, the entry dialog is the target itself.
  if (target.via.empty()) {
    Opened(entry, host);
  } else if (!entry.ended()) {
    const std::optional<size_t> via = entry.screen().Find(target.via);
    // The button is missing from the entry screen, or is disabled for this sensor.
    if (!via || !entry.form().Enabled(*via)) {
      err_ << "korvin-cli: \"" << target.via << "\" is not available for this sensor in \""
           << entry.screen().title() << "\"" << std::endl;
      return 1;
    }
    // The target opens through Host::RunChild during this press, which calls Opened and sets
    // reachedTarget_.
    entry.RunPress(*via);
    if (!reachedTarget_) {
      err_ << "korvin-cli: \"" << target.via << "\" opened nothing" << std::endl;
      return 1;
    }
  }
  // Failures of the entry dialog count too, even when only a child was the target.
  if (entry.failures() > 0) failed_ = true;
  // Exit 1 on any failure, or when the target ended during its own open sequence.
  return failed_ || !targetOpened_ ? 1 : 0;
}

// A dialog has run its open sequence. The target runs the steps and is printed. A dialog a
// step of the target opens in turn is on top, as on screen: it runs the steps that follow as
// long as it has their controls, and is closed by its close box when the next step is not its
// own (or none is left); another dialog only shows its messages and is closed again.
void HeadlessSession::Opened(TaskDialog& dialog, Host& host) {
  // Not the target, or another instance after the target was reached. Such a dialog takes steps
  // only while the target's steps are running (it was opened by one of them); it is then closed
  // with its close box.
  if (&dialog.screen() != &options_.dialog->screen() || reachedTarget_) {
    if (runningSteps_ && !dialog.ended()) RunSteps(dialog, host);
    if (!dialog.ended()) dialog.RunCloseBox();
    return;
  }
  reachedTarget_ = true;
  // A target that ended while opening runs no steps and sets the exit status to 1.
  targetOpened_ = !dialog.ended();
  if (targetOpened_) RunSteps(dialog, host);
  // The picture is taken after the steps, and only while the dialog is still open.
  if (!options_.screenshot.empty() && !dialog.ended()) {
    if (host.SavePicture(options_.screenshot)) {
      host.FileWritten(options_.screenshot);
    } else {
      StepError("cannot write " + options_.screenshot.string());
    }
  }
  if (dialog.end() == DialogEnd::kFailed || dialog.failures() > 0) failed_ = true;
  if (options_.json) {
    PrintJson(dialog);
  } else {
    Print(dialog);
  }
}

void HeadlessSession::ClearProgress() {
  if (!progressShown_) return;
  // Erases the current terminal line and returns to its start.
  err_ << "\r\x1b[K" << std::flush;
  progressShown_ = false;
}

void HeadlessSession::StepError(const std::string& text) {
  err_ << "korvin-cli: " << text << std::endl;
  failed_ = true;
}

void HeadlessSession::RunSteps(TaskDialog& dialog, Host& host) {
  const DialogScreen& screen = dialog.screen();
  // `target` is true only when no RunSteps call is already in progress, that is for the target
  // dialog; a dialog opened by one of its presses runs with runningSteps_ already set.
  const bool target = !runningSteps_;
  const ScopedFlag running(runningSteps_);
  // nextStep_ is shared by nested calls: a child dialog uses steps up, and the dialog below goes
  // on from where the child stopped.
  while (nextStep_ < options_.steps.size()) {
    const HeadlessStep& step = options_.steps[nextStep_];
    if (dialog.ended()) {
      // A dialog on top that closed gives the rest back to the one below.
      if (target) StepError("the dialog has closed; the remaining steps were not run");
      return;
    }
    if (step.kind == HeadlessStep::Kind::kWait) {
      ++nextStep_;
      host.Wait(step.seconds);
      continue;
    }
    const std::optional<size_t> found = screen.Find(step.label);
    if (!found) {
      // The step is left unused for the dialog below.
      if (!target) return;  // not this dialog's: it is closed, the one below goes on
      StepError("\"" + screen.title() + "\" has no control \"" + step.label + "\"");
      return;
    }
    // Consumed before the press runs, because a press may open a child that continues from
    // nextStep_.
    ++nextStep_;
    const size_t id = *found;
    if (step.kind == HeadlessStep::Kind::kPress) {
      // A hidden default button is still reached with Enter.
      const bool reachable = dialog.form()[id].visible || screen[id].Has(control::kDefault);
      if (!dialog.form().Enabled(id) || !reachable) {
        StepError("\"" + screen[id].label + "\" is disabled");
        return;
      }
      dialog.RunPress(id);
      continue;
    }
    // A non-empty result is the refusal text; otherwise RunChanged lets the dialog react as it
    // would to an edit.
    if (const auto refused = dialog.form().SetFromText(id, step.value)) {
      StepError(*refused);
      return;
    }
    dialog.RunChanged(id);
  }
}

void HeadlessSession::Print(const TaskDialog& dialog) {
  const DialogScreen& screen = dialog.screen();
  const Form& form = dialog.form();
  // Headings and hidden controls are skipped; buttons print as "[Caption]", other controls as
  // "Label: value".
  for (size_t id = 0; id < screen.size(); ++id) {
    const ControlSpec& c = screen[id];
    if (c.kind == ControlKind::kHeading || !form[id].visible) continue;
    const std::string disabled = form.Enabled(id) ? "" : " (disabled)";
    if (c.kind == ControlKind::kButton) {
      out_ << "[" << c.label << "]" << disabled << '\n';
      continue;
    }
    std::string value = form.ValueText(id);
    if (value.find('\n') != std::string::npos) {
      // A log: one indented line per line of text.
      out_ << c.PlainLabel() << ":" << disabled << '\n';
      size_t start = 0;
      // `<=` makes a trailing newline give one last empty line: "a\r\nb\n" prints "  a", "  b" and
      // "  ".
      while (start <= value.size()) {
        size_t end = value.find('\n', start);
        if (end == std::string::npos) end = value.size();
        std::string line = value.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out_ << "  " << line << '\n';
        start = end + 1;
      }
      continue;
    }
    out_ << c.PlainLabel() << ": " << value << disabled << '\n';
  }
  out_.flush();
}

// Writes one JSON object on one line. Check boxes and radios give booleans and other controls
// their value text; "unit" appears only when non-empty and "entries" only for lists. Hidden
// controls are included with "visible": false, and headings are skipped.
void HeadlessSession::PrintJson(const TaskDialog& dialog) {
  const DialogScreen& screen = dialog.screen();
  const Form& form = dialog.form();
  out_ << "{\"dialog\": " << JsonQuoted(screen.title())
       << ", \"open\": " << (dialog.ended() ? "false" : "true") << ", \"messages\": [";
  for (size_t i = 0; i < messages_.size(); ++i) out_ << (i ? ", " : "") << JsonQuoted(messages_[i]);
  out_ << "], \"questions\": [";
  for (size_t i = 0; i < questions_.size(); ++i) {
    out_ << (i ? ", " : "") << "{\"text\": " << JsonQuoted(questions_[i].first)
         << ", \"answer\": " << JsonQuoted(questions_[i].second) << "}";
  }
  out_ << "], \"controls\": [";
  bool first = true;
  for (size_t id = 0; id < screen.size(); ++id) {
    const ControlSpec& c = screen[id];
    if (c.kind == ControlKind::kHeading) continue;
    out_ << (first ? "" : ", ") << "{\"label\": " << JsonQuoted(c.label)
         << ", \"kind\": " << JsonQuoted(KindName(c.kind)) << ", \"value\": ";
    if (c.kind == ControlKind::kCheck || c.kind == ControlKind::kRadio) {
      out_ << (form.Checked(id) ? "true" : "false");
    } else {
      out_ << JsonQuoted(form.ValueText(id));
    }
    if (!form[id].unit.empty()) out_ << ", \"unit\": " << JsonQuoted(form[id].unit);
    if (c.kind == ControlKind::kList) {
      out_ << ", \"entries\": [";
      for (size_t i = 0; i < form[id].entries.size(); ++i) {
        out_ << (i ? ", " : "") << JsonQuoted(form[id].entries[i]);
      }
      out_ << "]";
    }
    out_ << ", \"enabled\": " << (form.Enabled(id) ? "true" : "false")
         << ", \"visible\": " << (form[id].visible ? "true" : "false") << "}";
    first = false;
  }
  out_ << "], \"files\": [";
  for (size_t i = 0; i < files_.size(); ++i) out_ << (i ? ", " : "") << JsonQuoted(files_[i]);
  out_ << "]}" << std::endl;
}

}  // namespace korvin
