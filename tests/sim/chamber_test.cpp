#include "sim/chamber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "support/temp_folder.h"

namespace korvin::sim {
namespace {

// The truth moves when the file changes; the reading follows with the element's time constant
// and keeps its own fixed error.
TEST(Chamber, ReadingsFollowTheFileWithALag) {
  test::ScratchFolder folder;
  const std::filesystem::path file = folder.path() / "chamber.txt";
  std::ofstream(file) << "# chamber 1\ndewpoint = -40\ntemperature = 23\npressure = 7\n";
  auto chamber = std::make_shared<Chamber>(file);
  std::string error;
  ASSERT_TRUE(chamber->Load(error)) << error;
  ChamberFollower qcm(chamber, Chamber::kQcmLagS, 0.8, 0.0);
  ChamberFollower polymer(chamber, Chamber::kPolymerLagS, -0.6, 0.0);
  EXPECT_DOUBLE_EQ(qcm.At(0).dewPointC, -39.2);
  EXPECT_DOUBLE_EQ(polymer.At(0).dewPointC, -40.6);
  EXPECT_DOUBLE_EQ(qcm.At(0).pressureBarg, 7.0);

  std::ofstream(file) << "dewpoint = -30\n";      // temperature and pressure stay
  EXPECT_DOUBLE_EQ(qcm.At(10).dewPointC, -39.2);  // the lag starts from here
  EXPECT_DOUBLE_EQ(polymer.At(10).dewPointC, -40.6);
  EXPECT_NEAR(qcm.At(130).dewPointC, -30.0 - 10.0 * std::exp(-1.0) + 0.8, 1e-9);
  EXPECT_NEAR(polymer.At(600).dewPointC, -30.6, 1e-6);
  EXPECT_DOUBLE_EQ(qcm.At(130).temperatureC, 23.0);

  std::ofstream(file) << "dewpoint = cold\n";
  Chamber broken(file);
  EXPECT_FALSE(broken.Load(error));
  EXPECT_NE(error.find("\"dewpoint = cold\""), std::string::npos) << error;
}

}  // namespace
}  // namespace korvin::sim
