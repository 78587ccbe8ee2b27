/*
 * Appends one JSON line per sensor-changing transaction or named event to a per-serial file in a
 * folder, and keeps this connection's rows in memory. OnTransaction caches the reply of each
 * successful read, keyed by read name and payload. A later write paired with that read by name can
 * then log the value it replaces, and the cache takes the written value on success. Nothing is
 * logged until SetSensor gives a non-empty serial. After a successful Modbus write, the next
 * device-type read is logged as a re-link. ReadServiceLog parses such a file back into rows,
 * optionally from a time prefix on.
 */
#include "device/service_log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

#include "platform/file_handle.h"
#include "platform/replace_file.h"
#include "protocol/commands.h"

namespace korvin {

namespace {

constexpr char kLogSuffix[] = ".jsonl";
constexpr char kRelinkEvent[] = "Re-link";
constexpr char kWritePrefix[] = "Write";
constexpr char kReadPrefix[] = "Read";
constexpr size_t kHostNameSize = 256;

// The read that tells what a write changes: WriteX and ReadX, and the point count.
std::string ReadCounterpart(std::string_view write) {
  if (write == "SetCalibrationPointCount") return "ReadUserCalibrationCount";
  if (write.starts_with(kWritePrefix)) {
    return std::string(kReadPrefix) + std::string(write.substr(sizeof kWritePrefix - 1));
  }
  return {};
}

// A read's key: its name and its payload (the index it asks for).
std::string Key(std::string_view readName, std::span<const uint8_t> index) {
  // For example, a read with payload byte 0x02 keys as "<name> 02", so each index has its own
  // cached reply.
  return std::string(readName) + " " + HexBytes(index);
}

// A serial number that stays a plain file name.
std::string FileStem(const std::string& serial) {
  std::string stem;
  for (char c : serial) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       c == '-' || c == '_';
    stem += plain ? c : '_';
  }
  return stem;
}

// Stops at count or when fewer than four bytes remain, so a short reply gives a shorter list.
JsonValue Floats(std::span<const uint8_t> bytes, size_t count) {
  JsonValue list = JsonValue::MakeArray();
  for (size_t i = 0; i < count && (i + 1) * 4 <= bytes.size(); ++i) {
    list.AsArray().emplace_back(GetFloat(bytes.data() + 4 * i));
  }
  return list;
}

// Records as the sensor keeps them, by the byte positions their dialogs use.
JsonValue DecodeRecord(Field field, std::span<const uint8_t> b) {
  JsonValue o = JsonValue::MakeObject();
  const uint8_t* p = b.data();
  switch (field) {
    case Field::kCompensation17:
      o.Add("enabled", p[0]);
      o.Add("static pressure", GetFloat(p + 1));
      o.Add("coeff -70", GetFloat(p + 5));
      o.Add("coeff -40", GetFloat(p + 9));
      o.Add("coeff -95", GetFloat(p + 13));
      break;
    case Field::kModbusSettings22:
      o.Add("address", GetU16(p));
      o.Add("baud", GetU32(p + 2));
      o.Add("baud index", GetU16(p + 6));
      o.Add("framing index", GetU16(p + 8));
      o.Add("response timeout", GetU16(p + 10));
      o.Add("response delay", GetU16(p + 12));
      o.Add("space us", GetU32(p + 14));
      o.Add("space chars", GetU16(p + 18));
      o.Add("mode", GetU16(p + 20));
      break;
    case Field::kAnalogueCal37:
      o.Add("a1", GetFloat(p + 5));
      o.Add("a0", GetFloat(p + 9));
      o.Add("4 mA", GetFloat(p + 13));
      o.Add("20 mA", GetFloat(p + 17));
      o.Add("current 1", GetFloat(p + 21));
      o.Add("current 2", GetFloat(p + 25));
      o.Add("dac 1", GetFloat(p + 29));
      o.Add("dac 2", GetFloat(p + 33));
      break;
    default:
      break;
  }
  o.Add("bytes", HexBytes(b));
  return o;
}

// DecodeFrom passes each field a subspan exactly FieldSize long.
JsonValue DecodeField(Field field, std::span<const uint8_t> b) {
  switch (field) {
    case Field::kByte:
      return JsonValue(b[0]);
    case Field::kU16:
      return JsonValue(GetU16(b.data()));
    case Field::kU32:
      return JsonValue(GetU32(b.data()));
    case Field::kFloat:
      return JsonValue(GetFloat(b.data()));
    case Field::kDouble:
      return JsonValue(GetDouble(b.data()));
    case Field::kFloats10:
      return Floats(b, 10);
    case Field::kCompensation17:
    case Field::kModbusSettings22:
    case Field::kAnalogueCal37:
      return DecodeRecord(field, b);
  }
  return {};
}

// The fields of a write after the index its read takes (WriteUnit: the code after the index).
JsonValue DecodeFrom(const CommandSpec& command, size_t firstField,
                     std::span<const uint8_t> bytes) {
  JsonValue fields = JsonValue::MakeArray();
  size_t at = 0;
  for (size_t i = 0; i < firstField; ++i) at += FieldSize(command.fields[i]);
  for (size_t i = firstField; i < command.fieldCount; ++i) {
    const size_t size = FieldSize(command.fields[i]);
    if (at + size > bytes.size()) break;
    fields.Push(DecodeField(command.fields[i], bytes.subspan(at, size)));
    at += size;
  }
  if (fields.AsArray().size() == 1) return JsonValue(fields.AsArray().front());
  return fields;
}

// The fields of a record that differ between before and after; other values as they are.
std::pair<std::string, std::string> Change(const JsonValue* before, const JsonValue* after) {
  if (before == nullptr || after == nullptr || !before->IsObject() || !after->IsObject()) {
    return {before != nullptr ? ValueText(*before) : std::string(),
            after != nullptr ? ValueText(*after) : std::string()};
  }
  std::string was;
  std::string now;
  for (const auto& [key, value] : after->AsObject()) {
    const JsonValue* old = before->Find(key);
    if (key == "bytes" || (old != nullptr && old->Compact() == value.Compact())) continue;
    was += (was.empty() ? "" : ", ") + key + " " + (old != nullptr ? ValueText(*old) : "");
    now += (now.empty() ? "" : ", ") + key + " " + ValueText(value);
  }
  if (was.empty() && now.empty()) return {"(same)", "(same)"};
  return {was, now};
}

ServiceLogRow RowOf(const JsonValue& v) {
  auto text = [&](const char* key) {
    const JsonValue* m = v.Find(key);
    return m != nullptr ? ValueText(*m) : std::string();
  };
  const JsonValue* after = v.Find("after");
  // A logged "after" is preferred; otherwise the whole payload serves as the written value.
  const auto [before, written] =
      Change(v.Find("before"), after != nullptr ? after : v.Find("payload"));
  ServiceLogRow row{text("time"), text("user"), text("procedure"), text("command"),
                    before,       written,      text("result")};
  // An event's detail takes the after column.
  if (const JsonValue* detail = v.Find("detail")) row.after = ValueText(*detail);
  return row;
}

}  // namespace

// Upper-case hex bytes separated by single spaces, such as "01 A2"; an empty span gives an empty
// string.
std::string HexBytes(std::span<const uint8_t> bytes) {
  std::string text;
  for (uint8_t b : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, text.empty() ? "%02X" : " %02X", b);
    text += hex;
  }
  return text;
}

JsonValue DecodePayload(const CommandSpec& command, std::span<const uint8_t> payload) {
  // A command without fields decodes to an empty list.
  if (command.fieldCount == 0) return JsonValue::MakeArray();
  return DecodeFrom(command, 0, payload);
}

// The user and host stay empty when the platform gives neither.
ServiceLogAuthor CurrentAuthor(std::string tool, std::function<std::string()> now) {
  ServiceLogAuthor author{{}, {}, std::move(tool), std::move(now)};
#ifdef _WIN32
  if (const char* user = std::getenv("USERNAME")) author.user = user;
  if (const char* host = std::getenv("COMPUTERNAME")) author.host = host;
#else
  // The password entry is tried before the USER variable. The host buffer is passed one byte
  // short, so the zeroed last byte keeps the name terminated.
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_name != nullptr) {
    author.user = entry->pw_name;
  } else if (const char* user = std::getenv("USER")) {
    author.user = user;
  }
  char host[kHostNameSize] = {};
  if (gethostname(host, sizeof host - 1) == 0) author.host = host;
#endif
  return author;
}

ServiceLog::ServiceLog(std::filesystem::path folder, ServiceLogAuthor author, Report report)
    : folder_(std::move(folder)), author_(std::move(author)), report_(std::move(report)) {}

void ServiceLog::SetSensor(const std::string& serial) {
  // Cached reads survive a reconnect to the same serial; the connection rows and any pending
  // re-link never do.
  if (serial != serial_) known_.clear();
  connectionRows_.clear();
  serial_ = serial;
  relinkPending_ = false;
}

std::filesystem::path ServiceLog::path() const {
  return folder_ / (FileStem(serial_) + kLogSuffix);
}

JsonValue ServiceLog::Head() {
  JsonValue line = JsonValue::MakeObject();
  line.Add("format", kServiceLogFormat);
  line.Add("version", kServiceLogVersion);
  // Without a clock the time is empty.
  line.Add("time", author_.now ? author_.now() : std::string());
  line.Add("user", author_.user);
  line.Add("host", author_.host);
  line.Add("tool", author_.tool);
  line.Add("serial", serial_);
  line.Add("procedure", procedure_);
  return line;
}

void ServiceLog::OnTransaction(const CompletedTransaction& done) {
  const CommandSpec& command = done.command;
  const std::string_view name = command.name;
  if (serial_.empty()) return;

  // The first device-type read after a Modbus write is logged as the re-link and not as a
  // transaction.
  if (relinkPending_ && name == "ReadDeviceType") {
    relinkPending_ = false;
    LogEvent(kRelinkEvent, done.result == kOk);
    return;
  }

  // Transactions that change nothing are not logged; successful reads only refresh the cache.
  if (!ChangesSensor(command)) {
    if (done.result == kOk && name.starts_with(kReadPrefix)) {
      known_[Key(name, done.payload)].assign(done.reply.begin(), done.reply.end());
    }
    return;
  }

  // The index a write shares with its read (WriteUnit's unit index) is as many leading fields
  // as the read takes.
  const std::string readName = ReadCounterpart(name);
  const CommandSpec* read = nullptr;
  // If several catalogue entries carry the name, the last one wins.
  for (const CommandSpec& c : Catalogue()) {
    if (c.name == readName) read = &c;
  }
  size_t indexFields = 0;
  size_t indexBytes = 0;
  if (read != nullptr) {
    indexFields = read->fieldCount;
    indexBytes = read->PayloadLength();
  }
  // The index is clipped to the payload, so a short payload yields a short key.
  const std::span<const uint8_t> index =
      done.payload.first(std::min(indexBytes, done.payload.size()));

  JsonValue line = Head();
  line.Add("command", name);
  line.Add("payload", DecodePayload(command, done.payload));
  // "before" is logged only when the paired read was cached for this index and the rebuilt payload
  // is at least as long as the written one.
  const auto before = read != nullptr ? known_.find(Key(readName, index)) : known_.end();
  if (before != known_.end()) {
    // The read's reply has the layout of the write's fields after the index.
    std::vector<uint8_t> asPayload(index.begin(), index.end());
    asPayload.insert(asPayload.end(), before->second.begin(), before->second.end());
    if (asPayload.size() >= done.payload.size()) {
      line.Add("before", DecodeFrom(command, indexFields, asPayload));
    }
  }
  // The value written, in the form of "before": the fields after the index.
  if (indexFields > 0 && indexFields < command.fieldCount) {
    line.Add("after", DecodeFrom(command, indexFields, done.payload));
  }
  line.Add("result", done.result == kOk ? "ok" : "failed");
  if (done.result != kOk) line.Add("code", static_cast<double>(done.result));
  Append(std::move(line));

  // A failed write leaves the cache as it was. A successful one becomes the next "before" of the
  // same index.
  if (done.result == kOk) {
    if (read != nullptr) {
      known_[Key(readName, index)].assign(
          done.payload.begin() + static_cast<ptrdiff_t>(index.size()), done.payload.end());
    }
    if (name == "WriteModbusSettings") relinkPending_ = true;
  }
}

void ServiceLog::LogEvent(std::string_view name, bool ok, std::string_view detail) {
  // A re-link told here is over: a later ReadDeviceType is no re-link.
  relinkPending_ = false;
  if (serial_.empty()) return;
  JsonValue line = Head();
  line.Add("command", name);
  if (!detail.empty()) line.Add("detail", detail);
  line.Add("result", ok ? "ok" : "failed");
  Append(std::move(line));
}

void ServiceLog::Append(JsonValue line) {
  // The row is kept even if the file cannot be written.
  connectionRows_.push_back(RowOf(line));
  const std::string text = line.Compact() + "\n";
  std::error_code error;
  // The folder is made on every line and its error ignored; the open failing is what counts.
  std::filesystem::create_directories(folder_, error);
  FileHandle file = OpenFile(path(), "ab");
  bool ok = file != nullptr &&
            std::fwrite(text.data(), 1, text.size(), file.get()) == text.size() &&
            SyncToDisk(file.get());
  // A failing close also marks the line unwritten.
  if (file != nullptr) ok = std::fclose(file.release()) == 0 && ok;
  if (ok) {
    ++linesWritten_;
    return;
  }
  // Only the first failure is reported; later ones just keep failed_ set.
  if (!failed_ && report_) {
    report_("The service log " + path().string() +
            " cannot be written; the work goes on without it.");
  }
  failed_ = true;
}

std::string ValueText(const JsonValue& value) {
  // Null gives "" and strings come without quotes. Objects give "key value" pairs without the raw
  // bytes, arrays give space-joined items, and any other value gives its compact JSON.
  if (value.IsNull()) return "";
  if (value.IsString()) return value.AsString();
  if (value.IsObject()) {
    std::string text;
    for (const auto& [key, v] : value.AsObject()) {
      if (key == "bytes") continue;
      if (!text.empty()) text += ", ";
      text += key + " " + ValueText(v);
    }
    return text;
  }
  if (value.IsArray()) {
    std::string text;
    for (const JsonValue& v : value.AsArray()) {
      if (!text.empty()) text += " ";
      text += ValueText(v);
    }
    return text;
  }
  return value.Compact();
}

std::optional<ServiceLogRead> ReadServiceLog(const std::filesystem::path& file,
                                             std::string_view since) {
  FileHandle in = OpenFile(file, "rb");
  // A file that cannot be opened gives no result, as opposed to an empty list.
  if (!in) return std::nullopt;
  ServiceLogRead read;
  std::string line;
  // Empty lines are skipped. A line that fails to parse or lacks the service-log format counts as
  // unreadable and adds no row.
  auto take = [&] {
    if (line.empty()) return;
    const std::optional<JsonValue> v = ParseJson(line);
    const JsonValue* format = v ? v->Find("format") : nullptr;
    if (format == nullptr || !format->IsString() || format->AsString() != kServiceLogFormat) {
      ++read.unreadable;
    } else {
      ServiceLogRow row = RowOf(*v);
      // Compares the row's time, cut to the length of `since`, as text against `since`, so rows at
      // or after that prefix are kept.
      if (since.empty() || std::string_view(row.time).substr(0, since.size()) >= since) {
        read.rows.push_back(std::move(row));
      }
    }
    line.clear();
  };
  char buffer[4096];
  size_t n = 0;
  // Lines are split on '\n' across 4096-byte chunks.
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
    for (size_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') {
        take();
      } else {
        line += buffer[i];
      }
    }
  }
  // Takes a last line that has no trailing newline.
  take();
  return read;
}

}  // namespace korvin
