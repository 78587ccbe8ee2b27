#pragma once

#include <QDialog>

#include "config/c_properties.h"

class QComboBox;
class QTableWidget;

namespace korvin {

// "Interface ": the label "COM Port", the list "COM1" ... "COM9", the table of the ports (device,
// present, adapter), "OK" and "Cancel". A row chosen in the table chooses its port in the list;
// on "OK" the list position goes into the dialog's form.
class CPropertiesView final : public QDialog {
  Q_OBJECT

 public:
  CPropertiesView(CProperties& dialog, QWidget* parent = nullptr);

  QComboBox* portList() const { return ports_; }
  QTableWidget* portTable() const { return table_; }

 public slots:
  void accept() override;

 private:
  CProperties& dialog_;
  QComboBox* ports_;
  QTableWidget* table_;
};

}  // namespace korvin
