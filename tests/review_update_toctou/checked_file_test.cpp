// The file the system opener gets must be the file whose signature was
// checked. A .deb is handed to xdg-open, whose package tool reads it only
// later; in the 0.9 s before the program ends, the page can begin a new
// download under the same name (which empties the file) and append bytes of
// its own, so the tool would read unsigned content.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "src/update/installer_signature.hpp"
#include "src/update/update_download.hpp"

namespace vorlu::shell {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_text(const fs::path& p, std::string_view text, fs::perms mode) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  fs::permissions(p, mode);
}

bool wait_for_file(const fs::path& p) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(p) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return fs::exists(p);
}

fs::path keys_dir() { return fs::path(VORLU_TEST_SOURCE_DIR) / "tests/support/keys"; }

// Base64 of bytes, as the page sends its chunks.
std::string base64(std::string_view bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t g = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) g |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) g |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += a[(g >> 18) & 63];
    out += a[(g >> 12) & 63];
    out += i + 1 < bytes.size() ? a[(g >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? a[g & 63] : '=';
  }
  return out;
}

TEST(CheckedFile, ThePageCannotRewriteACheckedPackageBeforeTheOpenerReadsIt) {
  char tmpl[] = "/tmp/review-update.XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path root = tmpl;
  const std::string old_tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("TMPDIR", (root / "tmp").c_str(), 1);

  // The opener's package tool reads the file a moment after it was started.
  fs::create_directories(root / "bin");
  const fs::path go = root / "go", seen = root / "seen";
  write_text(root / "bin" / "xdg-open",
             "#!/bin/sh\ni=0\nwhile [ ! -e '" + go.string() + "' ] && [ $i -lt 250 ]; do sleep 0.02; i=$((i+1)); done\n"
             "cat \"$1\" > '" + seen.string() + ".tmp'\nmv '" + seen.string() + ".tmp' '" + seen.string() + "'\n",
             fs::perms(0755));
  setenv("PATH", ((root / "bin").string() + ":/usr/bin:/bin").c_str(), 1);

  const std::string body = "!<arch>\ndebian-binary   the signed package\n";
  auto trailer = make_signature_trailer({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()},
                                        read_text(keys_dir() / "update-test.key"));
  ASSERT_TRUE(trailer) << trailer.error();
  const std::string signed_file = body + *trailer;

  UpdateSlot slot;
  ASSERT_TRUE(begin_download(slot, "update.deb", signed_file.size()));
  ASSERT_TRUE(append_chunk(slot, base64(signed_file)));
  auto started = check_and_start_installer(slot, read_text(keys_dir() / "update-test.pub.hex"));
  ASSERT_TRUE(started) << started.error();

  // What the page may do next, before the program ends.
  if (begin_download(slot, "update.deb", 0)) (void)append_chunk(slot, base64("!<arch>\nunsigned content\n"));
  write_text(go, "", fs::perms(0644));

  ASSERT_TRUE(wait_for_file(seen));
  EXPECT_EQ(read_text(seen), signed_file) << "the opener read bytes that were never checked";

  setenv("TMPDIR", old_tmpdir.c_str(), 1);
  setenv("PATH", old_path.c_str(), 1);
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace vorlu::shell
