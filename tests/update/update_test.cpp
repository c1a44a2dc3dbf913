// The self-update steps below the page layer: the private download
// directory, chunks, completeness, the signature check and the start of the
// installer by its kind, with real files and real child processes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "src/update/download_files.hpp"
#include "src/update/installer_signature.hpp"
#include "src/update/update_download.hpp"
#include "tests/support/base64.hpp"

namespace vorlu::shell {
namespace {

namespace fs = std::filesystem;
using vorlu::test::base64;

// Drives a download through its whole life: begin_download() opens the file, append_chunk() adds
// base64 pieces, and check_and_start_installer() compares sizes, verifies the signature and starts
// the installer. The steps share one UpdateSlot, so they have to run in that order, and tests
// break the order on purpose to see the refusal. The fixture points TMPDIR into a scratch
// directory, which keeps the module's files apart from real ones. Installers are small shell
// scripts that leave a marker file, so a test can tell whether one really ran.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_text(const fs::path& p, std::string_view text, fs::perms mode = fs::perms(0644)) {
  // The temporary stream is closed at the end of this statement, so the text is written out before
  // the mode changes. Setting the mode explicitly makes it independent of the umask.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  fs::permissions(p, mode);
}

fs::path keys_dir() { return fs::path(VORLU_TEST_SOURCE_DIR) / "tests/support/keys"; }
std::string test_public_hex() { return read_text(keys_dir() / "update-test.pub.hex"); }
std::string test_public_pem() { return read_text(keys_dir() / "update-test.pub"); }

// Returns the content with its signature trailer appended. If signing fails, the test is marked as
// failed and the bare content comes back, so the caller can go on without a crash.
std::string sign(std::string_view content, const char* key_file = "update-test.key") {
  auto trailer = make_signature_trailer(
      {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}, read_text(keys_dir() / key_file));
  EXPECT_TRUE(trailer) << (trailer ? "" : trailer.error());
  return std::string(content) + (trailer ? *trailer : "");
}

bool wait_for_file(const fs::path& p) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The installer runs as a process of its own and writes its marker some time after the start
  // call has returned, hence the polling.
  while (!fs::exists(p) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Asked once more, so a file that appears right at the deadline still counts.
  return fs::exists(p);
}

// Gives each test a fresh root_ and an empty slot_. dir_ is where the module is expected to put
// its downloads, $TMPDIR/vorlu-update. SetUp() creates neither it nor its parent, so that a test
// can decide what begin_download() finds.
class Update : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vorlu-update-test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // The old values are copied into strings, because the pointer getenv() returns need not stay
    // valid after setenv().
    old_tmpdir_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    dir_ = root_ / "tmp" / "vorlu-update";
  }
  void TearDown() override {
    setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    setenv("PATH", old_path_.c_str(), 1);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Downloads `content` in chunks of `chunk` bytes through the module.
  void download(const std::string& name, const std::string& content, std::uint64_t total, std::size_t chunk = 7) {
    auto path = begin_download(slot_, name, total);
    // A failing ASSERT in this helper leaves only the helper. The calling test carries on and
    // fails at its own checks.
    ASSERT_TRUE(path) << path.error();
    // Every chunk is encoded by itself. The default of 7 is no multiple of 3, so full chunks end
    // in base64 padding in the middle of the download: 16 bytes go out as 7, 7 and 2.
    for (std::size_t i = 0; i < content.size(); i += chunk) {
      auto progress = append_chunk(slot_, base64(content.substr(i, chunk)));
      ASSERT_TRUE(progress) << progress.error();
    }
  }

  fs::path root_, dir_;
  std::string old_tmpdir_, old_path_;
  UpdateSlot slot_;
};

TEST_F(Update, BeginMakesAPrivateDirectoryAndAnEmptyFile) {
  fs::create_directories(root_ / "tmp");
  // Only the last part of the offered name may be used. A name that climbs out with "../" has to
  // end up inside dir_.
  auto path = begin_download(slot_, "../../x/Setup.AppImage", 0);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, (dir_ / "Setup.AppImage").string());
  struct stat info {};
  // lstat() looks at the entry itself, so a symbolic link in place of the directory would not pass
  // as one.
  ASSERT_EQ(::lstat(dir_.c_str(), &info), 0);
  // The mask 07777 includes the setuid, setgid and sticky bits, so those must be clear as well.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, ::geteuid());
  EXPECT_EQ(fs::file_size(*path), 0u);
}

TEST_F(Update, BeginCreatesMissingParentsOfTheTemporaryDirectory) {
  // Changed after SetUp(), so this also shows that the module reads TMPDIR when a download begins.
  // Neither "deep" nor "er" exists yet.
  setenv("TMPDIR", (root_ / "deep" / "er").c_str(), 1);
  auto path = begin_download(slot_, "a.deb", 0);
  ASSERT_TRUE(path) << path.error();
  EXPECT_TRUE(fs::is_regular_file(root_ / "deep/er/vorlu-update/a.deb"));
}

TEST_F(Update, BeginTightensAnExistingDirectoryAndEmptiesAnExistingFile) {
  fs::create_directories(dir_);
  fs::permissions(dir_, fs::perms(0777));
  // The old file holds 11 bytes. The size of 0 below shows that it was emptied and that new chunks
  // will not land behind old content.
  write_text(dir_ / "a.deb", "old content");
  auto path = begin_download(slot_, "a.deb", 0);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(fs::status(dir_).permissions(), fs::perms(0700));
  EXPECT_EQ(fs::file_size(dir_ / "a.deb"), 0u);
}

TEST_F(Update, BeginRefusesUnsafeOrBrokenDirectories) {
  struct Case {
    std::string name;
    std::function<void()> prepare;
    std::string error;
  };
  fs::create_directories(root_ / "tmp");
  // Each case puts something else at dir_ before the download begins, and the error text tells
  // which check refused it.
  const Case cases[] = {
      {"a symbolic link to a directory",
       [&] {
         fs::create_directories(root_ / "elsewhere");
         fs::create_directory_symlink(root_ / "elsewhere", dir_);
       },
       kDownloadDirLinkText},
      {"a dangling symbolic link", [&] { fs::create_symlink(root_ / "nowhere", dir_); }, kDownloadDirLinkText},
      {"a plain file", [&] { write_text(dir_, "x"); }, "Not a directory (os error 20)"},
      {"another user's directory",
       [&] {
         fs::create_directory(dir_);
         ASSERT_EQ(::chown(dir_.c_str(), 65534, 65534), 0);
       },
       kDownloadDirForeignText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error == kDownloadDirForeignText && ::geteuid() != 0) continue;  // needs root to hand it away
    std::error_code ec;
    // For a symbolic link this removes the link and not its target, so "elsewhere" lasts until the
    // check after the loop.
    fs::remove_all(dir_, ec);
    c.prepare();
    auto path = begin_download(slot_, "a.deb", 0);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error(), c.error);
    // The guard is released at the end of each round. The next begin_download() needs the slot
    // unlocked.
    auto guard = slot_.lock();
    ASSERT_TRUE(guard);
    EXPECT_FALSE(guard->download()) << "a failed begin must leave the slot as it was";
  }
  // The refused link must not have been written through to the directory it points to.
  EXPECT_FALSE(fs::exists(root_ / "elsewhere" / "a.deb"));
}

TEST_F(Update, BeginNeverFollowsASymbolicLinkAtTheFileName) {
  fs::create_directories(dir_);
  // The directory itself is in order here, so the refusal can come only from the link at the file
  // name.
  fs::permissions(dir_, fs::perms(0700));
  write_text(root_ / "victim", "precious");
  fs::create_symlink(root_ / "victim", dir_ / "a.deb");
  auto path = begin_download(slot_, "a.deb", 0);
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), "Too many levels of symbolic links (os error 40)");
  // The content shows that the link's target was neither emptied nor written to.
  EXPECT_EQ(read_text(root_ / "victim"), "precious");
}

TEST_F(Update, BeginRefusesBadNamesBeforeTouchingTheDisk) {
  // Nothing usable is left of a name made of dots. "x.zip" below is a proper name, but its
  // extension is not an accepted installer kind.
  auto bad = begin_download(slot_, "....", 0);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "bad installer name");
  auto zip = begin_download(slot_, "x.zip", 0);
  ASSERT_FALSE(zip);
  EXPECT_EQ(zip.error(), "unsupported installer kind");
  // SetUp() did not create dir_, so its absence proves that both names were refused before any
  // directory was made.
  EXPECT_FALSE(fs::exists(dir_));
}

TEST_F(Update, ChunksAppendDecodedBytesAndReportProgress) {
  ASSERT_TRUE(begin_download(slot_, "x.deb", 200));
  struct Step {
    std::string data;
    std::string error;  // empty: success
    std::uint64_t received;
    std::int32_t percent;
  };
  // The steps build on each other, so `received` is a running sum. Missing padding is accepted, a
  // lone "Q" yields no byte, text after the padding is ignored and blanks are skipped. The
  // percentages are rounded: 1 of 200 is 0.5 and shows as 1, 3 of 200 is 1.5 and shows as 2.
  const Step steps[] = {
      {"QQ==", "", 1, 1},     {"QQ", "", 2, 1},      {"Q", "", 2, 1},  {"QQ==!!", "", 3, 2},
      {"Q Q", "", 4, 2},      {"QQ#=", "bad base64", 4, 0}, {"", "", 4, 2},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE("data: [" + s.data + "]");
    auto progress = append_chunk(slot_, s.data);
    // The numbers of a failing step are not compared. The empty chunk after it shows that the
    // count is still 4.
    if (!s.error.empty()) {
      ASSERT_FALSE(progress);
      EXPECT_EQ(progress.error(), s.error);
      continue;
    }
    ASSERT_TRUE(progress) << progress.error();
    EXPECT_EQ(progress->received, s.received);
    EXPECT_EQ(progress->total, 200u);
    EXPECT_EQ(progress->percent, s.percent);
  }
  // One "A" for each byte counted, so the refused chunk left nothing in the file.
  EXPECT_EQ(read_text(dir_ / "x.deb"), "AAAA");
}

TEST_F(Update, ChunkWithoutDownloadAndAfterTheFileWasDeleted) {
  auto none = append_chunk(slot_, "QQ==");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no download in progress");

  ASSERT_TRUE(begin_download(slot_, "x.deb", 0));
  // "QUJD" is base64 for "ABC", three bytes.
  auto first = append_chunk(slot_, "QUJD");
  ASSERT_TRUE(first);
  // A total of 0 stands for an unknown size, so there is no percentage and -1 is reported.
  EXPECT_EQ(first->percent, -1);
  fs::remove(dir_ / "x.deb");
  auto gone = append_chunk(slot_, "QUJD");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(dir_ / "x.deb")) << "a chunk must not create the file again";
  auto guard = slot_.lock();
  ASSERT_TRUE(guard);
  // The count stays at 3: a chunk that could not be written is not added.
  EXPECT_EQ(guard->download()->received, 3u);
}

TEST_F(Update, ASecondBeginStartsAgainAndKeepsTheFirstFile) {
  ASSERT_TRUE(begin_download(slot_, "one.deb", 0));
  ASSERT_TRUE(append_chunk(slot_, "QUJD"));
  ASSERT_TRUE(begin_download(slot_, "two.deb", 0));
  auto p = append_chunk(slot_, "QQ==");
  ASSERT_TRUE(p);
  // The count starts afresh with the second download. Carried over from the first, it would be 4.
  EXPECT_EQ(p->received, 1u);
  EXPECT_EQ(read_text(dir_ / "one.deb"), "ABC");
  EXPECT_EQ(read_text(dir_ / "two.deb"), "A");
}

TEST_F(Update, InstallRefusesIncompleteOrMismatchedDownloads) {
  auto none = check_and_start_installer(slot_, test_public_hex());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no download in progress");

  ASSERT_TRUE(begin_download(slot_, "x.deb", 0));
  // Nothing has been received yet. Even with an unknown total, an empty download does not count as
  // complete.
  auto empty = check_and_start_installer(slot_, test_public_hex());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "incomplete download");

  ASSERT_TRUE(append_chunk(slot_, base64("0123456789AB")));
  // The slot has counted 12 bytes and the file now has 11. Further down it has 13, and both
  // differences must be noticed.
  write_text(dir_ / "x.deb", "0123456789A");  // shortened outside the shell
  auto shortened = check_and_start_installer(slot_, test_public_hex());
  ASSERT_FALSE(shortened);
  EXPECT_EQ(shortened.error(), "incomplete download");
  write_text(dir_ / "x.deb", "0123456789ABC");  // lengthened
  auto lengthened = check_and_start_installer(slot_, test_public_hex());
  ASSERT_FALSE(lengthened);
  EXPECT_EQ(lengthened.error(), "incomplete download");

  // total 10, 12 bytes received and on disk: the sizes disagree.
  ASSERT_TRUE(begin_download(slot_, "x.deb", 10));
  // More bytes than announced are accepted while downloading. The announced total is compared when
  // the installation is asked for.
  ASSERT_TRUE(append_chunk(slot_, base64("0123456789AB")));
  auto mismatch = check_and_start_installer(slot_, test_public_hex());
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error(), "size mismatch");
}

TEST_F(Update, InstallRefusesWhatFailsTheSignatureCheck) {
  // If this script ever ran, it would leave the file "ran", whose absence is checked at the end.
  const std::string body = "#!/bin/sh\necho should-never-run > \"" + (root_ / "ran").string() + "\"\nexit 0\n";
  const std::string good = sign(body);
  std::string tampered = good;
  // Byte 12 lies in the script text, the "h" of "echo", so the trailer stays whole and the signed
  // content changes.
  tampered[12] ^= 0x01;
  std::string bad_signature = good;
  // The last byte belongs to the trailer, so here the content is intact and the signature is not.
  bad_signature.back() ^= 0x01;
  struct Case {
    std::string name, content, key, error;
  };
  // Every case has a correct size, so the signature check is what refuses it. The short key is cut
  // to 62 hex digits, which make 31 bytes, and the last case is a trailer with no content before
  // it.
  const Case cases[] = {
      {"no trailer", body, test_public_hex(), "installer not verified: it carries no signature"},
      {"a tampered byte", tampered, test_public_hex(), "installer not verified: bad signature"},
      {"a tampered signature", bad_signature, test_public_hex(), "installer not verified: bad signature"},
      {"signed by another key", sign(body, "other-test.key"), test_public_hex(),
       "installer not verified: bad signature"},
      {"no key in the build", good, "", "installer not verified: this build has no update key"},
      {"an unreadable key", good, "not a key", "installer not verified: the update key of this build is unreadable"},
      {"a short hex key", good, test_public_hex().substr(0, 62),
       "installer not verified: the update key of this build is unreadable"},
      {"trailer alone", good.substr(good.size() - kSignatureTrailerSize), test_public_hex(),
       "installer not verified: bad signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases use the same file name. Each new download empties the file that the previous case
    // left.
    download("Setup.AppImage", c.content, c.content.size());
    auto started = check_and_start_installer(slot_, c.key);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), c.error);
  }
  // A script started by mistake would need a moment to write its file, so the test waits before it
  // looks.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(root_ / "ran"));
  // Never started, so never made executable either.
  EXPECT_EQ(fs::status(dir_ / "Setup.AppImage").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(Update, SignatureKeyMayBeHexOrPemWithOrWithoutLineBreaks) {
  const std::string good = sign("payload bytes");
  // The span only points into `good`, which therefore has to outlive each check below.
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(good.data()), good.size());
  std::string pem = test_public_pem();
  std::string pem_one_line;
  for (char c : pem)
    if (c != '\n') pem_one_line += c;
  std::string hex_upper = test_public_hex();
  // toupper() is defined for unsigned char values and EOF, hence the cast before the call.
  for (char& c : hex_upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The same key in five spellings: hex in both cases, PEM with and without line breaks, and PEM
  // with blanks around it.
  for (const std::string& key : {test_public_hex(), hex_upper, pem, pem_one_line, " " + pem + "\n\n"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(verify_signed_bytes(bytes, key));
  }
  // A PEM key of another algorithm is refused as unreadable, not trusted.
  const std::string rsa_like = "-----BEGIN PUBLIC KEY-----\nMFwwDQYJKoZIhvcNAQEBBQADSwAwSAJBAKj34GkxFhD90vcNLYLInFEX6Ppy1tPf\n9Cnzj4p4WGeKLs1Pt8QuKUpRKfFLfRYC9AIKjbJTWit+CqvjWYzvQwECAwEAAQ==\n-----END PUBLIC KEY-----\n";
  auto other = verify_signed_bytes(bytes, rsa_like);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), SignatureError::BadKey);
}

TEST_F(Update, SignedAppImageIsMadeExecutableAndRunQuietly) {
  const fs::path marker = root_ / "marker";
  // The script records where its own standard output leads. It writes to a ".tmp" name and then
  // renames it, so wait_for_file() cannot find a marker that is still half written.
  const std::string body = "#!/bin/sh\nout=$(readlink /proc/$$/fd/1)\necho \"$out\" > \"" + marker.string() + ".tmp\"\nmv \"" +
                           marker.string() + ".tmp\" \"" + marker.string() + "\"\nexit 0\n";
  const std::string signed_file = sign(body);
  download("Setup.AppImage", signed_file, signed_file.size());
  auto started = check_and_start_installer(slot_, test_public_hex());
  ASSERT_TRUE(started) << started.error();
  // What runs is a copy of the checked bytes in a private directory of its
  // own beside the download, under the download's name.
  const fs::path copy = *started;
  EXPECT_EQ(copy.filename(), "Setup.AppImage");
  // Two levels up is the download directory, so the copy sits in a subdirectory made for it.
  EXPECT_EQ(copy.parent_path().parent_path(), dir_);
  EXPECT_EQ(fs::status(copy.parent_path()).permissions(), fs::perms(0700));
  ASSERT_TRUE(wait_for_file(marker));
  // The started installer has its output sent to /dev/null, so it cannot write into that of the
  // program.
  EXPECT_EQ(read_text(marker), "/dev/null\n");
  EXPECT_EQ(fs::status(copy).permissions(), fs::perms(0755));
  EXPECT_EQ(read_text(copy), signed_file);
  EXPECT_EQ(read_text(dir_ / "Setup.AppImage"), signed_file);
  // The slot keeps the download: a second install starts it again.
  fs::remove(marker);
  // The marker was removed first, so finding it again proves a second run. The path must differ
  // too, as each start makes a copy of its own.
  auto again = check_and_start_installer(slot_, test_public_hex());
  ASSERT_TRUE(again) << again.error();
  EXPECT_NE(*again, *started);
  EXPECT_TRUE(wait_for_file(marker));
}

TEST_F(Update, SignedDebIsHandedToXdgOpen) {
  fs::create_directories(root_ / "bin");
  const fs::path record = root_ / "xdg-open.args";
  write_text(root_ / "bin" / "xdg-open",
             "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + record.string() + ".tmp\"\nmv \"" + record.string() +
                 ".tmp\" \"" + record.string() + "\"\n",
             fs::perms(0755));
  // The test's own bin comes first, so this xdg-open is found before an installed one. The system
  // folders stay in PATH because the script needs mv.
  setenv("PATH", ((root_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
  const std::string signed_file = sign("!<arch>\ndebian-binary   fake package\n");
  // The total is left unknown here and the chunks are 5 bytes long. The name loses its blanks and
  // brackets and becomes "myapp1.deb".
  download("my app (1).deb", signed_file, 0, 5);
  auto started = check_and_start_installer(slot_, test_public_hex());
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(fs::path(*started).filename(), "myapp1.deb");
  EXPECT_EQ(fs::path(*started).parent_path().parent_path(), dir_);
  ASSERT_TRUE(wait_for_file(record));
  // The leading "1" is the argument count: the path arrived as one argument and nothing else was
  // passed.
  EXPECT_EQ(read_text(record), "1\n" + *started + "\n");
  EXPECT_EQ(read_text(*started), signed_file);
}

TEST_F(Update, SignedExeWithoutExecutePermissionFailsToStart) {
  const std::string signed_file = sign("MZ fake windows installer");
  // The upper-case extension has to be recognised as well.
  download("APP.EXE", signed_file, signed_file.size());
  auto started = check_and_start_installer(slot_, test_public_hex());
  ASSERT_FALSE(started);
  // An .exe gets no execute permission, unlike an AppImage, so starting it ends in EACCES, error
  // 13 on Linux.
  EXPECT_EQ(started.error(), "Failed to start installer: Permission denied (os error 13)");
  // The copy that could not be started is not left behind.
  for (const auto& entry : fs::directory_iterator(dir_)) EXPECT_EQ(entry.path().filename(), "APP.EXE");
}

TEST_F(Update, ASlotBrokenWhileHeldRefusesEveryStep) {
  ASSERT_TRUE(begin_download(slot_, "x.deb", 0));
  try {
    auto guard = slot_.lock();
    ASSERT_TRUE(guard);
    // The exception destroys the guard during unwinding, and that marks the slot as poisoned. A
    // guard released in the normal way leaves the slot usable.
    throw std::runtime_error("holder fails");
  } catch (const std::runtime_error&) {
  }
  auto begin = begin_download(slot_, "y.deb", 0);
  ASSERT_FALSE(begin);
  // The mark is permanent as far as these calls go: begin, chunk and install each report it, and a
  // new begin does not clear it.
  EXPECT_EQ(begin.error(), "state poisoned");
  auto chunk = append_chunk(slot_, "QQ==");
  ASSERT_FALSE(chunk);
  EXPECT_EQ(chunk.error(), "state poisoned");
  auto install = check_and_start_installer(slot_, test_public_hex());
  ASSERT_FALSE(install);
  EXPECT_EQ(install.error(), "state poisoned");
}

TEST_F(Update, ReplyPathsReplaceInvalidUtf8) {
  // A byte that can't be part of UTF-8 becomes U+FFFD, while the valid two-byte letter in the next
  // check passes unchanged.
  EXPECT_EQ(path_reply_text("/tmp/a\xFF" "b/x.deb"), "/tmp/a\xEF\xBF\xBD" "b/x.deb");
  EXPECT_EQ(path_reply_text("/tmp/\xD8\xB3/x.deb"), "/tmp/\xD8\xB3/x.deb");
  EXPECT_EQ(path_reply_text("/tmp/\xC0\xAF"), "/tmp/\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong '/'
  EXPECT_EQ(path_reply_text("/tmp/\xED\xA0\x80"), "/tmp/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
}

TEST_F(Update, SigningToolAppendsAVerifiableTrailerOnce) {
  const fs::path tool = fs::path(VORLU_TEST_BINARY_DIR) / "vorlu-sign-installer";
  const fs::path file = root_ / "pkg.deb";
  write_text(file, "some installer bytes");
  // The tool's error output is discarded because its second run is meant to fail.
  const std::string command =
      tool.string() + " " + (keys_dir() / "update-test.key").string() + " " + file.string() + " 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // "some installer bytes" is 20 bytes long, and the rest is one trailer.
  EXPECT_EQ(fs::file_size(file), 20 + kSignatureTrailerSize);
  EXPECT_TRUE(verify_signed_file(file, test_public_hex()));
  int again = std::system(command.c_str());
  // std::system() returns a wait status, so the exit code has to be unpacked. The second run must
  // exit with 1 and leave the size alone, which rules out a second trailer.
  EXPECT_TRUE(WIFEXITED(again) && WEXITSTATUS(again) == 1);
  EXPECT_EQ(fs::file_size(file), 20 + kSignatureTrailerSize);
}

}  // namespace
}  // namespace vorlu::shell
