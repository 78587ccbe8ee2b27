/*
 * Drives the reference instrument dialog through a rig host and a scratch config folder, checking
 * after each store or removal what LoadReferences reads back from that folder rather than what the
 * form shows. The dialog is attached to the host before Open, and one entry is added, changed and
 * removed in that order, so each step depends on the one before.
 */
#include "calibration/c_reference_instruments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/dialog_rig.h"
#include "support/temp_folder.h"

namespace korvin {
namespace {

using test::DialogRig;
using ::testing::ElementsAre;
using R = CReferenceInstruments;

// Add, refuse a bad entry, edit, remove: each change is in the file at once.
TEST(ReferenceInstruments, AddEditRemove) {
  DialogRig rig;
  test::ScratchFolder folder;
  // A fresh scratch folder holds no references, so the instrument list opens with only the "(new)"
  // entry.
  rig.environment.configFolder = folder.path();
  R dialog(rig.environment);
  dialog.Attach(rig.host);
  dialog.Open();
  EXPECT_THAT(dialog.form()[R::kInstrument].entries, ElementsAre("(new)"));
  Form& f = dialog.form();
  f.SetText(R::kName, "Mirror 1");
  f.SetText(R::kDue, "1.3.2027");
  f.SetText(R::kUncertainty, "0.1");
  // The due date is given as day.month.year, so the store is refused with a message naming the
  // expected form and nothing is counted as written.
  dialog.Press(R::kStore);
  EXPECT_THAT(rig.host.messages, ElementsAre("Dates are written yyyy-mm-dd."));
  f.SetText(R::kDue, "2027-03-01");
  f.Select(R::kChannel, 1);
  // Select alone does not run the dialog's reaction to the change; Changed does, and the stored
  // channel "pressure" and unit "barg" follow from index 1.
  dialog.Changed(R::kChannel);
  dialog.Press(R::kStore);
  std::vector<ReferenceInstrument> stored = LoadReferences(folder.path());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].due, "2027-03-01");
  EXPECT_EQ(stored[0].channel, "pressure");
  EXPECT_EQ(stored[0].uncertaintyUnit, "barg");
  EXPECT_THAT(f[R::kInstrument].entries, ElementsAre("Mirror 1", "(new)"));

  f.SetText(R::kModel, "CM-40");
  dialog.Press(R::kStore);  // the chosen entry is changed, not added
  stored = LoadReferences(folder.path());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].model, "CM-40");

  // Removal asks first and the queued Yes lets it go ahead; the host counts three writes: the add,
  // the edit and the removal.
  rig.host.answers = {true};
  dialog.Press(R::kRemove);
  EXPECT_TRUE(LoadReferences(folder.path()).empty());
  EXPECT_EQ(rig.host.written.size(), 3u);
}

}  // namespace
}  // namespace korvin
