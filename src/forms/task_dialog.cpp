#include "forms/task_dialog.h"

#include <map>
#include <vector>

#include "protocol/transaction.h"
#include "protocol/transaction_observer.h"
#include "tables/number_text.h"

namespace korvin {

namespace {

// What each procedure took the last time it ran, by dialog and procedure: the total the next
// run counts towards.
std::map<std::string, int>& LastTransactionCounts() {
  static std::map<std::string, int> counts;
  return counts;
}

class BusyWatch;

// The procedures running, outermost first. A dialog opened by a procedure runs its own above it;
// only the innermost counts what goes over the link.
std::vector<BusyWatch*>& RunningWatches() {
  static std::vector<BusyWatch*> watches;
  return watches;
}

// Counts the transactions of one procedure on the watched link and tells the host.
class BusyWatch final : public TransactionObserver {
 public:
  BusyWatch(ProtocolContext* context, DialogHost& host, int expected)
      : context_(context), host_(host) {
    progress_.busy = true;
    progress_.expected = expected;
    if (context_ != nullptr) context_->observers.push_back(this);
    RunningWatches().push_back(this);
    host_.ShowBusy(progress_);
  }
  ~BusyWatch() override {
    if (context_ != nullptr) std::erase(context_->observers, this);
    std::erase(RunningWatches(), this);
    progress_.busy = false;
    host_.ShowBusy(progress_);
  }
  BusyWatch(const BusyWatch&) = delete;
  BusyWatch& operator=(const BusyWatch&) = delete;

  void OnTransaction(const CompletedTransaction& done) override {
    if (RunningWatches().back() != this) return;
    ++progress_.done;
    progress_.writing = ChangesSensor(done.command);
    // This run takes longer than the last one: count on without a total.
    if (progress_.done > progress_.expected) progress_.expected = 0;
    host_.ShowBusy(progress_);
  }

  int done() const { return progress_.done; }

 private:
  ProtocolContext* context_;
  DialogHost& host_;
  BusyProgress progress_;
};

}  // namespace

std::string BusyProgress::Text() const {
  if (done == 0) return {};
  std::string text = writing ? "Writing to the sensor ... " : "Reading from the sensor ... ";
  text += std::to_string(done);
  if (expected > 0) text += " of " + std::to_string(expected);
  return text;
}

bool AcceptInput(const std::string& text, Ui& ui) {
  if (IsFiniteNumberText(text)) return true;
  ui.Message(kInvalidInputMessage);
  return false;
}

TaskDialog::TaskDialog(const DialogScreen& screen) : form_(screen) {}

void TaskDialog::CloseBox() {
  End(DialogEnd::kClosed);
}

void TaskDialog::RunOpen() {
  RunBusy("open", [this] { Open(); });
}

void TaskDialog::RunPress(size_t control) {
  RunBusy("press " + std::to_string(control), [this, control] { Press(control); });
}

void TaskDialog::RunChanged(size_t control) {
  RunBusy("change " + std::to_string(control), [this, control] { Changed(control); });
}

void TaskDialog::RunCloseBox() {
  RunBusy("close", [this] { CloseBox(); });
}

void TaskDialog::RunBusy(const std::string& procedure, const std::function<void()>& run) {
  // A procedure started from an event pumped during another is part of the one already shown.
  if (busy_ || host_ == nullptr) return run();
  busy_ = true;
  const std::string key = std::string(screen().title()) + '\n' + procedure;
  int& last = LastTransactionCounts()[key];
  int done = 0;
  {
    BusyWatch watch(watched_, *host_, last);
    run();
    done = watch.done();
  }
  // Procedures that talk to the sensor on some runs only keep the total of the last one that did.
  if (done > 0) last = done;
  busy_ = false;
}

void TaskDialog::Fail(std::string_view message) {
  ++failures_;
  host_->Message(std::string(message));
}

void TaskDialog::Fail(std::string_view message, const std::string& detail) {
  ++failures_;
  if (detail.empty()) {
    host_->Message(std::string(message));
  } else {
    host_->MessageWithDetail(std::string(message), detail);
  }
}

void TaskDialog::Say(std::string_view message) {
  host_->Message(std::string(message));
}

void TaskDialog::SayDone(std::string_view message) {
  host_->Information(std::string(message));
}

bool TaskDialog::AskYesNo(std::string_view question) {
  return host_->AskYesNo(std::string(question));
}

bool TaskDialog::AskYesNo(std::string_view question, std::string_view caption) {
  return host_->AskYesNoCaptioned(std::string(question), std::string(caption));
}

bool TaskDialog::AskOkCancel(std::string_view question) {
  return host_->AskOkCancel(std::string(question));
}

bool RunAttempts(ProtocolContext& context, const RequestBuilder& request, void* destination,
                 uint8_t copyLimit, int attempts) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (RunTransaction(context, request, destination, copyLimit) == 0) return true;
  }
  return false;
}

}  // namespace korvin
