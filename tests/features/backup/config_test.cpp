/*
 * Follows the backup settings between memory and a JSON file in the store's directory. A test
 * changes them through a Manager's SetConfig, or writes the file by hand, and then looks at the
 * raw bytes, at a second Manager on the same store, or at LoadConfig, which takes only a
 * directory. The second Manager matters because it can know a value only from disk. The passphrase
 * is stored sealed under a key file in that same directory, so the last test drives sealing and
 * opening without a Manager.
 */
#include "features/backup/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "features/backup/seal.h"
#include "base/errors.h"
#include "base/files.h"
#include "testkit/testkit.h"

namespace brimvex::backup {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

struct BackupConfig : ::testing::Test {
  testkit::TestStore ts;
  std::string file() const { return ts.dir.file(kConfigFile); }
  json read() const { return json::parse(base::ReadFile(file())); }
  // The stream is a temporary, so it is flushed and closed when this statement ends and the next
  // line can read the file.
  void write(const std::string& text) const { std::ofstream(file()) << text; }
};

// The message of the UserError the call throws, or "" when it does not throw one.
template <typename F>
std::string userError(F&& f) {
  try {
    f();
  } catch (const base::UserError& e) {
    // A non-fatal check, so the message is still returned and compared. An exception of another
    // type is not caught here and fails the test.
    EXPECT_TRUE(e.Is(base::ErrInvalid));
    return e.Msg();
  }
  return "";
}

TEST_F(BackupConfig, DefaultsWithoutFile) {
  Manager m(*ts);
  Config c = m.Config();
  EXPECT_EQ(c.time, "23:30");
  EXPECT_EQ(c.extra_dir, "");
  EXPECT_FALSE(c.encrypt);
  EXPECT_EQ(c.passphrase, "");
  EXPECT_FALSE(fs::exists(file()));  // written first at the first save
  // LoadConfig fills in no default: without a file the time stays empty, where a Manager answers
  // 23:30.
  EXPECT_EQ(LoadConfig(ts.dir.path()).time, "");

  write("{not json");
  EXPECT_EQ(Manager(*ts).Config().time, "23:30");
  // Each field falls back by itself: an empty time gives 23:30, a string is not taken as true, and
  // a number is not taken as a path.
  write(R"({"config":{"time":"","encrypt":"yes","extra_dir":5}})");
  Config odd = Manager(*ts).Config();
  EXPECT_EQ(odd.time, "23:30");
  EXPECT_FALSE(odd.encrypt);
  EXPECT_EQ(odd.extra_dir, "");
}

TEST_F(BackupConfig, RoundTripKeepsPassphraseSealed) {
  const std::string secret = "mật khẩu đủ dài";
  {
    Manager m(*ts);
    Config c = m.SetConfig(" 07:05 ", " /mnt/usb/SaoLuu ", true, secret, false);
    EXPECT_EQ(c.time, "07:05");
    EXPECT_EQ(c.extra_dir, "/mnt/usb/SaoLuu");
    EXPECT_EQ(c.passphrase, secret);
  }
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string raw = base::ReadFile(file());
  EXPECT_EQ(raw.find(secret), std::string::npos);
  // The closing quote in the search matters: without it the text would also be found inside
  // "passphrase_protected".
  EXPECT_EQ(raw.find("\"passphrase\""), std::string::npos);
  EXPECT_EQ(raw.substr(0, 16), "{\n  \"config\": {\n");  // two-space indent, config first

  json j = read();
  // Order is checked on the raw text because a parsed json object sorts its keys and would put
  // passphrase_protected before time.
  EXPECT_LT(raw.find("\"time\""), raw.find("\"passphrase_protected\""));  // file order: time first
  EXPECT_EQ(j["state"]["last_at"], "0001-01-01T00:00:00Z");
  ASSERT_EQ(::stat(ts.dir.file(kMachineKeyFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Config again = Manager(*ts).Config();
  EXPECT_EQ(again.time, "07:05");
  EXPECT_EQ(again.extra_dir, "/mnt/usb/SaoLuu");
  EXPECT_TRUE(again.encrypt);
  EXPECT_EQ(again.passphrase, secret);
  EXPECT_EQ(LoadConfig(ts.dir.path()).passphrase, secret);

  // backup.json taken to another machine (another key) opens with no passphrase.
  testkit::TempDir other;
  // Only the config file is copied. The key file stays behind, so the passphrase cannot be opened
  // while the other fields still load.
  fs::copy_file(file(), other.file(kConfigFile));
  Config moved = LoadConfig(other.path());
  EXPECT_EQ(moved.passphrase, "");
  EXPECT_EQ(moved.time, "07:05");
}

TEST_F(BackupConfig, Validation) {
  Manager m(*ts);
  const std::string badTime = "giờ sao lưu phải dạng HH:MM";
  const std::string badDir = "thư mục sao lưu thêm phải là đường dẫn đầy đủ (VD: E:\\SaoLuu)";
  const std::string shortPass = "mật khẩu mã hoá cần ít nhất 8 ký tự";
  const std::string needPass = "nhập mật khẩu để mã hoá bản sao lưu";
  // The rows share one Manager and run in order. The row that expects needPass works only while no
  // passphrase is stored, so the row that stores one has to come last.
  struct Case {
    const char* time;
    const char* dir;
    bool encrypt;
    std::string pass;
    bool clear;
    std::string want;
  } cases[] = {
      {"7:05", "", false, "", false, badTime},
      {"24:00", "", false, "", false, badTime},
      {"12:60", "", false, "", false, badTime},
      {"", "", false, "", false, badTime},
      {"23:59", "SaoLuu", false, "", false, badDir},
      {"23:59", "E:\\SaoLuu", false, "", false, badDir},
      {"23:59", "./x", false, "", false, badDir},
      {"25:00", "SaoLuu", false, "abc", false, badTime},  // first failure wins
      {"23:59", "", false, "abcdefg", false, shortPass},
      {"23:59", "", false, "đđđđđđđ", false, shortPass},  // 7 letters, 14 bytes
      {"23:59", "", true, "", false, needPass},
      {"00:00", "", false, "", false, ""},
      {"23:59", "/srv/sao luu", false, "đđđđđđđđ", false, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(userError([&] { m.SetConfig(c.time, c.dir, c.encrypt, c.pass, c.clear); }), c.want) << c.time << " " << c.dir;
  // A refused change leaves the last good one in place.
  EXPECT_EQ(m.Config().time, "23:59");
  EXPECT_EQ(m.Config().passphrase, "đđđđđđđđ");
}

TEST_F(BackupConfig, EmptyPassphraseKeepsOrClears) {
  Manager m(*ts);
  m.SetConfig("23:30", "", true, "passphrase-1", false);
  // An empty passphrase with the clear flag off means "keep the stored one", so a form can save
  // other fields without sending the secret back.
  Config kept = m.SetConfig("22:00", "", true, "", false);
  EXPECT_EQ(kept.passphrase, "passphrase-1");
  EXPECT_EQ(Manager(*ts).Config().passphrase, "passphrase-1");

  // Clearing is refused while encryption stays on, since nothing would be left to encrypt with.
  // The next call turns both off together.
  EXPECT_EQ(userError([&] { m.SetConfig("22:00", "", true, "", true); }),
            "nhập mật khẩu để mã hoá bản sao lưu");
  Config cleared = m.SetConfig("22:00", "", false, "", true);
  EXPECT_EQ(cleared.passphrase, "");
  EXPECT_FALSE(read()["config"].contains("passphrase_protected"));
}

TEST_F(BackupConfig, PlainPassphraseIsResealedAndStateKept) {
  write(R"({"config":{"time":"21:15","extra_dir":"","encrypt":true,"passphrase":"cu-12345678"},)"
        R"("state":{"last_at":"2026-12-30T23:30:05.1+07:00","last_ok":true,"last_file":"x.db.gz","last_size":42,)"
        R"("last_nightly":"2026-12-30T23:30:05.1+07:00"}})");
  EXPECT_EQ(LoadConfig(ts.dir.path()).passphrase, "cu-12345678");  // read as it is, file untouched
  EXPECT_NE(base::ReadFile(file()).find("cu-12345678"), std::string::npos);

  // Unlike LoadConfig, a Manager rewrites the file with the passphrase sealed, and no SetConfig
  // call is needed for that.
  Manager m(*ts);
  EXPECT_EQ(m.Config().passphrase, "cu-12345678");
  EXPECT_EQ(m.Config().time, "21:15");
  std::string raw = base::ReadFile(file());
  EXPECT_EQ(raw.find("cu-12345678"), std::string::npos);
  EXPECT_EQ(raw.find("\"passphrase\""), std::string::npos);
  EXPECT_EQ(Manager(*ts).Config().passphrase, "cu-12345678");

  // A save writes config and state into the same file, so the state read earlier has to be carried
  // over or the last backup's record would be lost.
  m.SetConfig("21:20", "", true, "", false);
  json j = read();
  EXPECT_EQ(j["state"]["last_file"], "x.db.gz");
  EXPECT_EQ(j["state"]["last_size"], 42);
}

TEST_F(BackupConfig, SaveFailureKeepsNewConfigInMemory) {
  Manager m(*ts);
  fs::create_directory(file());  // backup.json cannot be replaced by a file now
  // The error reaches the caller, yet the new time is already in effect in memory. Code that
  // catches it must not assume the old settings still apply.
  EXPECT_ANY_THROW(m.SetConfig("06:00", "", false, "", false));
  EXPECT_EQ(m.Config().time, "06:00");
}

TEST(BackupSeal, WrongOrDamagedInputDoesNotOpen) {
  testkit::TempDir a, b;
  std::string sealed = SealPassphrase(a.path(), "bí mật 123");
  EXPECT_EQ(OpenPassphrase(a.path(), sealed), "bí mật 123");
  EXPECT_NE(SealPassphrase(a.path(), "bí mật 123"), sealed);  // fresh nonce each time
  EXPECT_EQ(OpenPassphrase(b.path(), sealed), std::nullopt);   // no key there
  // Called only for its side effect: sealing in this directory creates a key there, so the next
  // line fails on a different key and not on a missing one.
  SealPassphrase(b.path(), "x");
  EXPECT_EQ(OpenPassphrase(b.path(), sealed), std::nullopt);   // another key
  std::string tampered = sealed;
  // The replacement always differs from the old character and stays within the base64 alphabet, so
  // the text still decodes and the damage has to be caught when it is opened.
  tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
  EXPECT_EQ(OpenPassphrase(a.path(), tampered), std::nullopt);
  EXPECT_EQ(OpenPassphrase(a.path(), "not base64!"), std::nullopt);
}

}  // namespace
}  // namespace brimvex::backup
