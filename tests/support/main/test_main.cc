#include <gtest/gtest.h>

#include "platform/memory.h"

int main(int argc, char** argv) {
  platform::TuneAllocator();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
