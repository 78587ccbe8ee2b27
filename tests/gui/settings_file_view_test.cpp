// The settings file dialog in its Qt window, offscreen: the widgets mirror the form, and a button
// reaches its procedure.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

#include "views/form_view.h"
#include "config/c_settings_file.h"
#include "support/dialog_rig.h"
#include "support/scripted_ui.h"
#include "support/temp_folder.h"

namespace korvin {
namespace {

using F = CSettingsFile;

TEST(SettingsFileView, MirrorsTheFormAndSaveBackupWritesTheFile) {
  test::ScratchFolder folder;
  test::DialogRig rig(0x1030);
  // Backups are written below the program folder, so a scratch folder keeps them out of the real
  // one.
  rig.environment.programFolder = folder.path();
  // The fixed clock makes the timestamp part of the file name predictable: the date and time
  // digits without separators, with the offset dropped.
  rig.environment.now = [] { return std::string("2026-12-13T11:20:05+01:00"); };
  CSettingsFile dialog(rig.environment);
  FormView view(dialog, nullptr);
  test::ScriptedUi ui;
  view.SetUiOverride(&ui);
  dialog.Open();
  view.Push();

  EXPECT_EQ(view.windowTitle(), "Settings file");
  auto* save = qobject_cast<QPushButton*>(view.widget(F::kSaveBackup));
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->text(), "Save backup");
  // Each group checkbox is labelled with its group name from GroupOf and is disabled when the
  // dialog opens.
  for (size_t i = 0; i < F::kGroupCount; ++i) {
    auto* box = qobject_cast<QCheckBox*>(view.widget(F::kFirstGroup + i));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), std::string(F::GroupOf(F::kFirstGroup + i)));
    EXPECT_FALSE(box->isEnabled());
  }
  // Write starts out disabled as well.
  EXPECT_FALSE(view.widget(F::kWrite)->isEnabled());

  // The click runs Save backup to its end before returning.
  save->click();
  const std::filesystem::path file =
      folder / "Backups" / (std::to_string(rig.record.serialNumber) + "_20261213-112005.json");
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_THAT(ui.messages, ::testing::IsEmpty());
  // Success raises no message. The status field names the full path of the file written.
  EXPECT_EQ(dialog.form().Text(F::kStatus), "Backup saved: " + file.string());
}

}  // namespace
}  // namespace korvin
