/*
 * Builds a modal dialog whose fields mirror a CRecord form. The constructor lays out the widgets
 * and ends with Push, so the fields open with the form's values. Push copies the form into the
 * fields and Pull copies them back, each converting the description's line breaks between stored
 * and edit form. While the user types, LimitFileName and LimitDescription trim the text to the
 * stored length limits. OK runs Pull, then lets CRecord::OnOk decide whether the dialog closes.
 */
#include "views/record_view.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace korvin {

namespace {
constexpr int kNumberFieldWidth = 60;
constexpr int kDescriptionLines = 4;
// Descriptions keep the line breaks of the platform the settings file comes from.
const QString kStoredLineBreak = QStringLiteral("\r\n");
const QString kEditLineBreak = QStringLiteral("\n");
}  // namespace

CRecordView::CRecordView(CRecord& dialog, QWidget* parent) : QDialog(parent), dialog_(dialog) {
  setWindowTitle(QString::fromLatin1(CRecord::kTitle));
  setModal(true);

  hours_ = new QLineEdit(this);
  minutes_ = new QLineEdit(this);
  interval_ = new QLineEdit(this);
  for (QLineEdit* field : {hours_, minutes_, interval_}) field->setFixedWidth(kNumberFieldWidth);
  fileName_ = new QLineEdit(this);
  // setMaxLength counts characters, and a character can take more than one stored byte, so
  // LimitFileName trims further by StoredTextLength.
  fileName_->setMaxLength(static_cast<int>(kFileNameMaxLength));
  connect(fileName_, &QLineEdit::textChanged, this, &CRecordView::LimitFileName);
  description_ = new QPlainTextEdit(this);
  description_->setTabChangesFocus(true);
  // Four text lines, the frame above and below, and 8 pixels of room: with a line spacing of 16
  // and a frame of 1 that is 64 + 2 + 8 = 74 pixels.
  description_->setFixedHeight(description_->fontMetrics().lineSpacing() * kDescriptionLines +
                               2 * description_->frameWidth() + 8);
  connect(description_, &QPlainTextEdit::textChanged, this, &CRecordView::LimitDescription);
  average_ = new QCheckBox(QString::fromLatin1(CRecord::kLabelAverage), this);
  csv_ = new QCheckBox(QString::fromLatin1(CRecord::kLabelCsv), this);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("hh"), this), 0, 1, Qt::AlignHCenter);
  grid->addWidget(new QLabel(QStringLiteral("mm"), this), 0, 2, Qt::AlignHCenter);
  grid->addWidget(new QLabel(QStringLiteral("Record time:"), this), 1, 0);
  grid->addWidget(hours_, 1, 1);
  grid->addWidget(minutes_, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Interval:"), this), 2, 0);
  grid->addWidget(interval_, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("second"), this), 2, 2);
  grid->addWidget(new QLabel(QStringLiteral("File name:"), this), 3, 0);
  grid->addWidget(fileName_, 3, 1, 1, 2);
  grid->addWidget(new QLabel(QString::fromLatin1(kSpreadsheetExtension), this), 3, 3);
  grid->addWidget(new QLabel(QStringLiteral("Description:"), this), 4, 0, Qt::AlignTop);
  grid->addWidget(description_, 4, 1, 1, 3);
  grid->addWidget(average_, 5, 1, 1, 3);
  grid->addWidget(csv_, 6, 1, 1, 3);
  grid->setColumnStretch(3, 1);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  connect(ok, &QPushButton::clicked, this, &CRecordView::accept);
  connect(cancel, &QPushButton::clicked, this, &CRecordView::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  // The widgets exist before this, so Push can fill every field.
  Push();
}

void CRecordView::Push() {
  const CRecord::Form& form = dialog_.form();
  hours_->setText(QString::fromStdString(form.hours));
  minutes_->setText(QString::fromStdString(form.minutes));
  interval_->setText(QString::fromStdString(form.interval));
  fileName_->setText(QString::fromStdString(form.fileName));
  QString description = QString::fromStdString(form.description);
  // The editor works with "\n" and Pull turns it back into "\r\n", so "a\r\nb" shows as two lines
  // and is stored again as "a\r\nb".
  description.replace(kStoredLineBreak, kEditLineBreak);
  description_->setPlainText(description);
  average_->setChecked(form.average);
  csv_->setChecked(form.csv);
}

void CRecordView::Pull() {
  CRecord::Form& form = dialog_.form();
  form.hours = hours_->text().toStdString();
  form.minutes = minutes_->text().toStdString();
  form.interval = interval_->text().toStdString();
  form.fileName = fileName_->text().toStdString();
  QString description = description_->toPlainText();
  description.replace(kEditLineBreak, kStoredLineBreak);
  form.description = description.toStdString();
  form.average = average_->isChecked();
  form.csv = csv_->isChecked();
}

// The fields take what the settings file holds: code page 936 bytes, where a Chinese character
// takes two and a line break of the description two ("\r\n").
void CRecordView::LimitFileName() {
  const std::string text = fileName_->text().toStdString();
  if (StoredTextLength(text) <= kFileNameMaxLength) return;
  // Without the blocker, setText would emit textChanged again and re-enter this slot.
  const QSignalBlocker blocker(fileName_);
  // FitStoredText cuts the text down to the limit.
  fileName_->setText(QString::fromStdString(FitStoredText(text, kFileNameMaxLength)));
}

void CRecordView::LimitDescription() {
  QString text = description_->toPlainText();
  // Length is measured in stored form, so each line break counts as the two characters the
  // settings file holds.
  text.replace(kEditLineBreak, kStoredLineBreak);
  const std::string stored = text.toStdString();
  if (StoredTextLength(stored) <= kDescriptionMaxLength) return;
  QString fitted = QString::fromStdString(FitStoredText(stored, kDescriptionMaxLength));
  fitted.replace(kStoredLineBreak, kEditLineBreak);
  // setPlainText would otherwise emit textChanged and call this slot again.
  const QSignalBlocker blocker(description_);
  description_->setPlainText(fitted);
  // setPlainText leaves the caret at the start, so it is moved to the end, where the user was
  // typing.
  description_->moveCursor(QTextCursor::End);
}

void CRecordView::accept() {
  Pull();
  if (dialog_.OnOk()) {
    QDialog::accept();
  } else {
    // OnOk refused: the dialog stays open, and Push shows whatever the form holds after OnOk.
    Push();
  }
}

}  // namespace korvin
