#pragma once

#include <string>
#include <vector>

namespace korvin {

// The writes a procedure is about to send, in their order, and how many the sensor has taken.
// When a write fails half-way the procedure says which settings the sensor already holds and
// which it still has from before, instead of leaving the user to guess.
class WriteProgress {
 public:
  explicit WriteProgress(std::vector<std::string> steps) : steps_(std::move(steps)) {}

  // The current step's write was answered; the next one is current.
  void Done() { ++written_; }
  size_t written() const { return written_; }

  // "<what> stopped: already written: a, b. Not written: c, d." (or "Nothing was written." when
  // the first write failed).
  std::string Report(const std::string& what) const;

 private:
  std::vector<std::string> steps_;
  size_t written_ = 0;
};

}  // namespace korvin
