/*
 * Turns the list of write steps and the count the sensor has answered into the text shown when a
 * procedure stops part-way.
 */
#include "forms/write_progress.h"

namespace korvin {

namespace {

std::string List(const std::vector<std::string>& steps, size_t from, size_t to) {
  std::string list;
  for (size_t i = from; i < to && i < steps.size(); ++i) {
    if (!list.empty()) list += ", ";
    list += steps[i];
  }
  return list;
}

}  // namespace

std::string WriteProgress::Report(const std::string& what) const {
  if (written_ == 0) return what + " stopped: nothing was written.";
  std::string text = what + " stopped: already written: " + List(steps_, 0, written_) + ".";
  if (written_ < steps_.size()) {
    text += " Not written: " + List(steps_, written_, steps_.size()) + ".";
  }
  return text;
}

}  // namespace korvin
