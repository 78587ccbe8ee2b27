/*
 * Converts calibration records and the reference-instrument list to and from JSON with Qt's JSON
 * classes, and works out phase verdicts, record folders and due-date checks. RecordObject builds
 * the record without a digest. RecordToJson then adds a SHA-256 of its compact form.
 * RecordFromJson removes that key, recomputes the digest the same way and reports whether the two
 * match. Reading is lenient: missing or wrongly typed members become empty strings, zero, false or
 * no value. Only a bad parse, a wrong format name or an unsupported version rejects the text.
 * ReferenceObject and ReferenceFrom serve both records and references.json.
 */
#include "calibration/calibration_record.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>
#include <sstream>

#include "platform/replace_file.h"
#include "reports/report_paths.h"

namespace korvin {

namespace {

constexpr char kShaKey[] = "sha256";

// S gives an empty string for a missing or non-string member, because QJsonValue::toString returns
// an empty string then.
QString Q(const std::string& text) {
  return QString::fromStdString(text);
}
std::string S(const QJsonValue& value) {
  return value.toString().toStdString();
}
// An absent optional is written as JSON null. OptionalNumber reads anything but a number (null,
// missing or text) back as no value, so the before and after values keep their emptiness through a
// save and load.
QJsonValue Number(const std::optional<double>& value) {
  return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}
std::optional<double> OptionalNumber(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  return value.toDouble();
}

QJsonObject ReferenceObject(const ReferenceInstrument& r, bool inRecord) {
  QJsonObject o{{"name", Q(r.name)},
                {"model", Q(r.model)},
                {"serial", Q(r.serial)},
                {"certificate", Q(r.certificate)},
                {"calibrated", Q(r.calibrated)},
                {"due", Q(r.due)},
                {"uncertainty", r.uncertainty},
                {"uncertainty_unit", Q(r.uncertaintyUnit)},
                {"channel", Q(r.channel)}};
  // The past-due flags describe one check's use of an instrument, so the plain list leaves them
  // out; ReferenceFrom then reads them as false.
  if (inRecord) {
    o["past_due"] = r.pastDue;
    o["used_past_due"] = r.usedPastDue;
  }
  return o;
}

ReferenceInstrument ReferenceFrom(const QJsonObject& o) {
  ReferenceInstrument r;
  r.name = S(o["name"]);
  r.model = S(o["model"]);
  r.serial = S(o["serial"]);
  r.certificate = S(o["certificate"]);
  r.calibrated = S(o["calibrated"]);
  r.due = S(o["due"]);
  // A missing or non-numeric uncertainty reads as 0.0.
  r.uncertainty = o["uncertainty"].toDouble();
  r.uncertaintyUnit = S(o["uncertainty_unit"]);
  r.channel = S(o["channel"]);
  r.pastDue = o["past_due"].toBool();
  r.usedPastDue = o["used_past_due"].toBool();
  return r;
}

QJsonObject RecordObject(const CalibrationRecord& r) {
  const RecordIdentity& id = r.identity;
  QJsonArray references;
  for (const ReferenceInstrument& ref : r.references) references.append(ReferenceObject(ref, true));
  QJsonArray tolerances;
  for (const RecordTolerance& t : r.tolerances) {
    tolerances.append(
        QJsonObject{{"channel", Q(t.channel)}, {"tolerance", t.tolerance}, {"unit", Q(t.unit)}});
  }
  QJsonArray points;
  for (const RecordPoint& p : r.points) {
    points.append(QJsonObject{{"phase", Q(p.phase)},
                              {"channel", Q(p.channel)},
                              {"unit", Q(p.unit)},
                              {"reference", p.reference},
                              {"mean", p.mean},
                              {"sigma", p.sigma},
                              {"n", p.n},
                              {"window", p.window},
                              {"stable", p.stable},
                              {"error", p.error},
                              {"tolerance", p.tolerance},
                              {"verdict", Q(p.verdict)},
                              {"time", Q(p.time)}});
  }
  QJsonArray adjustments;
  for (const RecordAdjustment& a : r.adjustments) {
    QJsonArray commands;
    for (const std::string& c : a.commands) commands.append(Q(c));
    QJsonArray values;
    for (const AdjustedValue& v : a.values) {
      values.append(QJsonObject{{"name", Q(v.name)},
                                {"unit", Q(v.unit)},
                                {"before", Number(v.before)},
                                {"after", Number(v.after)}});
    }
    adjustments.append(QJsonObject{{"time", Q(a.time)},
                                   {"dialog", Q(a.dialog)},
                                   {"commands", commands},
                                   {"values", values},
                                   {"undoable", a.undoable},
                                   {"undone", a.undone}});
  }
  // QJsonObject keeps its keys sorted, so the compact text hashed by Digest does not depend on the
  // order the members are listed here.
  return QJsonObject{
      {"format", kCalibrationRecordFormat},
      {"version", kCalibrationRecordVersion},
      {"tool", Q(r.tool)},
      {"started", Q(r.started)},
      {"saved", Q(r.saved)},
      {"identity", QJsonObject{{"type", Q(id.type)},
                               {"name", Q(id.name)},
                               {"serial", Q(id.serial)},
                               {"item", Q(id.item)},
                               {"firmware", Q(id.firmware)},
                               {"hardware", Q(id.hardware)},
                               {"calibration_date", Q(id.calibrationDate)}}},
      {"operator", Q(r.operatorName)},
      {"references", references},
      {"ambient", QJsonObject{{"temperature", Q(r.ambient.temperature)},
                              {"humidity", Q(r.ambient.humidity)},
                              {"pressure", Q(r.ambient.pressure)}}},
      {"tolerances", tolerances},
      {"points", points},
      {"adjustments", adjustments},
  };
}

// The digest covers the compact serialization of the object without the sha256 member. Writer and
// reader must hash exactly this form. Hashing the indented text, or hashing after the key is
// added, would make every record read as not intact.
QString Digest(const QJsonObject& withoutSha) {
  const QByteArray canonical = QJsonDocument(withoutSha).toJson(QJsonDocument::Compact);
  return QString::fromLatin1(
      QCryptographicHash::hash(canonical, QCryptographicHash::Sha256).toHex());
}

}  // namespace

std::string RecordToJson(const CalibrationRecord& record) {
  QJsonObject o = RecordObject(record);
  // The digest is computed before its own key is inserted, which matches RecordFromJson removing
  // the key before it recomputes the digest.
  o[kShaKey] = Digest(o);
  return QJsonDocument(o).toJson(QJsonDocument::Indented).toStdString();
}

std::optional<ReadRecord> RecordFromJson(const std::string& text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  // Text that is not JSON, or JSON whose top level is an array or a scalar, is not a record.
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  QJsonObject o = doc.object();
  if (o["format"].toString() != QLatin1String(kCalibrationRecordFormat)) return std::nullopt;
  // A missing version reads as 0 and is refused. So is any version newer than this program writes,
  // for example 2 while kCalibrationRecordVersion is 1.
  const int version = o["version"].toInt(0);
  if (version < 1 || version > kCalibrationRecordVersion) return std::nullopt;
  ReadRecord read;
  const QString sha = o[kShaKey].toString();
  o.remove(kShaKey);
  // A record without a digest still loads but is marked not intact, and so does a record with any
  // changed field. The content is returned either way, so callers must check intact themselves.
  read.intact = !sha.isEmpty() && sha == Digest(o);
  CalibrationRecord& r = read.record;
  r.tool = S(o["tool"]);
  r.started = S(o["started"]);
  r.saved = S(o["saved"]);
  const QJsonObject id = o["identity"].toObject();
  // Brace order must follow RecordIdentity's member order, because aggregate initialization binds
  // by position. The same holds for the ambient, tolerance and point initializers below.
  r.identity = {S(id["type"]),     S(id["name"]),     S(id["serial"]),          S(id["item"]),
                S(id["firmware"]), S(id["hardware"]), S(id["calibration_date"])};
  r.operatorName = S(o["operator"]);
  for (const QJsonValue& v : o["references"].toArray()) {
    r.references.push_back(ReferenceFrom(v.toObject()));
  }
  const QJsonObject ambient = o["ambient"].toObject();
  r.ambient = {S(ambient["temperature"]), S(ambient["humidity"]), S(ambient["pressure"])};
  for (const QJsonValue& v : o["tolerances"].toArray()) {
    const QJsonObject t = v.toObject();
    r.tolerances.push_back({S(t["channel"]), t["tolerance"].toDouble(), S(t["unit"])});
  }
  for (const QJsonValue& v : o["points"].toArray()) {
    const QJsonObject p = v.toObject();
    r.points.push_back({S(p["phase"]), S(p["channel"]), S(p["unit"]), p["reference"].toDouble(),
                        p["mean"].toDouble(), p["sigma"].toDouble(), p["n"].toInt(),
                        p["window"].toDouble(), p["stable"].toBool(), p["error"].toDouble(),
                        p["tolerance"].toDouble(), S(p["verdict"]), S(p["time"])});
  }
  for (const QJsonValue& v : o["adjustments"].toArray()) {
    const QJsonObject a = v.toObject();
    RecordAdjustment adjustment;
    adjustment.time = S(a["time"]);
    adjustment.dialog = S(a["dialog"]);
    for (const QJsonValue& c : a["commands"].toArray()) adjustment.commands.push_back(S(c));
    // Before and after go through OptionalNumber, so a null stays empty instead of becoming 0.
    for (const QJsonValue& x : a["values"].toArray()) {
      const QJsonObject value = x.toObject();
      adjustment.values.push_back({S(value["name"]), S(value["unit"]),
                                   OptionalNumber(value["before"]),
                                   OptionalNumber(value["after"])});
    }
    adjustment.undoable = a["undoable"].toBool();
    adjustment.undone = a["undone"].toBool();
    r.adjustments.push_back(std::move(adjustment));
  }
  return read;
}

// Any point of the phase that is not "pass" makes the result "fail" at once, even one with an
// empty or unknown verdict. For example, the verdicts pass, fail, pass give "fail" at the second
// point. A phase with no points keeps "-".
std::string PhaseVerdict(const CalibrationRecord& record, const std::string& phase) {
  std::string verdict = "-";
  for (const RecordPoint& p : record.points) {
    if (p.phase != phase) continue;
    if (p.verdict != "pass") return "fail";
    verdict = "pass";
  }
  return verdict;
}

std::filesystem::path RecordFolder(const std::filesystem::path& reportFolder,
                                   const std::string& serial) {
  // The serial passes through SafeFileStem before it becomes a folder name.
  return reportFolder / kCalibrationRecordsFolder / SafeFileStem(serial);
}

std::vector<ReferenceInstrument> LoadReferences(const std::filesystem::path& configFolder) {
  std::vector<ReferenceInstrument> list;
  // An empty folder or a file that cannot be opened gives an empty list rather than an error.
  if (configFolder.empty()) return list;
  std::ifstream in(configFolder / kReferencesFileName, std::ios::binary);
  if (!in) return list;
  std::ostringstream text;
  text << in.rdbuf();
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text.str()));
  // Invalid JSON gives a null document whose object() is empty, so it fails the format check below
  // and the list comes back empty.
  const QJsonObject o = doc.object();
  if (o["format"].toString() != QLatin1String(kReferencesFormat)) return list;
  for (const QJsonValue& v : o["references"].toArray()) list.push_back(ReferenceFrom(v.toObject()));
  return list;
}

bool SaveReferences(const std::filesystem::path& configFolder,
                    const std::vector<ReferenceInstrument>& references) {
  QJsonArray list;
  for (const ReferenceInstrument& r : references) list.append(ReferenceObject(r, false));
  // The list file has its own format name and version 1, separate from the record version.
  const QJsonObject o{{"format", kReferencesFormat}, {"version", 1}, {"references", list}};
  std::error_code ec;
  // The configuration folder is created first; if that fails, false is returned before anything is
  // written.
  std::filesystem::create_directories(configFolder, ec);
  if (ec) return false;
  // The result of ReplaceFile is the function's result.
  return ReplaceFile(configFolder / kReferencesFileName,
                     QJsonDocument(o).toJson(QJsonDocument::Indented).toStdString());
}

// Plain string comparison matches date order only for zero-padded yyyy-mm-dd. For example, a due
// date in month 03 comes before a today in month 11 of the same year, so it is past. Equal texts
// are not past.
bool PastDue(const std::string& due, const std::string& today) {
  // Both are yyyy-mm-dd: the texts sort as the dates do.
  return !due.empty() && due < today;
}

}  // namespace korvin
