/*
 * Tests the transaction engine against a scripted link instead of a port. ScriptedLink fills a
 * ProtocolContext with the profile F framing hooks and an exchange that records each sent frame
 * and plays back one scripted try per call. Each test queues replies, runs one command, then
 * checks the result code, the bytes copied into a destination prefilled with 0xEE, how many frames
 * went out (the number of tries), lastDeviceError and what observers saw. UseProfileV swaps the
 * hooks for the other framing, whose replies the tests build as bare service frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <deque>
#include <vector>

#include "protocol/commands.h"
#include "protocol/frames.h"
#include "protocol/transaction.h"
#include "protocol/transaction_observer.h"

namespace korvin {
namespace {

using Bytes = std::vector<uint8_t>;

// A profile F context whose exchange plays back scripted receptions, one per try.
struct ScriptedLink {
  // One scripted reception: the code exchange returns and the bytes it puts into the receive
  // buffer.
  struct Try {
    ResultCode result = kOk;
    Bytes rx;
  };
  ProtocolContext context;
  // Consumed from the front, one per call to exchange; once empty, every further call times out.
  std::deque<Try> tries;
  // Every transmitted frame, retries included, so its size counts the tries a transaction made.
  std::vector<Bytes> sent;

  ScriptedLink() {
    context.address = 1;
    context.wrap = &WrapProfileF;
    context.check = &CheckProfileF;
    // Profile F values the engine uses for reply sizing and locating the body; UseProfileV
    // replaces them with 4 and 3.
    context.replyOverhead = [] { return size_t{9}; };
    context.bodyOffset = [] { return size_t{2}; };
    context.parseStatus = &ParseReplyStatus;
    context.exchange = [this](const uint8_t* tx, uint16_t txLength, uint8_t* rx,
                              uint16_t rxLength) {
      // Recorded before the script is consulted, so a try that times out still counts as sent.
      sent.emplace_back(tx, tx + txLength);
      if (tries.empty()) return ERR_REPLY_TIMEOUT;
      Try t = tries.front();
      tries.pop_front();
      // The copy is clamped to rxLength, so a scripted reply longer than the buffer is cut short;
      // an empty rx leaves the buffer as it was.
      if (!t.rx.empty()) std::memcpy(rx, t.rx.data(), std::min<size_t>(t.rx.size(), rxLength));
      return t.result;
    };
  }

  // Wraps the payload in a service frame and then an envelope frame, both for address 1 to match
  // context.address; the payload's first byte is the status.
  static Bytes Reply(Bytes payload) {
    return EncodeEnvelopeFrame(1, EncodeServiceFrame(1, payload.data(), payload.size()));
  }

  void UseProfileV() {
    context.wrap = &WrapProfileV;
    context.check = &CheckProfileV;
    context.replyOverhead = [] { return size_t{4}; };
    context.bodyOffset = [] { return size_t{3}; };
  }
};

TEST(RunTransaction, CopyLimitBoundsTheDataCopied) {
  struct Case {
    uint8_t limit;
    Bytes expected;
  } cases[] = {
      {1, {0x11, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {8, {0x11, 0x22, 0x33, 0x44, 0xEE, 0xEE, 0xEE, 0xEE}},
      {0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
  };
  // The reply carries four data bytes: limit 1 copies only 0x11, limit 8 stops at the four
  // available, limit 0 copies nothing.
  for (const Case& c : cases) {
    ScriptedLink link;
    link.tries.push_back({kOk, ScriptedLink::Reply({'>', 0x11, 0x22, 0x33, 0x44})});
    Bytes dest(8, 0xEE);
    EXPECT_EQ(RunTransaction(link.context, ReadSerialNumber(), dest.data(), c.limit), kOk);
    EXPECT_EQ(dest, c.expected) << int(c.limit);
  }
}

TEST(RunTransaction, RefusalStoresTheDeviceErrorAndIsNotRetried) {
  ScriptedLink link;
  link.tries.push_back({kOk, ScriptedLink::Reply({'?', 0x04, 0x03, 0x02, 0x01})});
  Bytes dest(4, 0xEE);
  EXPECT_EQ(RunTransaction(link.context, ReadGasType(), dest.data(), 4), ERR_DEVICE_REFUSED);
  // The four bytes after '?' are read least significant first: 04 03 02 01 gives 0x01020304.
  EXPECT_EQ(link.context.lastDeviceError, 0x01020304u);
  // A single sent frame shows a refusal is not retried.
  EXPECT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(dest, Bytes(4, 0xEE));

  // Another status byte refuses as well but keeps the stored code.
  link.tries.push_back({kOk, ScriptedLink::Reply({'X', 0, 0, 0, 0})});
  EXPECT_EQ(RunTransaction(link.context, ReadGasType(), dest.data(), 4), ERR_DEVICE_REFUSED);
  EXPECT_EQ(link.context.lastDeviceError, 0x01020304u);
}

TEST(RunTransaction, FullLengthRefusalOfALongerReplyCopiesNothing) {
  ScriptedLink link;
  // ReadAnalogueScaling expects '>' and 8 data bytes; the refusal comes padded to that length.
  link.tries.push_back({kOk, ScriptedLink::Reply({'?', 0x0D, 0x0C, 0x0B, 0x0A, 1, 2, 3, 4})});
  Bytes dest(8, 0xEE);
  EXPECT_EQ(RunTransaction(link.context, ReadAnalogueScaling(), dest.data(), 8),
            ERR_DEVICE_REFUSED);
  // 0D 0C 0B 0A gives 0x0A0B0C0D; the trailing 1 2 3 4 are neither stored nor copied.
  EXPECT_EQ(link.context.lastDeviceError, 0x0A0B0C0Du);
  EXPECT_EQ(dest, Bytes(8, 0xEE));
  EXPECT_EQ(link.sent.size(), 1u);
}

// A reception may carry a complete frame shorter than expected, followed by other bytes: only
// that frame's data are data, not its checksum, terminator or what came after it.
TEST(RunTransaction, ShorterFrameInALongerReceptionCopiesOnlyItsData) {
  ScriptedLink link;
  link.UseProfileV();
  const Bytes payload = {'>', 0x01, 0x02, 0x03, 0x04};
  Bytes rx = EncodeServiceFrame(1, payload.data(), payload.size());
  // Trailing bytes after a complete frame, which must not reach dest.
  rx.insert(rx.end(), {0xA5, 0x5A, 0xFF, 0x00});
  link.tries.push_back({kOk, rx});
  Bytes dest(8, 0xEE);
  EXPECT_EQ(RunTransaction(link.context, ReadAnalogueScaling(), dest.data(), 8), kOk);
  EXPECT_EQ(dest, (Bytes{0x01, 0x02, 0x03, 0x04, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(RunTransaction, ThreeTriesReturnTheLastFault) {
  ScriptedLink link;
  Bytes badCrc = ScriptedLink::Reply({'>', 1, 2, 3, 4});
  badCrc.back() ^= 0x55;
  // Addressed to 7 while the context expects 1, so the third try fails with ERR_FRAME_ADDRESS, the
  // fault that is returned.
  Bytes badAddress = EncodeEnvelopeFrame(1, EncodeServiceFrame(7, badCrc.data() + 5, 5));
  link.tries = {{ERR_REPLY_TIMEOUT, {}}, {kOk, badCrc}, {kOk, badAddress}};
  Bytes dest(4, 0xEE);
  EXPECT_EQ(RunTransaction(link.context, ReadSerialNumber(), dest.data(), 4), ERR_FRAME_ADDRESS);
  // Timeout, bad checksum and wrong address each used up one of the three tries.
  EXPECT_EQ(link.sent.size(), 3u);
  EXPECT_EQ(dest, Bytes(4, 0xEE));

  // A good reply on the third try succeeds.
  link.sent.clear();
  link.tries = {{ERR_REPLY_TIMEOUT, {}},
                {ERR_REPLY_TIMEOUT, {}},
                {kOk, ScriptedLink::Reply({'>', 9, 0, 0, 0})}};
  EXPECT_EQ(RunTransaction(link.context, ReadSerialNumber(), dest.data(), 4), kOk);
  EXPECT_EQ(dest[0], 9);
}

TEST(RunTransaction, WriteOnlyCommandCopiesNothingAndSendsTheFrame) {
  ScriptedLink link;
  link.tries.push_back({kOk, ScriptedLink::Reply({'>', 0, 0, 0, 0})});
  EXPECT_EQ(RunTransaction(link.context, WriteGasType(2)), kOk);
  ASSERT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(link.sent[0].size(), 4u + 9u);
  EXPECT_EQ(link.sent[0][5], 0x09);
  EXPECT_EQ(link.sent[0][7], 0x4F);
  // Byte 8 carries the argument passed to WriteGasType.
  EXPECT_EQ(link.sent[0][8], 2);
}

TEST(RunTransaction, RepliesLongerThanTheReceiveBufferAreRefusedBeforeSending) {
  ScriptedLink link;
  // 40 channels would need 281 + 9 bytes in a 259-byte buffer.
  EXPECT_EQ(RunTransaction(link.context, ReadMeasurements(0, 40)), ERR_FRAME_LENGTH);
  EXPECT_TRUE(link.sent.empty());
}

TEST(RunTransaction, EmptyContextFailsWithoutAPort) {
  ProtocolContext empty;
  // A default context has no exchange, so the engine reports the port as closed.
  EXPECT_EQ(RunTransaction(empty, ReadDeviceType()), ERR_PORT_CLOSED);
}

TEST(RunRawTransaction, DeviceNameBodyIsFramedLikeAnyOther) {
  ScriptedLink link;
  Bytes reply = {'>'};
  const char name[] = "DPT 810";
  // sizeof includes the terminating zero, and the resize pads the reply to 17 bytes.
  reply.insert(reply.end(), name, name + sizeof name);
  reply.resize(17, 0);
  link.tries.push_back({kOk, ScriptedLink::Reply(reply)});
  char dest[16] = {};
  EXPECT_EQ(RunRawTransaction(link.context, kReadDeviceNameBody, sizeof kReadDeviceNameBody,
                              kReadDeviceNameReplyLength, dest, sizeof dest),
            kOk);
  EXPECT_STREQ(dest, "DPT 810");
  // Byte 8 brings bytes 3 to 8 to a zero sum: 0x01+0x07+0x09+0x01+0x18 is 0x2A, so it is 0xD6;
  // bytes 10 and 11 are copied from what was sent and so go unchecked.
  EXPECT_EQ(link.sent[0], (Bytes{0x01, 0x46, 0x07, 0x01, 0x07, 0x09, 0x01, 0x18,
                                 static_cast<uint8_t>(-(0x01 + 0x07 + 0x09 + 0x01 + 0x18)), 0x00,
                                 link.sent[0][10], link.sent[0][11]}));
}

// Observers see each transaction once, after its tries: the payload sent, the reply's data only
// on success, and the result; and the catalogue tells writes from reads.
TEST(RunTransaction, ObserversSeeEveryEndedTransaction) {
  struct Seen {
    std::string name;
    Bytes payload;
    Bytes reply;
    ResultCode result;
  };
  struct Recorder : TransactionObserver {
    std::vector<Seen> seen;
    // Copies the payload and reply into owned vectors so they can be checked after the transaction
    // ends.
    void OnTransaction(const CompletedTransaction& done) override {
      seen.push_back({std::string(done.command.name), Bytes(done.payload.begin(), done.payload.end()),
                      Bytes(done.reply.begin(), done.reply.end()), done.result});
    }
  } recorder;
  ScriptedLink link;
  link.context.observers.push_back(&recorder);
  link.tries.push_back({kOk, ScriptedLink::Reply({'>', 0x11, 0x22, 0x33, 0x44})});
  // Sized to the command's own replyLength with '>' first, so it matches what the write expects.
  Bytes written(WriteFilterGrade(7).command().replyLength, 0);
  written[0] = '>';
  link.tries.push_back({kOk, ScriptedLink::Reply(written)});
  uint32_t serial = 0;
  EXPECT_EQ(RunTransaction(link.context, ReadSerialNumber(), &serial, 4), kOk);
  EXPECT_EQ(RunTransaction(link.context, WriteFilterGrade(7)), kOk);
  // No try is left in the script, so all three tries time out.
  EXPECT_EQ(RunTransaction(link.context, WriteFilterGrade(9)), ERR_REPLY_TIMEOUT);
  ASSERT_EQ(recorder.seen.size(), 3u);
  EXPECT_EQ(recorder.seen[0].name, "ReadSerialNumber");
  EXPECT_EQ(recorder.seen[0].reply, (Bytes{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(recorder.seen[1].payload, Bytes{7});
  // The observer's reply excludes the status byte.
  EXPECT_EQ(recorder.seen[1].reply, Bytes(written.begin() + 1, written.end()));
  EXPECT_EQ(recorder.seen[2].payload, Bytes{9});
  EXPECT_EQ(recorder.seen[2].result, ERR_REPLY_TIMEOUT);
  // One try for each of the first two transactions plus three for the timed-out one gives five.
  EXPECT_EQ(link.sent.size(), 5u);

  const std::vector<std::string> writes = {"WriteUnit", "SetCalibrationPointCount",
                                           "CalibrateOffset", "SetAnalogueTestCurrent"};
  // Each listed write must count as changing the sensor, and no command whose name starts with
  // "Read" may.
  for (const CommandSpec& command : Catalogue()) {
    const bool listedWrite =
        std::find(writes.begin(), writes.end(), command.name) != writes.end();
    if (listedWrite) EXPECT_TRUE(ChangesSensor(command)) << command.name;
    if (command.name.starts_with("Read")) EXPECT_FALSE(ChangesSensor(command)) << command.name;
  }
}

}  // namespace
}  // namespace korvin
