#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/port_table.h"

namespace korvin {

// "Interface ": the COM port selection. The list position is the zero-based COM port index;
// the entries are kComPortNames. Beside the list, a table tells for each port the device it
// stands for, whether that is present now and the adapter's name where the system knows it.
class CProperties {
 public:
  static constexpr std::string_view kTitle = "Interface ";
  static constexpr std::string_view kPortLabel = "COM Port";

  struct Form {
    int selection = 0;
  };

  static constexpr std::string_view kTableColumns[] = {"Port", "Device", "Present", "Adapter"};
  static constexpr std::string_view kPresentText = "yes";
  static constexpr std::string_view kMissingText = "no";

  explicit CProperties(int portIndex, const std::filesystem::path& byIdFolder = kSerialByIdFolder);

  // The ports as the system saw them when the dialog opened, in list order.
  const std::vector<PortRow>& ports() const { return ports_; }

  // "OK": the selected position becomes the index (a position outside the list keeps it).
  void OnOk();

  Form& form() { return form_; }
  const Form& form() const { return form_; }
  int portIndex() const { return portIndex_; }

 private:
  Form form_;
  int portIndex_;
  std::vector<PortRow> ports_;
};

}  // namespace korvin
