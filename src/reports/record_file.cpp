/*
 * Reads a calibration record written as JSON, checks its stored SHA-256 digest and summarises a
 * folder of records. A small parser builds a Json tree that keeps members in file order and
 * numbers as their original tokens. WriteCompact turns that tree into a canonical text without
 * blanks, with object keys sorted and the top-level digest member left out, and the digest is
 * compared with Sha256Hex of that text. ParseRecordFile copies the members it knows into a
 * RecordFile: missing optional members get empty or default values, while a wrong format, an
 * unknown version or a point without reference or mean turn the record away. RecordSummaries reads
 * each .json file of a folder through LoadRecordFile.
 */
#include "reports/record_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "reports/sha256.h"

namespace korvin {

namespace {

// A parsed JSON value. Numbers keep the text they were written as, so that the canonical text
// repeats them exactly.
struct Json {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::string text;  // number token or string
  std::vector<Json> items;
  // A vector, not a map: duplicate keys are all kept in file order, and the canonical text keeps
  // that order among equal keys.
  std::vector<std::pair<std::string, Json>> members;  // in file order

  // A linear search that returns the first member of that name; a value that is not an object has
  // no members and yields null.
  const Json* Member(std::string_view key) const {
    for (const auto& [name, value] : members) {
      if (name == key) return &value;
    }
    return nullptr;
  }
};

// Containers nested more than 64 levels below the root make the parse fail instead of recursing
// further.
constexpr size_t kMaxDepth = 64;

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<Json> Document() {
    std::optional<Json> value = Value(0);
    Blanks();
    // Only blanks may follow the value; any other remaining text makes the whole document invalid.
    if (!value || at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void Blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  // Take skips blanks before its character, Literal does not; Value has already skipped them
  // before it tries a literal.
  bool Take(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  std::optional<Json> Value(size_t depth) {
    if (depth > kMaxDepth) return std::nullopt;
    Blanks();
    if (at_ >= text_.size()) return std::nullopt;
    Json v;
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      v.kind = Json::Kind::kObject;
      // An empty container returns at once; otherwise items are read while a comma follows, so a
      // trailing comma fails when the value after it is missing.
      if (Take('}')) return v;
      do {
        Blanks();
        std::optional<std::string> key = String();
        if (!key || !Take(':')) return std::nullopt;
        std::optional<Json> member = Value(depth + 1);
        if (!member) return std::nullopt;
        v.members.emplace_back(std::move(*key), std::move(*member));
      } while (Take(','));
      if (!Take('}')) return std::nullopt;
    } else if (c == '[') {
      ++at_;
      v.kind = Json::Kind::kArray;
      if (Take(']')) return v;
      do {
        std::optional<Json> item = Value(depth + 1);
        if (!item) return std::nullopt;
        v.items.push_back(std::move(*item));
      } while (Take(','));
      if (!Take(']')) return std::nullopt;
    } else if (c == '"') {
      std::optional<std::string> s = String();
      if (!s) return std::nullopt;
      v.kind = Json::Kind::kString;
      v.text = std::move(*s);
    } else if (Literal("true")) {
      v.kind = Json::Kind::kBool;
      v.boolean = true;
    } else if (Literal("false")) {
      v.kind = Json::Kind::kBool;
    } else if (Literal("null")) {
      v.kind = Json::Kind::kNull;
    } else {
      // The token is every following character from the set, and std::from_chars must read it
      // exactly as one number. "1.5e3" and "-2" pass. "+1" fails because from_chars takes no
      // leading plus. An unexpected character leaves an empty token and fails, and a value beyond
      // the range of double fails with result_out_of_range.
      const size_t start = at_;
      while (at_ < text_.size() &&
             std::string_view("+-0123456789.eE").find(text_[at_]) != std::string_view::npos) {
        ++at_;
      }
      v.kind = Json::Kind::kNumber;
      v.text = std::string(text_.substr(start, at_ - start));
      double number = 0;
      const auto [end, error] =
          std::from_chars(v.text.data(), v.text.data() + v.text.size(), number);
      if (v.text.empty() || error != std::errc() || end != v.text.data() + v.text.size()) {
        return std::nullopt;
      }
    }
    return v;
  }

  // Encodes a code point in one to four UTF-8 bytes; U+00E9 becomes C3 A9.
  static void Utf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // Exactly four hexadecimal digits: from_chars must use all four, so "12g4" or a text that ends
  // early fails.
  std::optional<uint32_t> Hex4() {
    if (at_ + 4 > text_.size()) return std::nullopt;
    uint32_t code = 0;
    const auto [end, error] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
    if (error != std::errc() || end != text_.data() + at_ + 4) return std::nullopt;
    at_ += 4;
    return code;
  }

  std::optional<std::string> String() {
    if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
    ++at_;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      // Raw control characters inside a string are refused; they must be written as escapes.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::optional<uint32_t> code = Hex4();
          if (!code) return std::nullopt;
          if (*code >= 0xD800 && *code < 0xDC00 && Literal("\\u")) {
            const std::optional<uint32_t> low = Hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
            *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
          }
          Utf8(out, *code);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    // The text ended before the closing quote.
    return std::nullopt;
  }

  std::string_view text_;
  size_t at_ = 0;
};

void WriteString(std::string& out, std::string_view s) {
  constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out += kHex[u >> 4];
          out += kHex[u & 0x0F];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// skipMember applies only to the object passed in; nested calls use the default, so a sha256
// member inside a nested object stays in the text.
void WriteCompact(std::string& out, const Json& v, std::string_view skipMember = {}) {
  switch (v.kind) {
    case Json::Kind::kNull:
      out += "null";
      break;
    case Json::Kind::kBool:
      out += v.boolean ? "true" : "false";
      break;
    case Json::Kind::kNumber:
      out += v.text;
      break;
    case Json::Kind::kString:
      WriteString(out, v.text);
      break;
    case Json::Kind::kArray: {
      out += '[';
      for (size_t i = 0; i < v.items.size(); ++i) {
        if (i > 0) out += ',';
        WriteCompact(out, v.items[i]);
      }
      out += ']';
      break;
    }
    case Json::Kind::kObject: {
      std::vector<const std::pair<std::string, Json>*> sorted;
      for (const auto& member : v.members) {
        // An empty skipMember keeps every member.
        if (skipMember.empty() || member.first != skipMember) sorted.push_back(&member);
      }
      // Keys are sorted bytewise and the stable sort keeps duplicates of one key in file order, so
      // the canonical text does not depend on how the writer ordered distinct keys.
      std::stable_sort(sorted.begin(), sorted.end(),
                       [](const auto* a, const auto* b) { return a->first < b->first; });
      out += '{';
      for (size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0) out += ',';
        WriteString(out, sorted[i]->first);
        out += ':';
        WriteCompact(out, sorted[i]->second);
      }
      out += '}';
      break;
    }
  }
}

std::string Text(const Json& object, std::string_view key) {
  const Json* v = object.Member(key);
  // A missing member or one of another kind gives an empty string, so optional texts need no
  // separate check.
  return v != nullptr && v->kind == Json::Kind::kString ? v->text : std::string();
}

std::optional<double> Number(const Json& object, std::string_view key) {
  const Json* v = object.Member(key);
  if (v == nullptr || v->kind != Json::Kind::kNumber) return std::nullopt;
  double number = 0;
  // The token was already checked by the parser, which rejects out-of-range numbers, so the result
  // is not tested here.
  std::from_chars(v->text.data(), v->text.data() + v->text.size(), number);
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

bool Flag(const Json& object, std::string_view key) {
  const Json* v = object.Member(key);
  // Only a literal true counts; a missing member, false, a string or a number all read as false.
  return v != nullptr && v->kind == Json::Kind::kBool && v->boolean;
}

// The objects of an array member.
std::vector<const Json*> Objects(const Json& object, std::string_view key) {
  std::vector<const Json*> objects;
  const Json* v = object.Member(key);
  if (v == nullptr || v->kind != Json::Kind::kArray) return objects;
  for (const Json& item : v->items) {
    // Array items that are not objects are skipped.
    if (item.kind == Json::Kind::kObject) objects.push_back(&item);
  }
  return objects;
}

constexpr char kDigestMember[] = "sha256";
// Reading counts above this are treated as absent.
constexpr int kMaxReadings = 1'000'000'000;

}  // namespace

std::optional<std::string> CanonicalRecordText(std::string_view text) {
  const std::optional<Json> root = Parser(text).Document();
  if (!root || root->kind != Json::Kind::kObject) return std::nullopt;
  std::string out;
  // The digest member is left out, so the text is exactly what the digest covers.
  WriteCompact(out, *root, kDigestMember);
  return out;
}

RecordFileResult ParseRecordFile(std::string_view text) {
  RecordFileResult result;
  const std::optional<Json> root = Parser(text).Document();
  if (!root || root->kind != Json::Kind::kObject) {
    result.error = "not a JSON object";
    return result;
  }
  if (Text(*root, "format") != kRecordFormat) {
    result.error = "not a calibration record";
    return result;
  }
  const std::optional<double> version = Number(*root, "version");
  // The version must be a whole number from 1 to kRecordVersion: 1.5 fails the floor test, while 0
  // and anything above the known version fail the range.
  if (!version || *version < 1 || *version > kRecordVersion || *version != std::floor(*version)) {
    result.error = "a record version this program does not know";
    return result;
  }
  RecordFile r;
  r.version = static_cast<int>(*version);
  r.tool = Text(*root, "tool");
  r.started = Text(*root, "started");
  r.saved = Text(*root, "saved");
  r.operatorName = Text(*root, "operator");
  // A missing identity or ambient member leaves those fields empty; one that is not an object
  // reads as empty too, since it has no members.
  if (const Json* identity = root->Member("identity")) {
    r.serial = Text(*identity, "serial");
    r.name = Text(*identity, "name");
  }
  if (const Json* ambient = root->Member("ambient")) {
    r.ambientTemperature = Text(*ambient, "temperature");
    r.ambientHumidity = Text(*ambient, "humidity");
    r.ambientPressure = Text(*ambient, "pressure");
  }
  for (const Json* ref : Objects(*root, "references")) {
    // Positional initialisation in the declared order of the reference's fields; a missing text
    // becomes empty and a missing uncertainty 0.
    r.references.push_back({Text(*ref, "name"), Text(*ref, "model"), Text(*ref, "serial"),
                            Text(*ref, "certificate"), Text(*ref, "calibrated"), Text(*ref, "due"),
                            Number(*ref, "uncertainty").value_or(0), Text(*ref, "uncertainty_unit"),
                            Text(*ref, "channel")});
  }
  for (const Json* p : Objects(*root, "points")) {
    const std::optional<double> reference = Number(*p, "reference");
    const std::optional<double> mean = Number(*p, "mean");
    // One point without either number turns the whole record away, with no partial result.
    if (!reference || !mean) {
      result.error = "a point without its reference or mean";
      return result;
    }
    RecordFile::Point point;
    point.phase = Text(*p, "phase");
    point.channel = Text(*p, "channel");
    point.unit = Text(*p, "unit");
    point.reference = *reference;
    point.mean = *mean;
    // sigma and tolerance are stored as magnitudes, so a negative written value counts as
    // positive.
    point.sigma = std::fabs(Number(*p, "sigma").value_or(0));
    const double n = Number(*p, "n").value_or(0);
    // n is kept only within 1 ... 1e9 and is truncated: 2.7 becomes 2, while 0, -3 or a missing n
    // become 0.
    point.n = n >= 1 && n <= kMaxReadings ? static_cast<int>(n) : 0;
    // Without a written error the point's error is mean - reference: a mean of 50.2 at reference
    // 50 gives about 0.2.
    point.error = Number(*p, "error").value_or(*mean - *reference);
    point.tolerance = std::fabs(Number(*p, "tolerance").value_or(0));
    r.points.push_back(std::move(point));
  }
  for (const Json* a : Objects(*root, "adjustments")) {
    RecordFile::Adjustment adjustment{Text(*a, "time"), Text(*a, "dialog"), {}, Flag(*a, "undone")};
    for (const Json* v : Objects(*a, "values")) {
      adjustment.values.push_back(
          {Text(*v, "name"), Text(*v, "unit"), Number(*v, "before"), Number(*v, "after")});
    }
    r.adjustments.push_back(std::move(adjustment));
  }
  r.sha256 = Text(*root, kDigestMember);
  std::string canonical;
  // The digest is recomputed from the parsed tree, not from the file bytes, so blanks, the order
  // of distinct keys and the escape forms in the file do not affect the match.
  WriteCompact(canonical, *root, kDigestMember);
  // A record without a digest never matches; the comparison is exact text.
  r.sha256Matches = !r.sha256.empty() && Sha256Hex(canonical) == r.sha256;
  result.record = std::move(r);
  return result;
}

RecordFileResult LoadRecordFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened gets no record and only the error text.
  if (!in) return {std::nullopt, "cannot be read"};
  std::ostringstream text;
  // The whole file is read in binary mode, so line ends reach the parser unchanged.
  text << in.rdbuf();
  return ParseRecordFile(text.str());
}

std::vector<std::string> RecordSummaries(const std::filesystem::path& folder,
                                         const std::string& since) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // With the error_code overload, a folder that cannot be opened yields no entries and an empty
  // list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    // The extension is compared exactly, so .JSON files are not listed.
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  // Sorting by path makes the summary order independent of the directory's own order.
  std::sort(files.begin(), files.end());
  std::vector<std::string> lines;
  for (const std::filesystem::path& file : files) {
    const RecordFileResult read = LoadRecordFile(file);
    if (!read.record) {
      // Files that hold no readable record are reported only in the unfiltered list.
      if (since.empty()) lines.push_back(file.filename().string() + ": " + read.error);
      continue;
    }
    const RecordFile& r = *read.record;
    // since is compared with started as text, character by character; records that sort before it
    // are left out.
    if (!since.empty() && r.started < since) continue;
    const auto phase = [&r](const char* name, const char* shown) {
      int taken = 0;
      int within = 0;
      for (const RecordFile::Point& p : r.points) {
        if (p.phase != name) continue;
        ++taken;
        // Within tolerance includes the limit itself; with tolerance 0 only an error of exactly
        // zero counts.
        if (std::fabs(p.error) <= p.tolerance) ++within;
      }
      if (taken == 0) return std::string(shown) + " no points";
      return std::string(shown) + " " + std::to_string(within) + " of " + std::to_string(taken) +
             " points within tolerance";
    };
    size_t adjustments = 0;
    for (const RecordFile::Adjustment& a : r.adjustments) {
      // Undone adjustments are not counted.
      if (!a.undone) ++adjustments;
    }
    lines.push_back(file.filename().string() + ": started " + r.started +
                    (r.operatorName.empty() ? "" : " by " + r.operatorName) + "; " +
                    phase("as-found", "as found") + "; " + std::to_string(adjustments) +
                    (adjustments == 1 ? " adjustment; " : " adjustments; ") +
                    phase("as-left", "as left") +
                    (r.sha256Matches ? "; content as written" : "; content CHANGED after writing"));
  }
  return lines;
}

}  // namespace korvin
