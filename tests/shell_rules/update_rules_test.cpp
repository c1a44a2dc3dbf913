// The lenient base64 decoder, installer names and kinds, progress figures,
// and the system error text.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "src/commands/system_error.hpp"
#include "src/update/base64.hpp"
#include "src/update/installer_name.hpp"
#include "src/update/progress.hpp"

namespace vorlu::shell {
namespace {

// Covers the pieces an update passes through: decoding base64 data, reducing a given file name to
// an acceptable installer name, telling the installer kind from its ending, working out and
// writing progress figures, and wording system errors. The rules are called directly, so nothing
// is downloaded, stored or started. Those that can refuse return either a value or an error, and
// the tests assert which one it is before reading it.
TEST(UpdateRules, LenientBase64) {
  struct Case {
    std::string data;
    bool ok;
    std::vector<std::uint8_t> bytes;
  };
  // White space is skipped and the first "=" ends the data, so "QQ==!!" is accepted while "QQ#="
  // meets the bad character first and is refused. Padding is optional. Leftover bits that do not
  // fill a byte are dropped: "Q" carries 6 bits and yields nothing, "QQ" carries 12 and yields
  // 0x41. The dash and underscore of the URL alphabet are refused.
  const Case cases[] = {
      {"QQ==", true, {0x41}},
      {"QQ", true, {0x41}},
      {"Q", true, {}},
      {"QQ==!!", true, {0x41}},
      {"Q Q", true, {0x41}},
      {"QQ#=", false, {}},
      {"", true, {}},
      {"=", true, {}},
      {"QUJD", true, {'A', 'B', 'C'}},
      {"QUI", true, {'A', 'B'}},
      {"Q\tU\r\nJ D", true, {'A', 'B', 'C'}},
      {"QUJD=QUJD", true, {'A', 'B', 'C'}},
      {"+/+/", true, {0xFB, 0xFF, 0xBF}},
      {"QU-D", false, {}},
      {"QU_D", false, {}},
      {"QUJD\xC3\xA9", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("data: [" + c.data + "]");
    auto decoded = decode_lenient_base64(c.data);
    ASSERT_EQ(decoded.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*decoded, c.bytes);
    }
  }
}

TEST(UpdateRules, LenientBase64RoundTripsEveryByte) {
  // 256 is 85 groups of three and one byte over, so the text also ends in a short group with "==".
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  // The encoder is written out here so that the decoder is checked against an independent one.
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < all.size(); i += 3) {
    std::uint32_t group = all[i] << 16;
    // The last group has one byte only; without these checks the loop would read past the end.
    if (i + 1 < all.size()) group |= all[i + 1] << 8;
    if (i + 2 < all.size()) group |= all[i + 2];
    text += alphabet[(group >> 18) & 63];
    text += alphabet[(group >> 12) & 63];
    // Each missing byte turns one character into "=", which keeps every group at four characters.
    text += i + 1 < all.size() ? alphabet[(group >> 6) & 63] : '=';
    text += i + 2 < all.size() ? alphabet[group & 63] : '=';
  }
  auto decoded = decode_lenient_base64(text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, all);
}

TEST(UpdateRules, InstallerNameReduction) {
  struct Case {
    std::string filename;
    std::string result;  // the name, or the error text
    bool ok;
  };
  // Steps seen in the rows: keep what follows the last slash or backslash, drop characters such as
  // blanks, brackets and non-ASCII letters, then trim the outer dots. The limit of 128 bytes
  // applies after trimming: 124 letters with ".deb" fit, 125 do not, and dots around the 124 do no
  // harm. A name with nothing left is a bad name; one with a wrong ending is an unsupported kind.
  const Case cases[] = {
      {"../../x/Setup.AppImage", "Setup.AppImage", true},
      {"C:\\Users\\me\\app.exe", "app.exe", true},
      {"my app (1).deb", "myapp1.deb", true},
      {"..x.deb..", "x.deb", true},
      {"APP.EXE", "APP.EXE", true},
      {"setup.MSI", "setup.MSI", true},
      {"dir/", kBadInstallerNameText, false},
      {"....", kBadInstallerNameText, false},
      {"", kBadInstallerNameText, false},
      {"()[]{} ", kBadInstallerNameText, false},
      {"ورلو", kBadInstallerNameText, false},
      {"x.zip", kUnsupportedInstallerKindText, false},
      {"exe", kUnsupportedInstallerKindText, false},
      {"x.deb.zip", kUnsupportedInstallerKindText, false},
      // Only ".deb" is kept, then its dot goes: "deb" has no accepted ending.
      {"نصب.deb", kUnsupportedInstallerKindText, false},
      {std::string(124, 'a') + ".deb", std::string(124, 'a') + ".deb", true},
      {std::string(125, 'a') + ".deb", kBadInstallerNameText, false},
      {"..." + std::string(124, 'a') + ".deb...", std::string(124, 'a') + ".deb", true},
      {"a/b\\c/ok.AppImage", "ok.AppImage", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("filename: [" + c.filename + "]");
    auto name = reduce_installer_name(c.filename);
    ASSERT_EQ(name.has_value(), c.ok);
    // The expected text is the name on success and the error otherwise, so one column serves both.
    EXPECT_EQ(c.ok ? *name : name.error(), c.result);
  }
}

TEST(UpdateRules, InstallerKindByEndingIgnoringCase) {
  struct Case {
    std::string name;
    InstallerKind kind;
  };
  // Only the last ending counts, and it needs its dot: "a.exe.txt" and a bare "exe" are both
  // Other. Unlike the name reduction, this gives a kind for an unsupported name and no error.
  const Case cases[] = {{"a.exe", InstallerKind::Exe},        {"a.EXE", InstallerKind::Exe},
                        {"a.msi", InstallerKind::Msi},        {"a.AppImage", InstallerKind::AppImage},
                        {"a.APPIMAGE", InstallerKind::AppImage}, {"a.deb", InstallerKind::Deb},
                        {"a.Deb", InstallerKind::Deb},        {"a.zip", InstallerKind::Other},
                        {"exe", InstallerKind::Other},        {"a.exe.txt", InstallerKind::Other}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(installer_kind(c.name), c.kind);
  }
}

TEST(UpdateRules, ProgressPercent) {
  struct Case {
    std::uint64_t received, total;
    std::int32_t percent;
  };
  // A total of 0 means the percentage is unknown, shown as -1. Halves round up: 1 of 200 is 0.5
  // and gives 1, 397 of 400 is 99.25 and gives 99. More received than the total stays at 100. The
  // UINT64_MAX rows catch a plain 64-bit multiplication by 100, which would wrap.
  const Case cases[] = {
      {0, 0, -1},     {5, 0, -1},        {1, 200, 1},   {1, 201, 0},        {300, 200, 100},
      {0, 10, 0},     {10, 10, 100},     {199, 200, 100}, {398, 400, 100},  {397, 400, 99},
      {1, 3, 33},     {2, 3, 67},        {UINT64_MAX, UINT64_MAX, 100}, {UINT64_MAX, 1, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.received << "/" << c.total);
    EXPECT_EQ(progress_percent(c.received, c.total), c.percent);
  }
}

TEST(UpdateRules, ProgressPayloadIsCompactInKeyOrder) {
  // The texts are compared whole, so an added blank or a changed key order fails. The figures are
  // written as given; the percentage is not worked out again here.
  EXPECT_EQ(progress_json_text({12, 0, -1}), R"({"received":12,"total":0,"percent":-1})");
  EXPECT_EQ(progress_json_text({UINT64_MAX, 200, 100}),
            R"({"received":18446744073709551615,"total":200,"percent":100})");
}

TEST(UpdateRules, SystemErrorText) {
  // The words are the C library's untranslated message; the number in brackets is the Linux errno
  // value.
  EXPECT_EQ(system_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(system_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(system_error_text(ENOEXEC), "Exec format error (os error 8)");
}

}  // namespace
}  // namespace vorlu::shell
