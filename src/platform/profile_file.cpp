/*
 * Reads, edits and writes an INI-style profile while keeping every byte it leaves unchanged. The
 * constructor splits the bytes into Line records, each with its text, its own line ending and, for
 * sections and keys, the name and the offset of the value; Bytes joins them back exactly. The
 * encoding, UTF-8 or code page 936, is decided once: OnDisk converts names and values into it
 * before lookups and writes, and Get converts values back to UTF-8.
 */
#include "platform/profile_file.h"

#include <cstdint>
#include <cstdio>
#include <system_error>

#include "platform/cp936.h"
#include "platform/file_handle.h"
#include "platform/replace_file.h"

namespace korvin {

namespace {

constexpr char kSectionOpen = '[';
constexpr char kSectionClose = ']';
constexpr char kAssign = '=';
constexpr char kComment = ';';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kDefaultLineEnd = "\r\n";
// Code page 936 lead bytes: the byte after one belongs to the same character.
constexpr unsigned char kLeadFirst = 0x81;
constexpr unsigned char kLeadLast = 0xFE;
constexpr size_t kReadChunk = 1 << 16;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsLeadByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= kLeadFirst && b <= kLeadLast;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Compares names as the profile functions do: ASCII letters without regard to case; the
// bytes of double-byte characters as they are (a trail byte may look like a letter).
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // A lead byte and the byte after it are compared exactly, as a pair; the size check above
    // keeps b[i + 1] in range, and a lead byte in the last place falls through to the letter
    // comparison.
    if (IsLeadByte(a[i]) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool IsContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing beyond U+10FFFF).
bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    uint32_t code = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
      code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      code = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      code = b & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if (!IsContinuation(c)) return false;
      code = (code << 6) | (c & 0x3F);
    }
    // Three- and four-byte forms are checked after decoding: E0 80 80 decodes to 0, below 0x800,
    // and fails as overlong, while ED A0 80 decodes to 0xD800, a surrogate.
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF))) {
      return false;
    }
    i += length;
  }
  return true;
}

bool HasNonAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// The first `limit` bytes of UTF-8 `text`, never ending inside a character.
std::string_view FirstUtf8Bytes(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && IsContinuation(static_cast<unsigned char>(text[end]))) --end;
  return text.substr(0, end);
}

// The first `limit` bytes of `text`, one less when the last would be a lone lead byte.
std::string_view FirstBytes(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = 0;
  // Walks whole characters, a lead byte taking its next byte along: for "a", a two-byte character
  // and "b", limit 2 keeps only "a" and limit 3 keeps three bytes.
  while (end < limit) {
    const size_t length = IsLeadByte(text[end]) && end + 1 < text.size() ? 2 : 1;
    if (end + length > limit) break;
    end += length;
  }
  return text.substr(0, end);
}

std::string_view WithoutQuotes(std::string_view value) {
  if (value.size() >= 2 && value.front() == value.back() &&
      (value.front() == '"' || value.front() == '\'')) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::string OneLine(std::string_view value) {
  std::string line(value);
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return line;
}

}  // namespace

ProfileFile::ProfileFile(std::string bytes) {
  // A file with a UTF-8 byte order mark, or one that is well-formed UTF-8 with characters
  // beyond ASCII (which a code page 936 file almost never is), is UTF-8 and stays so.
  utf8_ = std::string_view(bytes).substr(0, kByteOrderMark.size()) == kByteOrderMark ||
          (HasNonAscii(bytes) && IsUtf8(bytes));
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t newline = bytes.find('\n', start);
    size_t textEnd = newline == std::string::npos ? bytes.size() : newline;
    const size_t next = newline == std::string::npos ? bytes.size() : newline + 1;
    // Only a CR directly before an LF becomes part of the ending, so "\r\n" and "\n" endings are
    // each kept per line and written back as read.
    if (newline != std::string::npos && textEnd > start && bytes[textEnd - 1] == '\r') --textEnd;
    // The byte order mark stays in the first line's text so that Bytes writes it back, but Parse
    // is told to skip it when reading that line.
    const size_t skip =
        start == 0 && std::string_view(bytes).substr(0, kByteOrderMark.size()) == kByteOrderMark
            ? kByteOrderMark.size()
            : 0;
    lines_.push_back(
        Parse(bytes.substr(start, textEnd - start), bytes.substr(textEnd, next - textEnd), skip));
    start = next;
  }
}

ProfileFile ProfileFile::Load(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return {};
  const FileHandle in = OpenFile(file, "rb");
  if (!in) return {};
  std::string bytes;
  char buffer[kReadChunk];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) bytes.append(buffer, n);
  if (std::ferror(in.get()) != 0) return {};
  return ProfileFile(std::move(bytes));
}

ProfileFile::Line ProfileFile::Parse(std::string text, std::string end, size_t skip) {
  Line line;
  line.text = std::move(text);
  line.end = std::move(end);
  std::string_view body = std::string_view(line.text).substr(skip);
  const size_t first = body.find_first_not_of(" \t");
  if (first == std::string_view::npos) return line;
  body.remove_prefix(first);
  if (body.front() == kComment) return line;
  if (body.front() == kSectionOpen) {
    body.remove_prefix(1);
    line.kind = LineKind::kSection;
    // The section name runs to the first ']', or to the end of the line when there is none, and is
    // trimmed: "[ Port ] x" names Port.
    line.name = Trimmed(body.substr(0, body.find(kSectionClose)));
    return line;
  }
  const size_t assign = body.find(kAssign);
  if (assign == std::string_view::npos) return line;
  const std::string_view name = Trimmed(body.substr(0, assign));
  if (name.empty()) return line;
  line.kind = LineKind::kKey;
  line.name = name;
  // valueStart indexes the full text just past the '=' and its blanks: for "  Port = COM3", first
  // is 2 and assign is 5, giving 8, then 9, where COM3 starts.
  size_t value = skip + first + assign + 1;
  while (value < line.text.size() && IsBlank(line.text[value])) ++value;
  line.valueStart = value;
  return line;
}

std::optional<size_t> ProfileFile::FindSection(std::string_view name) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == LineKind::kSection && SameName(lines_[i].name, name)) return i;
  }
  return std::nullopt;
}

std::optional<size_t> ProfileFile::FindKey(size_t header, std::string_view name) const {
  // The search stops at the next section header, so a key is found only in its own section; with
  // repeated sections or keys, the first one wins.
  for (size_t i = header + 1; i < lines_.size() && lines_[i].kind != LineKind::kSection; ++i) {
    if (lines_[i].kind == LineKind::kKey && SameName(lines_[i].name, name)) return i;
  }
  return std::nullopt;
}

std::string ProfileFile::Get(std::string_view section, std::string_view key,
                             std::string_view fallback, size_t capacity) const {
  // Lines hold the file's own bytes, so names are converted into its encoding and trimmed before
  // they are compared.
  const std::optional<size_t> header = FindSection(Trimmed(OnDisk(section)));
  if (!header) return std::string(fallback);
  const std::optional<size_t> line = FindKey(*header, Trimmed(OnDisk(key)));
  if (!line) return std::string(fallback);
  const Line& l = lines_[*line];
  std::string_view value = Trimmed(std::string_view(l.text).substr(l.valueStart));
  value = WithoutQuotes(value);
  // One byte of capacity is held back, so at most capacity - 1 stored bytes are kept (capacity 5
  // keeps four, 0 keeps nothing); the cut is made on the stored bytes, before any conversion.
  if (capacity == 0) return {};
  if (utf8_) return std::string(FirstUtf8Bytes(value, capacity - 1));
  return Cp936ToUtf8(FirstBytes(value, capacity - 1));
}

std::string ProfileFile::NewLineEnd() const {
  for (const Line& l : lines_) {
    if (!l.end.empty()) return l.end;
  }
  return std::string(kDefaultLineEnd);
}

void ProfileFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  const std::string sectionName(Trimmed(OnDisk(section)));
  const std::string keyName(Trimmed(OnDisk(key)));
  const std::string bytes = OnDisk(OneLine(value));
  const std::string end = NewLineEnd();
  const std::string keyLine = keyName + kAssign + bytes;

  const std::optional<size_t> header = FindSection(sectionName);
  if (!header) {
    // When the file's last line has no ending, it gets one first so the new header starts a line
    // of its own; the header and the key are appended at the end.
    if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = end;
    lines_.push_back(Parse(std::string(1, kSectionOpen) + sectionName + kSectionClose, end));
    lines_.push_back(Parse(keyLine, end));
    return;
  }
  if (const std::optional<size_t> line = FindKey(*header, keyName)) {
    Line& l = lines_[*line];
    // The text up to valueStart, meaning the name, the '=' and the blanks after it, stays as
    // written; the whole rest of the line is replaced by the new value.
    l.text = l.text.substr(0, l.valueStart) + bytes;
    return;
  }
  // A new key goes right after the section's last key line, or right after the header when there
  // is none, so blank or comment lines before the next section stay below it.
  size_t after = *header;
  for (size_t i = *header + 1; i < lines_.size() && lines_[i].kind != LineKind::kSection; ++i) {
    if (lines_[i].kind == LineKind::kKey) after = i;
  }
  if (lines_[after].end.empty()) lines_[after].end = end;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after + 1), Parse(keyLine, end));
}

std::string ProfileFile::OnDisk(std::string_view utf8) const {
  return utf8_ ? std::string(utf8) : Utf8ToCp936(utf8);
}

// A UTF-8 file can hold any text; for a code page 936 file, the answer comes from
// FirstCharacterOutsideCp936 applied to the one-line form that Set would write.
bool ProfileFile::Holds(std::string_view utf8) const {
  return utf8_ || !FirstCharacterOutsideCp936(OneLine(utf8));
}

std::string ProfileFile::Bytes() const {
  std::string bytes;
  for (const Line& l : lines_) {
    bytes += l.text;
    bytes += l.end;
  }
  return bytes;
}

bool ProfileFile::Save(const std::filesystem::path& file) const {
  return ReplaceFile(file, Bytes());
}

}  // namespace korvin
