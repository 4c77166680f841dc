// Test entry point: every test program starts with the drive map pointing at
// nothing real; tests map their own temporary drives (see temp_drive.h).
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("MORV_SOUND", "off", 1);
  return RUN_ALL_TESTS();
}
