// A remote page may not read the user's files. The image group's from_path
// decodes any file the program can open and hands the pixels to the page;
// its errors also tell a page whether a file exists. Pages of the platform
// are trusted by origin, which says nothing about the desktop's disk.
#include <fstream>

#include "tests/review_children/children_fixture.hpp"

namespace review {
namespace {

// A 1x1 PNG, one opaque red pixel.
constexpr unsigned char kRedPixelPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00,
    0x0c, 0x49, 0x44, 0x41, 0x54, 0x08, 0xd7, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18,
    0xdd, 0x8d, 0xb0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

TEST_F(ChildrenOfTheShell, RemotePageCannotReadALocalImageFile) {
  const fs::path picture = fs::path(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") / "private-photo.png";
  {
    std::ofstream out(picture, std::ios::binary);
    out.write(reinterpret_cast<const char*>(kRedPixelPng), sizeof kRedPixelPng);
  }
  start_shell();
  auto r = probe_.call("main", "plugin:image|from_path", {{"path", picture.string()}}, 40s);
  ASSERT_TRUE(r) << "the page never answered\n" << shell_.stderr_text();
  if ((*r)["ok"] == true) {
    auto pixels = probe_.call("main", "plugin:image|rgba", {{"rid", (*r)["value"]}});
    ADD_FAILURE() << "the page read the file's pixels: " << (pixels ? pixels->dump() : "(no answer)");
  }
  EXPECT_EQ((*r)["error"], "Command plugin:image|from_path not allowed by ACL") << r->dump();
  fs::remove(picture);
}

}  // namespace
}  // namespace review
