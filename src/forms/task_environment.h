#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "device/device_record.h"
#include "protocol/service_link.h"

namespace korvin {

class ServiceRecord;

// The sensor's identity and analogue output as the main window shows them; the report dialogs
// print these texts as they stand.
struct SensorTexts {
  std::string deviceName;
  std::string firmware;
  std::string hardware;
  std::string serial;
  std::string item;
  std::string calibrationDate;
  std::string analogueUnit;
  std::string at4mA;
  std::string at20mA;
};

// What a task dialog gets from the main window when it opens: the service link, the device
// record (the sensor settings change its units and analogue scaling in place; every other
// dialog only reads it), the COM port choice, the folder the reports go below, and the texts
// the window shows.
struct TaskEnvironment {
  ServiceLink& link;
  DeviceRecord& record;
  int comPortIndex = 0;
  // The port the link runs on: "COM1" ... "COM9" or a device path; a re-link opens it again.
  std::string portName = {};
  std::filesystem::path programFolder = {};
  SensorTexts texts = {};
  // The service log and automatic backup the application keeps, when it keeps them; the
  // settings file dialog tells it of its restores.
  ServiceRecord* serviceRecord = nullptr;
  // The local time as ISO 8601 with offset, for the files a dialog stamps; empty: none given.
  std::function<std::string()> now = {};
  // The user's configuration folder (stability limits, reference instruments); empty: defaults.
  std::filesystem::path configFolder = {};
  // Set by a terminal: a wait for a stable reading ends by itself after this many seconds (0:
  // the user ends it), and its progress is told here.
  double stableWaitSeconds = 0.0;
  std::function<void(const std::string&)> progress = {};

  ProtocolContext& protocol() { return link.context(); }
};

}  // namespace korvin
