/*
 * Builds the modal port chooser for a CProperties dialog: a combo box of the fixed port names and
 * a read-only, single-row table of the dialog's port rows. The two are kept in step by index in
 * both directions. Choosing a table row sets the combo, and changing the combo selects the same
 * table row. Only accept writes back, copying the combo index into the form's selection, so Cancel
 * leaves the form as it was.
 */
#include "views/c_properties_view.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "tables/option_lists.h"

namespace korvin {

CPropertiesView::CPropertiesView(CProperties& dialog, QWidget* parent)
    : QDialog(parent), dialog_(dialog) {
  setWindowTitle(QString::fromUtf8(CProperties::kTitle.data(),
                                   static_cast<qsizetype>(CProperties::kTitle.size())));
  setModal(true);
  ports_ = new QComboBox(this);
  for (const std::string_view name : kComPortNames) {
    ports_->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  }
  // Starts from the form's stored selection. The table row with the same index is selected once
  // the table is filled.
  ports_->setCurrentIndex(dialog_.form().selection);

  const std::vector<PortRow>& rows = dialog_.ports();
  const auto columns = static_cast<int>(std::size(CProperties::kTableColumns));
  table_ = new QTableWidget(static_cast<int>(rows.size()), columns, this);
  QStringList headers;
  for (const std::string_view column : CProperties::kTableColumns) {
    headers << QString::fromUtf8(column.data(), static_cast<qsizetype>(column.size()));
  }
  table_->setHorizontalHeaderLabels(headers);
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const PortRow& row = rows[static_cast<size_t>(r)];
    const std::string_view present =
        row.present ? CProperties::kPresentText : CProperties::kMissingText;
    // The cells follow the header order: name, device, present or missing text, adapter.
    const QString cells[] = {
        QString::fromStdString(row.name), QString::fromStdString(row.device),
        QString::fromUtf8(present.data(), static_cast<qsizetype>(present.size())),
        QString::fromStdString(row.adapter)};
    for (int c = 0; c < columns; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      // A port whose device is missing reads grey.
      if (!row.present) item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
      table_->setItem(r, c, item);
    }
  }
  table_->resizeColumnsToContents();
  table_->horizontalHeader()->setStretchLastSection(true);
  // Row index and combo index are the same, so the stored port's row starts highlighted.
  table_->selectRow(ports_->currentIndex());
  // The table shows every row without scrolling.
  int height = table_->horizontalHeader()->height() + 2 * table_->frameWidth();
  for (int r = 0; r < table_->rowCount(); ++r) height += table_->rowHeight(r);
  table_->setMinimumHeight(height);
  // The minimum width is the full header length plus both frame edges, so no column is cut off.
  table_->setMinimumWidth(table_->horizontalHeader()->length() + 2 * table_->frameWidth());
  // currentCellChanged reports -1 when no cell is current, and that case must not move the combo.
  connect(table_, &QTableWidget::currentCellChanged, this, [this](int row) {
    if (row >= 0) ports_->setCurrentIndex(row);
  });
  connect(ports_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // The guard ends the round trip. selectRow makes the table's currentCellChanged set the combo
    // back to the same index, and setCurrentIndex emits nothing for an unchanged index.
    if (index != table_->currentRow()) table_->selectRow(index);
  });

  auto* form = new QFormLayout;
  form->addRow(QString::fromUtf8(CProperties::kPortLabel.data(),
                                 static_cast<qsizetype>(CProperties::kPortLabel.size())),
               ports_);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  // OK goes through the overridden accept, which stores the choice before closing.
  connect(ok, &QPushButton::clicked, this, &CPropertiesView::accept);
  connect(cancel, &QPushButton::clicked, this, &CPropertiesView::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(table_);
  layout->addLayout(buttons);
}

void CPropertiesView::accept() {
  // This is the only place where the user's choice reaches the form.
  dialog_.form().selection = ports_->currentIndex();
  QDialog::accept();
}

}  // namespace korvin
