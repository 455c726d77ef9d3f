#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "store/atomic_file.h"
#include "store/folders.h"

namespace knl::store {
namespace {

struct FolderCase {
  const char* name;
  Environment env;
  const char* config;
  const char* data;
};

class Folders : public testing::TestWithParam<FolderCase> {};

TEST_P(Folders, FollowTheBaseDirectoryRules) {
  EXPECT_EQ(ConfigFolder(GetParam().env), GetParam().config);
  EXPECT_EQ(DataFolder(GetParam().env), GetParam().data);
}

INSTANTIATE_TEST_SUITE_P(
    Store, Folders,
    testing::Values(FolderCase{"HomeOnly",
                               {"/home/a", "", ""},
                               "/home/a/.config/karstenelumdra",
                               "/home/a/.local/share/karstenelumdra"},
                    FolderCase{
                        "XdgSet", {"/home/a", "/cfg", "/dat"}, "/cfg/karstenelumdra", "/dat/karstenelumdra"},
                    FolderCase{"RelativeXdgIgnored",
                               {"/home/a", "cfg", "../dat"},
                               "/home/a/.config/karstenelumdra",
                               "/home/a/.local/share/karstenelumdra"},
                    FolderCase{"NoHome", {"", "", ""}, "", ""},
                    FolderCase{"RelativeHome", {"home", "", ""}, "", ""}),
    [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

class AtomicFile : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/knl-store-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::vector<std::string> Entries(const std::string& folder) const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
      while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      ::closedir(d);
    }
    return names;
  }

  std::string dir_;
};

TEST_F(AtomicFile, WritesMakesFoldersAndReadsBack) {
  const std::string file = dir_ + "/a/b/settings.txt";
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(file, {'o', 'l', 'd'}, &error)) << error;
  ASSERT_TRUE(WriteFileAtomically(file, {'n', 'e', 'w', '!'}, &error)) << error;
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(ReadFileBounded(file, 100, &bytes, &error), ReadResult::Read) << error;
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new!");
  // Nothing but the file itself is left behind.
  EXPECT_EQ(Entries(dir_ + "/a/b"), std::vector<std::string>{"settings.txt"});
  struct stat info {};
  ASSERT_EQ(::stat((dir_ + "/a").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(AtomicFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  const std::string file = dir_ + "/keep.txt";
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(file, {'1'}, &error));
  // A folder in the target's place: the rename fails after the bytes were written.
  const std::string blocked = dir_ + "/blocked";
  ASSERT_EQ(::mkdir(blocked.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((blocked + "/inside").c_str(), 0700), 0);
  EXPECT_FALSE(WriteFileAtomically(blocked, {'2'}, &error));
  EXPECT_NE(error.find("blocked: cannot be written ("), std::string::npos) << error;
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(ReadFileBounded(file, 10, &bytes, &error), ReadResult::Read);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>{'1'});
  EXPECT_EQ(Entries(dir_).size(), 2u);  // keep.txt and blocked/
}

TEST_F(AtomicFile, AFileUnderAPlainFileIsRefused) {
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(dir_ + "/plain", {'x'}, &error));
  EXPECT_FALSE(WriteFileAtomically(dir_ + "/plain/sub/file", {'x'}, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(AtomicFile, ReadsAreBoundedAndOnlyOfRegularFiles) {
  std::string error;
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(ReadFileBounded(dir_ + "/none", 10, &bytes, &error), ReadResult::Missing);

  ASSERT_TRUE(WriteFileAtomically(dir_ + "/big", std::vector<std::uint8_t>(100001, 'a'), &error));
  EXPECT_EQ(ReadFileBounded(dir_ + "/big", 100000, &bytes, &error), ReadResult::TooLarge);
  EXPECT_TRUE(bytes.empty());
  EXPECT_NE(error.find("too large"), std::string::npos);
  EXPECT_EQ(ReadFileBounded(dir_ + "/big", 100001, &bytes, &error), ReadResult::Read);
  EXPECT_EQ(bytes.size(), 100001u);

  // A FIFO with no writer neither hangs nor counts as a file.
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadFileBounded(fifo, 10, &bytes, &error), ReadResult::Failed);
  EXPECT_EQ(ReadFileBounded(dir_, 10, &bytes, &error), ReadResult::Failed);
  EXPECT_NE(error.find("not a regular file"), std::string::npos);
}

}  // namespace
}  // namespace knl::store
