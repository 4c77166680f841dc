// The program file: its image size (MZ and ELF), the payload behind it, the
// free-space rule and the payload copy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/program_file.h"
#include "platform/dos_errors.h"
#include "platform/fault_injection.h"
#include "support/temp_drive.h"

namespace morv {
namespace {

using testing::TempDrive;

std::int64_t ReadString(void* context, std::int64_t offset, void* buffer, std::size_t count) {
  const auto& s = *static_cast<const std::string*>(context);
  if (offset < 0 || static_cast<std::size_t>(offset) > s.size()) return 0;
  const std::size_t n = std::min(count, s.size() - static_cast<std::size_t>(offset));
  std::memcpy(buffer, s.data() + offset, n);
  return static_cast<std::int64_t>(n);
}

std::int32_t ImageOf(std::string bytes) { return LoadImageSize(ReadString, &bytes); }

std::string MzHeader(std::uint16_t lastPage, std::uint16_t pages) {
  std::string h(28, '\0');
  h[0] = 'M';
  h[1] = 'Z';
  h[2] = static_cast<char>(lastPage & 0xFF);
  h[3] = static_cast<char>(lastPage >> 8);
  h[4] = static_cast<char>(pages & 0xFF);
  h[5] = static_cast<char>(pages >> 8);
  return h;
}

TEST(ProgramFile, TheMzRule) {
  EXPECT_EQ(ImageOf(MzHeader(0, 3)), 1536);
  EXPECT_EQ(ImageOf(MzHeader(100, 3)), 1124);
  EXPECT_EQ(ImageOf(MzHeader(511, 1)), 511);
  EXPECT_EQ(ImageOf(MzHeader(0, 0xFFFF)), 0xFFFF * 512);
  EXPECT_EQ(ImageOf(MzHeader(0, 3).substr(0, 27)), 0);  // too short to hold the header
  EXPECT_EQ(ImageOf("ZM" + MzHeader(0, 3).substr(2)), 0);
  EXPECT_EQ(ImageOf(""), 0);
}

// Writes width bytes of v at `at`, in the given byte order.
void Put(std::string& s, std::size_t at, std::uint64_t v, int width, bool big) {
  for (int i = 0; i < width; ++i) s[at + static_cast<std::size_t>(big ? width - 1 - i : i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A 32-bit big-endian ELF file: three sections (a null one, one of data, a
// NOBITS one that reaches far past the end) and one program header.
TEST(ProgramFile, TheEndOfA32BitBigEndianElfImage) {
  std::string f(4096, '\0');
  std::memcpy(f.data(), "\x7F" "ELF", 4);
  f[4] = 1;  // 32 bits
  f[5] = 2;  // big-endian
  Put(f, 0x1C, 52, 4, true);     // e_phoff
  Put(f, 0x20, 1000, 4, true);   // e_shoff
  Put(f, 0x2A, 32, 2, true);     // e_phentsize
  Put(f, 0x2C, 1, 2, true);      // e_phnum
  Put(f, 0x2E, 40, 2, true);     // e_shentsize
  Put(f, 0x30, 3, 2, true);      // e_shnum
  Put(f, 52 + 4, 0, 4, true);    // p_offset
  Put(f, 52 + 0x10, 900, 4, true);  // p_filesz
  const std::size_t data = 1000 + 40, nobits = 1000 + 80;
  Put(f, data + 4, 1, 4, true);         // SHT_PROGBITS
  Put(f, data + 0x10, 1200, 4, true);   // sh_offset
  Put(f, data + 0x14, 300, 4, true);    // sh_size: ends at 1500
  Put(f, nobits + 4, 8, 4, true);       // SHT_NOBITS
  Put(f, nobits + 0x10, 1500, 4, true);
  Put(f, nobits + 0x14, 100000, 4, true);
  EXPECT_EQ(ImageOf(f), 1500);
  Put(f, data + 0x14, 10, 4, true);  // the section ends at 1210: the header table (1120) and ph (900) are below
  EXPECT_EQ(ImageOf(f), 1210);
  Put(f, 52 + 0x10, 3000, 4, true);  // now the program header reaches furthest
  EXPECT_EQ(ImageOf(f), 3000);
  f[4] = 3;  // no such class
  EXPECT_EQ(ImageOf(f), 0);
}

TEST(ProgramFile, ARealProgramAndItsAppendedPayload) {
  TempDrive drive;
  std::filesystem::copy_file("/proc/self/exe", drive.host("PROG"));
  const auto size = static_cast<std::int32_t>(std::filesystem::file_size(drive.host("PROG")));
  ProgramFileSizes plain = ReadProgramFile("C:\\PROG");
  EXPECT_EQ(plain.ownSize, size);
  EXPECT_EQ(plain.imageSize, size);

  const std::string payload = "a whole volume would stand here\x1A";
  std::ofstream(drive.host("PROG"), std::ios::binary | std::ios::app) << payload;
  // A running program cannot be opened for writing; the file is only read.
  chmod(drive.host("PROG").c_str(), 0555);
  const ProgramFileSizes packed = ReadProgramFile("C:\\PROG");
  EXPECT_EQ(packed.imageSize, size);
  EXPECT_EQ(packed.ownSize, size + static_cast<std::int32_t>(payload.size()));
  ASSERT_EQ(CopyPayload("C:\\PROG", "C:\\MORV9505.DDD", packed.imageSize), 0);
  EXPECT_EQ(drive.read("MORV9505.DDD"), payload);
  // The copy is a new file: never one that exists, nor through a link.
  EXPECT_EQ(CopyPayload("C:\\PROG", "C:\\MORV9505.DDD", packed.imageSize), dos::kFileExists);
  drive.write("TARGET", "kept");
  std::filesystem::create_symlink(drive.host("TARGET"), drive.host("LINK.DDD"));
  EXPECT_NE(CopyPayload("C:\\PROG", "C:\\LINK.DDD", packed.imageSize), 0);
  EXPECT_EQ(drive.read("TARGET"), "kept");

  EXPECT_EQ(ReadProgramFile("C:\\NONE").ownSize, 0);
  EXPECT_EQ(ReadProgramFile("C:\\NONE").imageSize, 0);
  EXPECT_EQ(CopyPayload("C:\\NONE", "C:\\OUT.DDD", 0), dos::kFileNotFound);
  EXPECT_FALSE(drive.exists("OUT.DDD"));
  EXPECT_EQ(CopyPayload("C:\\PROG", "C:\\NO\\DIR\\OUT.DDD", 0), dos::kPathNotFound);
  // A disk that fills: the copy says so.
  dos::SetFaultPlan({dos::FaultAction::kFail, 1, ENOSPC});
  EXPECT_EQ(CopyPayload("C:\\PROG", "C:\\FULL.DDD", packed.imageSize), dos::kDiskWriteError);
  dos::ClearFaultPlan();
}

TEST(ProgramFile, ThePayloadCopyCrossesItsBufferSize) {
  TempDrive drive;
  std::string content(200000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 251);
  drive.write("SRC", content);
  ASSERT_EQ(CopyPayload("C:\\SRC", "C:\\DST", 1000), 0);
  EXPECT_EQ(drive.read("DST"), content.substr(1000));
  ASSERT_EQ(CopyPayload("C:\\SRC", "C:\\DST2", 200000 - 65521), 0);  // exactly one full buffer
  EXPECT_EQ(drive.read("DST2"), content.substr(200000 - 65521));
}

TEST(ProgramFile, TheFreeSpaceRuleAsksForTwiceThePayload) {
  EXPECT_EQ(FreeSpaceNeed(150000, 100000), 100000);
  EXPECT_EQ(FreeSpaceNeed(100000, 100000), 0);
  EXPECT_EQ(FreeSpaceNeed(30000, 0), 60000);  // a file that could not be read: twice the whole file
  // 32-bit signed arithmetic: a payload above 1 GB wraps below zero, as it always has.
  EXPECT_EQ(FreeSpaceNeed(0x50000000, 0), static_cast<std::int32_t>(0xA0000000u));
}

}  // namespace
}  // namespace morv
