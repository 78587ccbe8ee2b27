/*
 * Brings up the sensor's serial link for profile F or V and installs the matching frame operations
 * in the protocol context, which every transaction then runs through. For profile F, the port is
 * opened at the preamble's settings, and on the first connection the preamble goes out twice
 * before the port is reopened at 19200 baud. For profile V, the port is opened at 1200 baud. A
 * ReadDeviceType transaction then proves the link. Relink repeats the preamble sequence but leaves
 * the installed operations as they are.
 */
#include "protocol/service_link.h"

#include <vector>

#include "protocol/commands.h"
#include "protocol/link_trace.h"
#include "protocol/transaction_observer.h"
#include "protocol/transaction.h"

namespace korvin {

namespace {
// Two bytes of the ReadDeviceType reply are copied, and GetU16 reads them as the device type.
constexpr uint8_t kDeviceTypeCopyLimit = 2;

size_t OverheadF() {
  return EnvelopeFrame::kOverhead;
}
size_t BodyOffsetF() {
  return EnvelopeFrame::kBodyOffset;
}
size_t OverheadV() {
  return AdapterFrame::kOverhead;
}
size_t BodyOffsetV() {
  return AdapterFrame::kBodyOffset;
}

// An empty progress callback is allowed and skipped.
void Step(const ServiceLink::Progress& progress) {
  if (progress) progress();
}
}  // namespace

ServiceLink::ServiceLink(SerialPort& port, Clock& clock, EventPump& pump,
                         SerialTransport::PortResolver resolver)
    : transport_(port, clock, pump, std::move(resolver)) {}

void ServiceLink::InstallProfile(LinkProfile profile) {
  context_.address = kServiceAddress;
  context_.parseStatus = &ParseReplyStatus;
  if (profile == LinkProfile::kProfileF) {
    // The lambda captures this, so the installed exchange refers to this ServiceLink's transport.
    context_.exchange = [this](const uint8_t* tx, uint16_t txLength, uint8_t* rx,
                               uint16_t rxLength) {
      return transport_.ExchangeF(tx, rx, txLength, rxLength);
    };
    context_.wrap = &WrapProfileF;
    context_.check = &CheckProfileF;
    context_.replyOverhead = &OverheadF;
    context_.bodyOffset = &BodyOffsetF;
  } else {
    context_.exchange = [this](const uint8_t* tx, uint16_t txLength, uint8_t* rx,
                               uint16_t rxLength) {
      return transport_.ExchangeV(tx, rx, txLength, rxLength);
    };
    context_.wrap = &WrapProfileV;
    context_.check = &CheckProfileV;
    context_.replyOverhead = &OverheadV;
    context_.bodyOffset = &BodyOffsetV;
  }
  profile_ = profile;
  // A trace set earlier is told of the new profile.
  if (context_.trace != nullptr) context_.trace->SetProfile(profile);
}

void ServiceLink::SetTrace(LinkTrace* trace) {
  context_.trace = trace;
  transport_.SetTrace(trace);
  if (trace != nullptr) trace->SetProfile(profile_);
}

void ServiceLink::AddObserver(TransactionObserver* observer) {
  if (observer != nullptr) context_.observers.push_back(observer);
}

void ServiceLink::RemoveObserver(TransactionObserver* observer) {
  std::erase(context_.observers, observer);
}

ResultCode ServiceLink::SendPreambleAt19200(const std::string& portName, const Progress& progress) {
  Clock& clock = transport_.clock();
  // The preamble is written twice, with a pause after each write, at the settings the port was
  // opened with. The port is then reopened at profile F's 19200 baud.
  transport_.WritePort(kLinkPreamble, sizeof kLinkPreamble);
  clock.SleepMs(timing::kLinkStepPauseMs);
  Step(progress);
  transport_.WritePort(kLinkPreamble, sizeof kLinkPreamble);
  clock.SleepMs(timing::kLinkStepPauseMs);
  Step(progress);
  transport_.ClosePort();
  clock.SleepMs(timing::kLinkStepPauseMs);
  Step(progress);
  if (transport_.OpenPort(portName + kLineSettingsF) != kOk) return ERR_PORT_CLOSED;
  Step(progress);
  return kOk;
}

ResultCode ServiceLink::EstablishLink(LinkProfile profile, const std::string& portName,
                                      bool& firstConnect, uint16_t& deviceType,
                                      const Progress& progress) {
  Clock& clock = transport_.clock();
  if (profile == LinkProfile::kProfileF) {
    transport_.ClosePort();
    clock.SleepMs(timing::kLinkStepPauseMs);
    Step(progress);
    // The port first opens at the preamble's 50000 baud settings.
    if (transport_.OpenPort(portName + kLineSettingsPreamble) != kOk) return ERR_PORT_CLOSED;
    // Only the first connection sends the preamble; clearing firstConnect makes later calls skip
    // it.
    if (firstConnect) {
      if (SendPreambleAt19200(portName, progress) != kOk) return ERR_PORT_CLOSED;
      firstConnect = false;
    }
    InstallProfile(LinkProfile::kProfileF);
    Step(progress);
  } else {
    // Profile V has no preamble: after the pause, the port opens directly at 1200 baud.
    clock.SleepMs(timing::kLinkStepPauseMs);
    if (transport_.OpenPort(portName + kLineSettingsV) != kOk) return ERR_PORT_CLOSED;
    InstallProfile(LinkProfile::kProfileV);
  }

  uint8_t type[kDeviceTypeCopyLimit] = {};
  if (RunTransaction(context_, ReadDeviceType(), type, kDeviceTypeCopyLimit) != kOk) {
    // A link that does not answer is closed before the error is returned.
    transport_.ClosePort();
    return ERR_LINK_IO;
  }
  deviceType = GetU16(type);
  return kOk;
}

RelinkResult ServiceLink::Relink(const std::string& portName) {
  Clock& clock = transport_.clock();
  transport_.ClosePort();
  clock.SleepMs(timing::kLinkStepPauseMs);
  if (transport_.OpenPort(portName + kLineSettingsPreamble) != kOk)
    return RelinkResult::kOpenFailed;
  transport_.WritePort(kLinkPreamble, sizeof kLinkPreamble);
  clock.SleepMs(timing::kLinkStepPauseMs);
  transport_.WritePort(kLinkPreamble, sizeof kLinkPreamble);
  clock.SleepMs(timing::kLinkStepPauseMs);
  transport_.ClosePort();
  // IsOpen is checked after ClosePort, because reopening at new settings needs the port really
  // closed.
  if (transport_.IsOpen()) return RelinkResult::kCloseFailed;
  clock.SleepMs(timing::kLinkStepPauseMs);
  if (transport_.OpenPort(portName + kLineSettingsF) != kOk) return RelinkResult::kReopenFailed;
  // A longer settle pause follows before the proving transaction.
  clock.SleepMs(timing::kRelinkSettleMs);
  uint8_t type[kDeviceTypeCopyLimit] = {};
  if (RunTransaction(context_, ReadDeviceType(), type, kDeviceTypeCopyLimit) != kOk) {
    return RelinkResult::kNoAnswer;
  }
  return RelinkResult::kOk;
}

}  // namespace korvin
