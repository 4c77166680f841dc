// morv apply on generated worlds: the full-size world merged and read back,
// its report as text and JSON, and merges on a small disk that fills.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "archive/entry_list_loading.h"
#include "archive/volume_access.h"
#include "support/program_run.h"
#include "support/temp_drive.h"
#include "support/volume_image.h"

namespace morv {
namespace {

namespace fs = std::filesystem;

using Result = testing::ProgramResult;

// Binary mode keeps every byte as it is, CR LF and 0x1A included, so contents can be compared
// exactly. A file that cannot be opened gives an empty string and no error; the mismatch shows
// only in the caller's checks.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Result Shell(const std::string& command, const fs::path& scratch) { return testing::RunShell(command, scratch); }

// The single quotes also survive inside the double-quoted sh -c scripts below, where the outer
// shell passes them on to the inner one. Paths must not hold a single quote themselves.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Makes a world with the project's script; false when python3 is missing.
bool MakeWorld(const fs::path& dir, const std::string& options, const fs::path& scratch) {
  // Any non-zero exit gives false, and the EXPECT below has recorded a failure by then, so a test
  // that returns early on false still ends as failed.
  const Result r = Shell("python3 " MORV_SOURCE_DIR "/scripts/make_world.py '" MORV_TOOL "' " + Quote(dir) + " " + options,
                         scratch);
  EXPECT_EQ(r.code, 0) << r.err;
  return r.code == 0;
}

struct Entry {
  EntryHeader header;
  std::string content;
};
// The volume's entries paired with their contents.
struct VolumeEntries {
  std::vector<Entry> entries;
  VolumeTrailer trailer;
  // Copied from the image along with the trailer and the code. Check the code against kMsgOk
  // before relying on the entries.
  bool hasMark = false;
  MessageCode code = 0;
};
// Takes a DOS path, so callers convert a host path with Dos() first. Headers and contents are
// matched by index: contents[i] belongs to headers[i].
VolumeEntries ReadVolume(std::string_view dosPath) {
  const testing::VolumeImage image = testing::ReadVolumeImage(dosPath);
  VolumeEntries v{{}, image.trailer, image.hasMark, image.code};
  for (std::size_t i = 0; i < image.headers.size(); ++i) v.entries.push_back({image.headers[i], image.contents[i]});
  return v;
}

// Maps the names in one directory to their bytes, without going deeper. A subdirectory becomes the
// text "<dir>", so a stray one also makes two snapshots differ.
std::map<std::string, std::string> FilesOf(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename()] = e.is_regular_file() ? Slurp(e.path()) : "<dir>";
  return files;
}

class MorvApply : public ::testing::Test {
 protected:
  // The tool is the last command of the && chain, so the result carries its exit code unless the
  // cd itself fails.
  Result Apply(const fs::path& data, const fs::path& library, bool json = false) {
    std::string cmd = "cd " + Quote(drive_.host()) + " && '" MORV_TOOL "' apply " + Quote(data) + " " + Quote(library);
    if (json) cmd += " --json";
    return Shell(cmd, scratch_);
  }
  // The host path must lie under the drive's root, since only the part relative to it is turned
  // into a DOS path.
  std::string Dos(const fs::path& host) const {
    return drive_.dos(fs::relative(host, drive_.host()).string());
  }
  testing::TempDrive drive_;
  // Must stay declared after drive_, because members are initialised in declaration order and this
  // one asks drive_ for its root.
  fs::path scratch_ = drive_.host();
};

TEST_F(MorvApply, TheFullSizeWorldMergesAndReadsBack) {
  const fs::path world = drive_.host("world");
  if (!MakeWorld(world, "", scratch_)) return;
  const fs::path library = world / "library", data = world / "MORV9505.DDD";
  EXPECT_GT(fs::file_size(data), 550000u);
  EXPECT_LT(fs::file_size(data), 750000u);

  const VolumeEntries release = ReadVolume(Dos(data));
  ASSERT_EQ(release.code, kMsgOk);
  ASSERT_EQ(release.entries.size(), 282u);
  // The library as it is before the merge. It has to be read now, because apply changes the same
  // directory and every later expectation is worked out from this copy.
  std::map<std::string, VolumeEntries> before;
  std::size_t libraryEntries = 0;
  for (const auto& [name, bytes] : FilesOf(library)) {
    before[name] = ReadVolume(Dos(library / name));
    ASSERT_EQ(before[name].code, kMsgOk) << name;
    libraryEntries += before[name].entries.size();
  }
  EXPECT_GT(libraryEntries, 4500u);
  EXPECT_LT(before.size(), 57u);  // some volumes are made by the merge

  const Result r = Apply(data, library, true);
  ASSERT_EQ(r.code, 0) << r.err;
  const nlohmann::json report = nlohmann::json::parse(r.out);
  ASSERT_EQ(report["entries"].size(), 282u);
  EXPECT_TRUE(report["errors"].empty());

  // What the merge must have done, worked out from the volumes before it.
  std::map<std::string, std::set<std::uint32_t>> crcs;
  // Sets of crc32 values by volume name; together they decide below what counts as already
  // present.
  for (const auto& [name, v] : before)
    for (const auto& e : v.entries) crcs[name].insert(e.header.crc32);
  std::map<std::string, std::vector<const Entry*>> added;
  int present = 0;
  for (std::size_t i = 0; i < release.entries.size(); ++i) {
    const Entry& e = release.entries[i];
    const std::string volume = e.header.volumeName.str();
    // The insert both asks and records. If the release holds the same crc32 twice for a volume
    // that lacks it, the first insert returns true (added) and the second false (present). A
    // volume not in the library starts from an empty set, so its first entry is new.
    const bool isNew = crcs[volume].insert(e.header.crc32).second;
    const auto& line = report["entries"][i];
    EXPECT_EQ(fs::path(line["volume"].get<std::string>()).filename(), volume);
    EXPECT_EQ(fs::path(line["volume"].get<std::string>()).parent_path(), library);
    EXPECT_EQ(line["outcome"], isNew ? "added" : "present") << i;
    // Points into release.entries, which is const and outlives the map, so the pointers stay valid
    // to the end of the test.
    if (isNew) added[volume].push_back(&e);
    else ++present;
  }
  EXPECT_GT(present, 10);  // the world holds snippets already present and duplicates
  EXPECT_EQ(report["summary"]["added"], 282 - present);

  int created = 0;
  for (const auto& [volume, news] : added) {
    const VolumeEntries after = ReadVolume(Dos(library / volume));
    ASSERT_EQ(after.code, kMsgOk) << volume;
    const auto old = before.find(volume);
    // A volume that did not exist before counts zero old entries, so all its entries must be new
    // ones.
    const std::size_t oldCount = old == before.end() ? 0 : old->second.entries.size();
    ASSERT_EQ(after.entries.size(), oldCount + news.size()) << volume;
    // The old entries stay as they were, the new ones follow in name order.
    for (std::size_t i = 0; i < oldCount; ++i) {
      EXPECT_EQ(after.entries[i].header.fileName, old->second.entries[i].header.fileName);
      EXPECT_EQ(after.entries[i].content, old->second.entries[i].content);
    }
    for (std::size_t k = 0; k < news.size(); ++k) {
      const Entry& got = after.entries[oldCount + k];
      const EntryHeader& want = news[k]->header;
      char name[16];
      // New entries are named by their position in the whole volume, counted from one: with 80 old
      // entries, k = 0 gives 0081.PAS.
      std::snprintf(name, sizeof name, "%04zu.PAS", oldCount + k + 1);
      EXPECT_EQ(got.header.fileName, name) << volume;
      EXPECT_EQ(got.header.title, want.title);
      EXPECT_EQ(got.header.author, want.author);
      EXPECT_EQ(got.header.keywords, want.keywords);
      EXPECT_EQ(got.header.fileDate, want.fileDate);
      EXPECT_EQ(got.header.fileTime, want.fileTime);
      EXPECT_EQ(got.header.crc32, want.crc32);
      EXPECT_EQ(got.header.volumeName, want.volumeName);
      const std::string& c = news[k]->content;
      // The merged content ends in one 0x1A mark. "ab" becomes "ab" plus the mark, content that
      // already ends in it stays unchanged, and empty content becomes the mark alone.
      EXPECT_EQ(got.content, !c.empty() && c.back() == '\x1A' ? c : c + '\x1A') << volume << " " << name;
    }
    EXPECT_TRUE(after.hasMark) << volume;
    EXPECT_EQ(after.trailer.entryCount, oldCount + news.size()) << volume;
    if (old == before.end()) {
      ++created;
      EXPECT_EQ(after.trailer.volumeTitle.view(), VolumeTableTitle(volume).view());
    } else {
      EXPECT_EQ(after.trailer.volumeTitle, old->second.trailer.volumeTitle);
    }
  }
  EXPECT_GT(created, 0);
  EXPECT_EQ(report["summary"]["volumesCreated"], created);
  std::string volumes;
  // Lists the directory afresh, because the merge may have created volumes. The name check also
  // catches temporary or backup files left behind.
  for (const auto& [name, bytes] : FilesOf(library)) {
    EXPECT_NE(name.find(".MRV"), std::string::npos) << name;
    volumes += " " + Quote(library / name);
  }
  // The tool's test accepts every merged snippet: its crc32 is the release's.
  const Result test = Shell("cd " + Quote(drive_.host()) + " && '" MORV_TOOL "' test" + volumes, scratch_);
  EXPECT_EQ(test.code, 0) << test.out << test.err;

  // The second run adds nothing and changes no byte.
  const auto files = FilesOf(library);
  // All 282 entries count as present this time, those added by the first run included, since their
  // crc32 values are now in their volumes.
  const Result again = Apply(data, library);
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_NE(again.out.find("282 entries: 0 added, 282 already present"), std::string::npos) << again.out;
  EXPECT_TRUE(FilesOf(library) == files);
}

TEST_F(MorvApply, TextReportAndBadArguments) {
  const fs::path world = drive_.host("w");
  if (!MakeWorld(world, "--library-entries 60 --release-entries 12 --seed 3", scratch_)) return;
  Result r = Apply(world / "MORV9505.DDD", world / "library");
  ASSERT_EQ(r.code, 0) << r.err;
  std::size_t lines = 0;
  // The comparison adds 1 for a newline and 0 for any other character.
  for (char c : r.out) lines += c == '\n';
  EXPECT_EQ(lines, 13u);  // one per entry and the summary
  EXPECT_NE(r.out.find("   1/12 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("12 entries: "), std::string::npos) << r.out;

  r = Apply(world / "NONE.DDD", world / "library");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "morv: " + (world / "NONE.DDD").string() + ": File not found\n");
  r = Apply(world / "MORV9505.DDD", world / "nowhere", true);
  EXPECT_EQ(r.code, 1);
  // With position 0, rfind can match only at the very start, so this is a test for a prefix. The
  // rest of the system's message is left open.
  EXPECT_EQ(r.err.rfind("morv: " + (world / "nowhere").string() + ": No such directory", 0), 0u) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["command"], "apply");
  ASSERT_EQ(j["errors"].size(), 1u);
  EXPECT_EQ(j["errors"][0]["code"], 3);
  EXPECT_EQ(j["errors"][0]["file"], (world / "nowhere").string());
  // Only the first 3000 bytes of the release are kept, so the tool meets a file that breaks off.
  drive_.write("half.ddd", Slurp(world / "MORV9505.DDD").substr(0, 3000));
  r = Apply(drive_.host("half.ddd"), world / "library");
  EXPECT_EQ(r.code, 1);
  // Bad format, or read beyond the end; the file named as given.
  EXPECT_EQ(r.err.rfind("morv: " + drive_.host("half.ddd").string() + ": ", 0), 0u) << r.err;
}

// A merge on a tmpfs of a random size too small for the whole release, in a
// user and mount namespace of its own.
TEST_F(MorvApply, ADiskThatFillsStopsWithExit1AndLosesNothing) {
  // Probes first the namespaces and then the mount, since a host may allow one and refuse the
  // other. The test is skipped if either fails.
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0 ||
      std::system("unshare -rm sh -c 'mount -t tmpfs -o size=64k none /mnt' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here (needs unshare with user and mount namespaces)";
  const fs::path world = drive_.host("w");
  if (!MakeWorld(world, "--library-entries 400 --release-entries 40 --seed 11", scratch_)) return;
  const fs::path data = world / "MORV9505.DDD";
  // The undisturbed run, on the ordinary disk.
  fs::copy(world / "library", drive_.host("calm"));
  ASSERT_EQ(Apply(data, drive_.host("calm")).code, 0);
  // The reference result: each interrupted merge, once finished, must equal this library byte for
  // byte.
  const auto calm = FilesOf(drive_.host("calm"));

  // Sums the file sizes rounded up to whole 4096-byte pages, as a tmpfs hands out space: 5000
  // bytes count as 8192, 4096 as 4096 and an empty file as 0.
  auto pages = [](const fs::path& dir) {
    std::uintmax_t sum = 0;
    for (const auto& e : fs::directory_iterator(dir)) sum += (e.file_size() + 4095) / 4096 * 4096;
    return sum;
  };
  // What the library and the release take before the merge; a disk of this size just holds the
  // copies. The release's share cancels out in growth, which is left as the pages the library
  // gains. It must be at least 4096, or the range drawn from below would wrap.
  const std::uintmax_t start = pages(world / "library") + (fs::file_size(data) + 4095) / 4096 * 4096;
  const std::uintmax_t growth = pages(drive_.host("calm")) + (fs::file_size(data) + 4095) / 4096 * 4096 - start;
  std::mt19937 rng(std::random_device{}());
  for (int round = 0; round < 4; ++round) {
    // Rounds the draw down to whole pages: 10000 gives start + 8192. The largest size is start +
    // growth - 4096, one page short of what the finished library needs.
    const std::uintmax_t size = start + std::uniform_int_distribution<std::uintmax_t>(0, growth - 4096)(rng) / 4096 * 4096;
    SCOPED_TRACE("tmpfs of " + std::to_string(size) + " bytes, " + std::to_string(start) + " in use at the start");
    const fs::path mnt = drive_.host("mnt"), out = drive_.host("after");
    // The old copy has to go first, because cp -r into an existing directory would put the library
    // inside it instead of in its place.
    fs::remove_all(out);
    fs::create_directories(mnt);
    // The mount vanishes with its namespace, so the library is copied out before the shell ends.
    // The tool's exit code is kept in rc first, as cp would replace it. The escaped dollar signs
    // leave $? and $rc to the inner shell.
    const std::string script =
        "mount -t tmpfs -o size=" + std::to_string(size) + " none " + Quote(mnt) + " && cp -r " + Quote(world / "library") +
        " " + Quote(mnt / "library") + " && cp " + Quote(data) + " " + Quote(mnt) + " && MORV_DRIVES=C=" + mnt.string() +
        " '" MORV_TOOL "' apply " + Quote(mnt / "MORV9505.DDD") + " " + Quote(mnt / "library") +
        "; rc=\\$?; cp -r " + Quote(mnt / "library") + " " + Quote(out) + "; exit \\$rc";
    const Result r = Shell("unshare -rm sh -c \"" + script + "\"", scratch_);
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(": Disk is full"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("morv: " + mnt.string() + "/", 0), 0u) << r.err;
    // Every volume is whole: as before its change or as after it; no backup,
    // temporary or scratch file is left.
    for (const auto& [name, bytes] : FilesOf(out)) {
      EXPECT_NE(name.find(".MRV"), std::string::npos) << name;
      const VolumeEntries v = ReadVolume(Dos(out / name));
      EXPECT_EQ(v.code, kMsgOk) << name;
      EXPECT_TRUE(v.hasMark) << name;
      EXPECT_EQ(v.trailer.entryCount, v.entries.size()) << name;
    }
    // Finishing on a disk with room reaches the undisturbed run's library.
    const Result rest = Apply(data, out);
    EXPECT_EQ(rest.code, 0) << rest.err;
    EXPECT_TRUE(FilesOf(out) == calm);
  }

  // A library on a read-only disk: the first change is refused, nothing moves.
  const std::string script = "mount -t tmpfs none " + Quote(drive_.host("mnt")) + " && cp -r " + Quote(world / "library") +
                             " " + Quote(drive_.host("mnt/library")) + " && mount -o remount,ro " + Quote(drive_.host("mnt")) +
                             " && MORV_DRIVES=C=" + drive_.host().string() + " '" MORV_TOOL "' apply " + Quote(data) + " " +
                             Quote(drive_.host("mnt/library"));
  // The script copies the library while the tmpfs is still writable and remounts it read-only
  // afterwards. The apply comes last in the chain, so its exit code is the result.
  const Result ro = Shell("unshare -rm sh -c \"" + script + "\"", scratch_);
  EXPECT_EQ(ro.code, 1) << ro.out;
  EXPECT_NE(ro.err.find(": File access denied"), std::string::npos) << ro.err;
}

}  // namespace
}  // namespace morv
