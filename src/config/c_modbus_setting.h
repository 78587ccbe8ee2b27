#pragma once

#include <array>
#include <string>

#include "forms/task_dialog.h"
#include "forms/task_environment.h"

namespace korvin {

// "Modbus settings": the sensor's Modbus parameters. Open() reads them; "OK" checks the entries,
// writes them and then builds the service link anew on the same port, because the service link
// and the Modbus interface share the sensor's RS-485 line; "Cancel" closes without writing.
class CModbusSetting final : public TaskDialog {
 public:
  enum Control : size_t {
    kDeviceAddress,
    kBaudrate,
    kParityFrame,
    kResponseTimeout,
    kResponseDelay,
    kInterfaceSpaceUs,
    kInterfaceSpaceChar,
    kTransmissionMode,
    kOkButton,
    kCancelButton,
    kControlCount
  };

  static constexpr char kTitle[] = "Modbus settings";
  static constexpr char kNoMatchedSpaceCharMessage[] = "No matched spacechar";
  static constexpr char kAddressRangeMessage[] = "Address is out of range!";
  static constexpr char kTimeoutRangeMessage[] = "Response timeout is out of range!";
  static constexpr char kDelayRangeMessage[] = "Response delay is out of range!";
  static constexpr char kWriteErrorMessage[] = "Modbus setting error!";
  // After a write whose reply was lost: what the sensor was found to hold.
  static constexpr char kWrittenDespiteErrorMessage[] =
      "The sensor took the Modbus settings (the answer to the write was lost); the link was "
      "rebuilt.";
  static constexpr char kNotWrittenMessage[] =
      "The sensor still holds its earlier Modbus settings: nothing was written.";
  static constexpr char kUnknownMessage[] =
      "The sensor does not answer: whether it took the Modbus settings is not known.";
  static constexpr char kOpenErrorMessage[] = "Com Open Error!!!";
  static constexpr char kCloseErrorMessage[] = "Close Com port error!";
  static constexpr char kReopenErrorMessage[] = "Open COM port error!";
  // A list without a selection (after an open that failed) cannot be written.
  static constexpr char kNoBaudrateMessage[] = "Baudrate is not selected!";
  static constexpr char kNoParityFrameMessage[] = "Parity/Frame is not selected!";
  static constexpr char kNoSpaceCharMessage[] = "Interface Space (char) is not selected!";

  static const DialogScreen& Screen();

  explicit CModbusSetting(TaskEnvironment& environment);

  void Open() override;
  void Press(size_t control) override;

 private:
  void Ok();
  // Rebuilds the link after the sensor took a record and ends the dialog as the result says.
  // False when the link could not be rebuilt.
  bool Relink();
  // A write whose answer did not come whole: reads the record on the old link or, when that is
  // gone, on a rebuilt one, and tells the user whether the sensor holds the new settings.
  void AfterLostWrite(const std::array<uint8_t, 22>& record);
  bool ReadBack(std::array<uint8_t, 22>& held);
  // The port the link runs on, as the re-link opens it again.
  std::string PortName() const;

  TaskEnvironment& env_;
};

}  // namespace korvin
