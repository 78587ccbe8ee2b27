#pragma once

#include <optional>

#include "forms/task_dialog.h"

namespace korvin {

// "Input value": one field in mA and "OK" only. It opens empty; "OK" with an empty field or a
// text that is no finite number is refused by the host. The close box cancels it.
class CInputValue {
 public:
  static constexpr InputSpec kSpec{"Input value", "mA", false};

  // Runs the dialog above `host`: the entered current in mA, the leading number of the text;
  // nothing when the dialog was closed by its close box.
  static std::optional<float> Run(DialogHost& host);
};

}  // namespace korvin
