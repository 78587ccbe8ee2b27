/*
 * A modal dialog with one text field, its unit label, OK and, when the spec allows it, Cancel;
 * RunInputDialog runs it and returns the typed text. OK does not close the dialog at once: the
 * overridden accept hands the text to AcceptInput with a QtUi parented to this dialog, and only a
 * true answer closes it. Any other way out of exec (Cancel, the close box, Esc) yields no value.
 */
#include "views/input_view.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/qt_ui.h"

namespace korvin {

namespace {

constexpr int kFieldWidth = 140;

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class InputDialog final : public QDialog {
 public:
  InputDialog(QWidget* parent, const InputSpec& input) : QDialog(parent) {
    setWindowTitle(Text(input.title));
    setModal(true);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("input"));
    field_->setMinimumWidth(kFieldWidth);
    auto* row = new QHBoxLayout;
    // Stretch factor 1 gives the field all spare width; the unit label keeps its natural size.
    row->addWidget(field_, 1);
    row->addWidget(new QLabel(Text(input.unit), this));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    // Enter presses OK, so it also goes through the check in accept.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &InputDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    if (input.cancellable) {
      auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
      connect(cancel, &QPushButton::clicked, this, &InputDialog::reject);
      buttons->addWidget(cancel);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
  }

  void accept() override {
    QtUi ui(this);
    // When AcceptInput refuses the text, the dialog stays open with the text as typed.
    if (AcceptInput(text(), ui)) QDialog::accept();
  }

  std::string text() const { return field_->text().toStdString(); }

 private:
  QLineEdit* field_;
};

}  // namespace

std::optional<std::string> RunInputDialog(QWidget* parent, const InputSpec& input) {
  InputDialog dialog(parent, input);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.text();
}

}  // namespace korvin
