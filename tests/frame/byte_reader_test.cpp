// The checked little-endian reader the file loaders share.
#include "frame/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// 0x1234, -2 (0xFFFE), 0x89ABCDEF, 1.5f (0x3FC00000), then one byte 0x7F.
const uint8_t kBlock[] = {0x34, 0x12, 0xFE, 0xFF, 0xEF, 0xCD, 0xAB, 0x89, 0x00, 0x00, 0xC0, 0x3F, 0x7F};
constexpr size_t kSize = sizeof kBlock;
constexpr size_t kHuge = std::numeric_limits<size_t>::max();

TEST(ByteReader, FieldsInsideAreReadLittleEndianOutsideReadZero) {
  const ByteReader r(kBlock);
  ASSERT_EQ(r.Size(), kSize);
  EXPECT_EQ(r.U16(0), 0x1234u);
  EXPECT_EQ(r.S16(2), -2);
  EXPECT_EQ(r.U32(4), 0x89ABCDEFu);
  EXPECT_EQ(r.S32(4), int32_t(0x89ABCDEFu));
  EXPECT_EQ(r.F32(8), 1.5f);
  EXPECT_EQ(r.U8(kSize - 1), 0x7Fu);
  EXPECT_EQ(r.U16(1), 0xFE12u);  // unaligned
  struct Case {
    size_t at;
    int bytes;
  };
  // Fields that reach past the end by one byte, start at the end or past it,
  // or whose offset would wrap around when the size is added.
  for (const Case& c : {Case{kSize - 1, 2}, Case{kSize - 3, 4}, Case{kSize, 1}, Case{kSize + 1, 2},
                        Case{kHuge, 1}, Case{kHuge - 1, 2}, Case{kHuge - 3, 4}}) {
    SCOPED_TRACE(c.at);
    if (c.bytes == 1) {
      EXPECT_EQ(r.U8(c.at), 0u);
    } else if (c.bytes == 2) {
      EXPECT_EQ(r.U16(c.at), 0u);
    } else {
      EXPECT_EQ(r.U32(c.at), 0u);
      EXPECT_EQ(r.F32(c.at), 0.0f);
    }
    EXPECT_FALSE(r.Holds(c.at, size_t(c.bytes)));
  }
  EXPECT_FALSE(r.Failed());  // reads at an offset never fail the reader
  EXPECT_EQ(ByteReader(nullptr, 64).U32(0), 0u);
}

TEST(ByteReader, CopiesAndSubBlocksStayInside) {
  const ByteReader r(kBlock);
  float f[2] = {7, 7};
  EXPECT_TRUE(r.Floats(f, 8, 1));
  EXPECT_EQ(f[0], 1.5f);
  EXPECT_FALSE(r.Floats(f, 8, 2));  // the second float is cut off
  EXPECT_EQ(f[0], 0.0f);
  EXPECT_EQ(f[1], 0.0f);
  uint8_t out[4] = {1, 1, 1, 1};
  EXPECT_FALSE(r.Copy(out, kHuge - 1, 4));
  EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);
  EXPECT_TRUE(r.Copy(out, kSize - 4, 4));
  EXPECT_EQ(out[3], 0x7F);

  // A record cut short by the end of the block: its fields past the cut read
  // zero, not the bytes behind the block.
  const ByteReader record = r.Sub(8, 12);
  EXPECT_EQ(record.Size(), kSize - 8);
  EXPECT_EQ(record.F32(0), 1.5f);
  EXPECT_EQ(record.U32(4), 0u);
  EXPECT_EQ(r.Sub(4, 2).U32(0), 0u);  // a field wider than its record
  EXPECT_EQ(r.Sub(kSize + 1, 4).Size(), 0u);
  EXPECT_EQ(r.Sub(kHuge, kHuge).Size(), 0u);
}

TEST(ByteReader, ReadsInOrderFailOnceAndStayFailed) {
  ByteReader r(kBlock);
  uint32_t u = 0;
  float f[3] = {};
  ASSERT_TRUE(r.ReadU32(u));
  EXPECT_EQ(u, 0xFFFE1234u);
  ASSERT_TRUE(r.Skip(4));
  ASSERT_TRUE(r.ReadFloats(f, 1));
  EXPECT_EQ(f[0], 1.5f);
  EXPECT_EQ(r.U16(0), 0x1234u);  // a field at an offset leaves the position alone
  EXPECT_EQ(r.Position(), 12u);
  EXPECT_FALSE(r.ReadFloats(f, kHuge / 2));  // n * 4 would wrap
  EXPECT_TRUE(r.Failed());
  EXPECT_EQ(r.FailOffset(), 12u);
  uint8_t b = 0;
  EXPECT_FALSE(r.ReadU8(b));  // would fit, but the reader has failed
  EXPECT_EQ(b, 0u);
  EXPECT_EQ(r.Position(), 12u);
  EXPECT_STREQ(r.FailReason(), "unexpected end of data");
}

}  // namespace
