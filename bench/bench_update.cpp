// Self-update download speed through the real page command channel: the
// shell program under test gets 64 MiB in 256 KiB base64 chunks from its
// page (begin, then one chunk command after another, each emitting its
// progress event), beside the raw speed of decoding the same base64 text and
// appending it to a file in a loop. Run inside tests/support/run-isolated.sh
// --display (it serves the page on the platform's test host, port 443).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "src/update/base64.hpp"
#include "src/update/download_files.hpp"
#include "tests/commands_e2e/page_driver.hpp"
#include "tests/commands_e2e/shell_process.hpp"
#include "tests/support/base64.hpp"
#include "tests/support/shell_process.hpp"
#include "config/build_settings.hpp"

namespace {

constexpr std::size_t kChunkBytes = 256 * 1024;
constexpr std::size_t kChunks = 256;  // 64 MiB

std::string chunk_base64() {
  std::string bytes(kChunkBytes, '\0');
  for (std::size_t i = 0; i < kChunkBytes; ++i) bytes[i] = static_cast<char>((i * 31 + 7) & 255);
  return vorlu::test::base64(bytes);
}

// The same chunk built in the page, then begin and every chunk, timed there.
constexpr const char* kPageRun = R"((async function () {
  var n = 262144, bytes = new Uint8Array(n);
  for (var i = 0; i < n; i++) bytes[i] = (i * 31 + 7) & 255;
  var s = '';
  for (var i = 0; i < n; i += 8192) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  var data = btoa(s);
  var inv = window.__FW__.core.invoke;
  var t0 = performance.now();
  await inv('vorlu_update_begin', { filename: 'bench.deb', total: n * 256 });
  var got = 0;
  for (var k = 0; k < 256; k++) got = await inv('vorlu_update_chunk', { data: data });
  var ms = performance.now() - t0;
  return [ms, got];
})())";

}  // namespace

int main() {
  using namespace vorlu;
  if (!std::getenv("VORLU_ISOLATED_INSIDE")) {
    std::fprintf(stderr, "run me inside tests/support/run-isolated.sh --display\n");
    return 2;
  }
  test::HttpsServer server;
  e2e::PageDriver driver(server);
  driver.serve_page("/app/kb/bench");
  if (!server.start()) {
    std::fprintf(stderr, "server: %s\n", server.error().c_str());
    return 1;
  }
  test::ShellChild shell;
  std::string origin = "https://" + std::string(config::build::platform_host);
  if (!shell.start({origin + "/app/kb/bench?w=main"}, {{"VORLU_SHARED_SIGNIN", "0"}}) ||
      !driver.wait_until_ready("main", std::chrono::seconds(60))) {
    std::fprintf(stderr, "the shell's page did not load\n");
    return 1;
  }
  auto page = driver.eval("main", kPageRun, std::chrono::seconds(600));
  if (!page || !page->ok || !page->value.is_array()) {
    std::fprintf(stderr, "page run failed: %s\n", page ? page->error.c_str() : "no answer");
    return 1;
  }
  double page_ms = page->value[0].get<double>();
  std::uint64_t received = page->value[1].get<std::uint64_t>();
  if (received != kChunkBytes * kChunks) {
    std::fprintf(stderr, "the shell received %llu bytes\n", static_cast<unsigned long long>(received));
    return 1;
  }
  shell.terminate();
  driver.shut_down();
  server.stop();

  // Reference: decode and append the same text, same number of times.
  std::string text = chunk_base64();
  std::filesystem::path file = std::filesystem::temp_directory_path() / "bench-update-raw.bin";
  { std::FILE* f = std::fopen(file.c_str(), "wb"); if (f) std::fclose(f); }
  auto t0 = std::chrono::steady_clock::now();
  for (std::size_t k = 0; k < kChunks; ++k) {
    auto bytes = shell::decode_lenient_base64(text);
    if (!bytes || !shell::append_to_file(file, *bytes)) {
      std::fprintf(stderr, "raw append failed\n");
      return 1;
    }
  }
  double raw_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::filesystem::remove(file);

  double mib = static_cast<double>(kChunkBytes * kChunks) / (1024.0 * 1024.0);
  std::printf("page channel MiB/s %.1f\n", mib / (page_ms / 1000.0));
  std::printf("raw decode+append MiB/s %.1f\n", mib / (raw_ms / 1000.0));
  std::printf("ratio %.2f\n", page_ms / raw_ms);
  return 0;
}
