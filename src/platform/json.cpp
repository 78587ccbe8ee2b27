/*
 * Reads and writes JSON text for JsonValue. ParseJson runs a recursive-descent Parser that moves
 * one offset through a string_view and keeps the first failure together with its offset. Each
 * container reads its items through Value with a depth one higher than its own. Compact and Pretty
 * both call Write, which recurses over a value and its children and uses WriteString and
 * WriteNumber for the leaves; indent 0 gives a single line.
 */
#include "platform/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace korvin {

namespace {

// Nesting deeper than this is no file of ours; it also keeps a hostile file off the stack.
constexpr int kMaxDepth = 64;

void WriteString(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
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
        if (static_cast<unsigned char>(c) < 0x20) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
          out += hex;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// to_chars with no format gives the shortest text that reads back as the same value. Through
// float, 0.1f prints as 0.1 instead of the 0.10000000149011612 that its double holds.
void WriteNumber(std::string& out, double v, bool single) {
  // JSON has no infinities or NaN: such a value is written as null.
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buffer[32];
  const auto result = single ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(v))
                             : std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, result.ptr);
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<JsonValue> Document(JsonError* error) {
    std::optional<JsonValue> value = Value(0);
    if (value) {
      Blanks();
      if (at_ != text_.size()) value = Fail("text after the value");
    }
    if (!value && error != nullptr) *error = error_;
    return value;
  }

 private:
  // Only the first failure is kept, so a later Fail cannot overwrite the more precise place and
  // message recorded deeper down; the nullopt result lets a caller return it straight away.
  std::optional<JsonValue> Fail(const char* what) {
    if (error_.what.empty()) error_ = {at_, what};
    return std::nullopt;
  }
  void Blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool Literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  std::optional<JsonValue> Value(int depth) {
    // The depth check runs before any text is read, so nesting stops growing the C++ stack once
    // items would be read at a depth above kMaxDepth.
    if (depth > kMaxDepth) return Fail("nested too deep");
    Blanks();
    if (at_ >= text_.size()) return Fail("unexpected end");
    const char c = text_[at_];
    if (c == '{') return ObjectValue(depth);
    if (c == '[') return ArrayValue(depth);
    if (c == '"') {
      std::optional<std::string> s = String();
      if (!s) return std::nullopt;
      return JsonValue(std::move(*s));
    }
    if (Literal("true")) return JsonValue(true);
    if (Literal("false")) return JsonValue(false);
    if (Literal("null")) return JsonValue(nullptr);
    return Number();
  }

  // Scans an optional minus, digits, an optional fraction and an optional exponent, then lets
  // from_chars convert that span: "-1.5e3" reads as -1500, while "1." and "1e" fail as bad
  // numbers.
  std::optional<JsonValue> Number() {
    const size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    auto digits = [&] {
      const size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ > from;
    };
    if (!digits()) return Fail("not a value");
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (!digits()) return Fail("bad number");
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) return Fail("bad number");
    }
    double v = 0;
    const auto result = std::from_chars(text_.data() + start, text_.data() + at_, v);
    // A value too large for a double, such as 1e400, comes back as an error or an infinity; the
    // offset returns to the start of the number so the error points there.
    if (result.ec != std::errc() || !std::isfinite(v)) {
      at_ = start;
      return Fail("number out of range");
    }
    return JsonValue(v);
  }

  // Picks one to four bytes by the size of the code point: 0xE9 takes two bytes, 0xC0|3 and
  // 0x80|0x29, which is C3 A9.
  static void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // Exactly four hex digits are required; the end-pointer check rejects a shorter run such as
  // "12g4", and the offset stays put on failure.
  std::optional<unsigned> Hex4() {
    if (at_ + 4 > text_.size()) return std::nullopt;
    unsigned v = 0;
    const auto result = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, v, 16);
    if (result.ec != std::errc() || result.ptr != text_.data() + at_ + 4) return std::nullopt;
    at_ += 4;
    return v;
  }

  std::optional<std::string> String() {
    ++at_;  // the opening quote
    std::string s;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return s;
      // A raw control character is refused inside a string; stepping the offset back makes the
      // error point at that character.
      if (static_cast<unsigned char>(c) < 0x20) {
        --at_;
        Fail("control character in a string");
        return std::nullopt;
      }
      if (c != '\\') {
        s += c;
        continue;
      }
      if (at_ >= text_.size()) break;
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          s += e;
          break;
        case 'b':
          s += '\b';
          break;
        case 'f':
          s += '\f';
          break;
        case 'n':
          s += '\n';
          break;
        case 'r':
          s += '\r';
          break;
        case 't':
          s += '\t';
          break;
        case 'u': {
          std::optional<unsigned> code = Hex4();
          if (!code) {
            Fail("bad \\u escape");
            return std::nullopt;
          }
          if (*code >= 0xD800 && *code < 0xDC00 && Literal("\\u")) {
            const std::optional<unsigned> low = Hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) {
              Fail("bad surrogate pair");
              return std::nullopt;
            }
            *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
          }
          AppendUtf8(s, *code);
          break;
        }
        default:
          --at_;
          Fail("bad escape");
          return std::nullopt;
      }
    }
    Fail("unterminated string");
    return std::nullopt;
  }

  std::optional<JsonValue> ArrayValue(int depth) {
    ++at_;
    JsonValue array = JsonValue::MakeArray();
    Blanks();
    // An empty array closes at once. Otherwise a comma or the closing bracket must follow each
    // item, so "[1,]" fails in Value as "not a value".
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      return array;
    }
    for (;;) {
      std::optional<JsonValue> item = Value(depth + 1);
      if (!item) return std::nullopt;
      array.Push(std::move(*item));
      Blanks();
      if (at_ >= text_.size()) return Fail("unexpected end");
      const char c = text_[at_++];
      if (c == ']') return array;
      if (c != ',') {
        --at_;
        return Fail("expected , or ]");
      }
    }
  }

  std::optional<JsonValue> ObjectValue(int depth) {
    ++at_;
    JsonValue object = JsonValue::MakeObject();
    Blanks();
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      return object;
    }
    for (;;) {
      Blanks();
      // Every key, including one after a comma, must begin with a quote, so "{,}" and a trailing
      // comma both fail as "expected a key".
      if (at_ >= text_.size() || text_[at_] != '"') return Fail("expected a key");
      const size_t keyAt = at_;
      std::optional<std::string> key = String();
      if (!key) return std::nullopt;
      // A repeated key is refused and the offset goes back to its opening quote. Find scans the
      // members added so far, so each key costs one pass over the earlier ones.
      if (object.Find(*key) != nullptr) {
        at_ = keyAt;
        return Fail("duplicate key");
      }
      Blanks();
      if (at_ >= text_.size() || text_[at_] != ':') return Fail("expected :");
      ++at_;
      std::optional<JsonValue> value = Value(depth + 1);
      if (!value) return std::nullopt;
      object.Add(std::move(*key), std::move(*value));
      Blanks();
      if (at_ >= text_.size()) return Fail("unexpected end");
      const char c = text_[at_++];
      if (c == '}') return object;
      if (c != ',') {
        --at_;
        return Fail("expected , or }");
      }
    }
  }

  std::string_view text_;
  size_t at_ = 0;
  JsonError error_;
};

}  // namespace

// A linear search in insertion order: the first member with the key wins, and a value that is not
// an object gives null.
const JsonValue* JsonValue::Find(std::string_view key) const {
  if (!IsObject()) return nullptr;
  for (const Member& m : AsObject()) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

JsonValue& JsonValue::Add(std::string key, JsonValue value) {
  Object& object = AsObject();
  object.emplace_back(std::move(key), std::move(value));
  return object.back().second;
}

void JsonValue::Write(std::string& out, int indent, int level) const {
  // With indent 0 nothing is written here, which gives the compact form; otherwise a line break is
  // followed by indent × at blanks.
  auto newline = [&](int at) {
    if (indent == 0) return;
    out += '\n';
    out.append(static_cast<size_t>(indent * at), ' ');
  };
  if (IsNull()) {
    out += "null";
  } else if (IsBool()) {
    out += AsBool() ? "true" : "false";
  } else if (IsNumber()) {
    WriteNumber(out, AsNumber(), single_);
  } else if (IsString()) {
    WriteString(out, AsString());
  } else if (IsArray()) {
    const Array& a = AsArray();
    out += '[';
    // Arrays of numbers stay on one line: they are the points and raw bytes of a record.
    bool flat = true;
    // An array whose items are all numbers, strings, booleans or nulls counts as flat, and so does
    // an empty one, which prints as [].
    for (const JsonValue& v : a) flat = flat && !v.IsArray() && !v.IsObject();
    for (size_t i = 0; i < a.size(); ++i) {
      if (i > 0) out += indent != 0 && flat ? ", " : ",";
      if (!flat) newline(level + 1);
      a[i].Write(out, indent, level + 1);
    }
    // In pretty form {"a": [1, 2]} comes out as {, a break with two blanks, "a": [1, 2], a break,
    // then }; an empty object or array gets no break between its brackets.
    if (!flat && !a.empty()) newline(level);
    out += ']';
  } else {
    const Object& o = AsObject();
    out += '{';
    for (size_t i = 0; i < o.size(); ++i) {
      if (i > 0) out += ',';
      newline(level + 1);
      WriteString(out, o[i].first);
      out += indent != 0 ? ": " : ":";
      o[i].second.Write(out, indent, level + 1);
    }
    if (!o.empty()) newline(level);
    out += '}';
  }
}

std::string JsonQuoted(std::string_view text) {
  std::string out;
  WriteString(out, text);
  return out;
}

std::string JsonValue::Compact() const {
  std::string out;
  Write(out, 0, 0);
  return out;
}

std::string JsonValue::Pretty() const {
  std::string out;
  Write(out, 2, 0);
  out += '\n';
  return out;
}

std::optional<JsonValue> ParseJson(std::string_view text, JsonError* error) {
  return Parser(text).Document(error);
}

}  // namespace korvin
