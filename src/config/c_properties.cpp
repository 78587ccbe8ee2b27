/*
 * Holds the COM port choice: the form starts at the current index, and OnOk() copies the selection
 * back only when it lies inside kComPortNames.
 */
#include "config/c_properties.h"

#include "tables/option_lists.h"

namespace korvin {

CProperties::CProperties(int portIndex, const std::filesystem::path& byIdFolder)
    : portIndex_(portIndex),
      ports_(ListComPorts(static_cast<int>(kComPortNames.size()), byIdFolder)) {
  form_.selection = portIndex;
}

void CProperties::OnOk() {
  if (form_.selection >= 0 && form_.selection < static_cast<int>(kComPortNames.size())) {
    portIndex_ = form_.selection;
  }
}

}  // namespace korvin
