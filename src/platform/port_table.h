#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvin {

// Where the system names its USB serial adapters: one link per adapter, named after its maker,
// model and serial number, pointing at the device.
inline constexpr char kSerialByIdFolder[] = "/dev/serial/by-id";

// One of the program's ports as the system sees it now.
struct PortRow {
  std::string name;      // "COM1"
  std::string device;    // what it stands for (ResolvePortName)
  bool present = false;  // the device exists now
  std::string adapter;   // the adapter's name from the by-id folder; empty when not known
};

// COM1 ... COMn (the entries of the COM port list) with their devices, whether each is present
// and, when a link in `byIdFolder` points at the device, the adapter's name.
std::vector<PortRow> ListComPorts(int count,
                                  const std::filesystem::path& byIdFolder = kSerialByIdFolder);

// The adapter's name from its by-id link name: "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"
// reads "FTDI FT232R USB UART A50285BI".
std::string AdapterName(const std::string& byIdLinkName);

// The table as korvin-cli prints it: one line per port, "COMn  DEVICE  present|missing  ADAPTER",
// the columns aligned.
std::string FormatPortTable(const std::vector<PortRow>& rows);

}  // namespace korvin
