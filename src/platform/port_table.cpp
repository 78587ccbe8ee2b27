/*
 * Lists the program's COM ports with the device each one stands for, whether that device exists
 * now and the USB adapter behind it. ListComPorts reads the by-id folder once into a map keyed by
 * each link's resolved target, then looks up the resolved device of each present port.
 * FormatPortTable lays the rows out in aligned columns.
 */
#include "platform/port_table.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "platform/port_names.h"

namespace korvin {

namespace {

constexpr char kBusPrefix[] = "usb-";
constexpr char kInterfaceMark[] = "-if";
constexpr char kPresent[] = "present";
constexpr char kMissing[] = "missing";

// Resolves every link in the path; a missing target or any other error gives an empty path instead
// of throwing.
std::filesystem::path Canonical(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(path, error);
  return error ? std::filesystem::path() : canonical;
}

// The devices the by-id links point at, with the names of the links.
std::map<std::filesystem::path, std::string> AdaptersByDevice(const std::filesystem::path& folder) {
  std::map<std::filesystem::path, std::string> adapters;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return adapters;
  for (const std::filesystem::directory_entry& entry : it) {
    const std::filesystem::path device = Canonical(entry.path());
    // Broken links resolve to empty and are skipped; when two links point at one device, emplace
    // keeps the one the folder listed first.
    if (!device.empty()) adapters.emplace(device, entry.path().filename().string());
  }
  return adapters;
}

}  // namespace

std::string AdapterName(const std::string& byIdLinkName) {
  std::string name = byIdLinkName;
  // "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0" loses "usb-", then everything from its last
  // "-if", and its underscores become blanks; a "-if" at the very start is left in place.
  if (name.rfind(kBusPrefix, 0) == 0) name.erase(0, sizeof kBusPrefix - 1);
  if (const size_t mark = name.rfind(kInterfaceMark); mark != std::string::npos && mark > 0) {
    name.erase(mark);
  }
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

std::vector<PortRow> ListComPorts(int count, const std::filesystem::path& byIdFolder) {
  const std::map<std::filesystem::path, std::string> adapters = AdaptersByDevice(byIdFolder);
  std::vector<PortRow> rows;
  for (int index = 0; index < count; ++index) {
    PortRow row;
    row.name = ComPortName(index);
    row.device = ResolvePortName(row.name);
    std::error_code error;
    row.present = std::filesystem::exists(row.device, error) && !error;
    if (row.present) {
      // Both sides are fully resolved paths, so a port device reached through links still matches
      // the by-id link that points at the same target.
      const auto adapter = adapters.find(Canonical(row.device));
      if (adapter != adapters.end()) row.adapter = AdapterName(adapter->second);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string FormatPortTable(const std::vector<PortRow>& rows) {
  size_t nameWidth = 0;
  size_t deviceWidth = 0;
  for (const PortRow& row : rows) {
    nameWidth = std::max(nameWidth, row.name.size());
    deviceWidth = std::max(deviceWidth, row.device.size());
  }
  std::string text;
  for (const PortRow& row : rows) {
    // Each column is padded to its widest entry plus two blanks: with COM1 and COM10 in the list,
    // COM1 gets three blanks.
    std::string line = row.name + std::string(nameWidth - row.name.size() + 2, ' ') + row.device +
                       std::string(deviceWidth - row.device.size() + 2, ' ') +
                       (row.present ? kPresent : kMissing);
    if (!row.adapter.empty()) line += "  " + row.adapter;
    text += line + '\n';
  }
  return text;
}

}  // namespace korvin
