/*
 * Reads and writes certificate template files through ProfileFile, one value per entry of
 * kTemplateKeys, matched by index, and asks the DialogHost for the file to open or save. The six
 * blank-coded values pass through Recode on both ways, so leading blanks survive the file.
 */
#include "reports/certificate_template.h"

#include "platform/profile_file.h"

namespace korvin {

namespace {

constexpr char kBlank = ' ';
constexpr char kBlankCode = '$';
// Only leading blanks among the first eight characters are coded.
constexpr size_t kCodedPrefix = 8;

// Changes only the unbroken run of `from` at the start, within the first eight characters; the
// first other character ends it. Example: "  AB 1" encodes to "$$AB 1", its inner blank untouched,
// and decodes back; a value whose own text begins with "$" reads back with a blank there.
std::string Recode(std::string_view value, char from, char to) {
  std::string out(value);
  for (size_t i = 0; i < out.size() && i < kCodedPrefix && out[i] == from; ++i) out[i] = to;
  return out;
}

}  // namespace

// Only the file name counts, compared exactly, so any folder matches.
bool IsStandardTemplate(const std::filesystem::path& file) {
  return file.filename() == kStandardTemplateName;
}

std::string EncodeLeadingBlanks(std::string_view value) {
  return Recode(value, kBlank, kBlankCode);
}

std::string DecodeLeadingBlanks(std::string_view value) {
  return Recode(value, kBlankCode, kBlank);
}

TemplateValues ReadTemplateFile(const std::filesystem::path& file) {
  const ProfileFile profile = ProfileFile::Load(file);
  TemplateValues values;
  for (size_t i = 0; i < kTemplateKeys.size(); ++i) {
    const TemplateKey& k = kTemplateKeys[i];
    values[i] = profile.Get(k.section, k.key);
    if (k.blankCoded) values[i] = DecodeLeadingBlanks(values[i]);
  }
  return values;
}

bool WriteTemplateFile(const std::filesystem::path& file, const TemplateValues& values,
                       std::vector<std::string>* replaced) {
  ProfileFile profile = ProfileFile::Load(file);
  for (size_t i = 0; i < kTemplateKeys.size(); ++i) {
    const TemplateKey& k = kTemplateKeys[i];
    // The key is listed when the profile cannot hold the value as given; the value is still
    // written. Entries are appended to what `replaced` already holds.
    if (replaced != nullptr && !profile.Holds(values[i])) {
      replaced->push_back("[" + std::string(k.section) + "] " + std::string(k.key));
    }
    profile.Set(k.section, k.key, k.blankCoded ? EncodeLeadingBlanks(values[i]) : values[i]);
  }
  return profile.Save(file);
}

LoadedTemplate LoadCertificateTemplate(DialogHost& host, const std::filesystem::path& folder) {
  FileChooserSpec chooser{
      FileChooserSpec::Mode::kOpen, kOpenTemplateTitle, kOpenTemplateFilter, kTemplatePattern, {}};
  chooser.folder = folder;
  LoadedTemplate loaded;
  const std::optional<std::filesystem::path> file = host.ChooseFile(chooser);
  // Cancelled: an empty path, not standard, all values empty.
  if (!file) return loaded;
  loaded.path = *file;
  loaded.standard = IsStandardTemplate(*file);
  loaded.values = ReadTemplateFile(*file);
  return loaded;
}

std::optional<SavedTemplate> SaveCertificateTemplate(DialogHost& host,
                                                     const TemplateValues& values) {
  const FileChooserSpec chooser{FileChooserSpec::Mode::kSave, kSaveTemplateTitle,
                                kSaveTemplateFilter, kTemplatePattern, kTemplateSuffix};
  const std::optional<std::filesystem::path> file = host.ChooseFile(chooser);
  if (!file) return std::nullopt;
  SavedTemplate saved{*file};
  // The replaced keys are reported even when the file could not be written.
  saved.written = WriteTemplateFile(*file, values, &saved.replaced);
  return saved;
}

std::string ReplacedCharactersMessage(const std::vector<std::string>& replaced) {
  std::string message =
      "Characters that code page 936 cannot hold were saved as \"?\" in: ";
  // Example: "[INFO] Info1" and "[CUSTOMER] Name" end the message as "in: [INFO] Info1, [CUSTOMER]
  // Name."
  for (size_t i = 0; i < replaced.size(); ++i) message += (i ? ", " : "") + replaced[i];
  return message + ".";
}

}  // namespace korvin
