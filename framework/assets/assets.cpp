// Packaged pages: Brotli-compressed constant data, looked up by exact key and
// decompressed afresh on every read, and served under the app-asset scheme
// with a content type chosen by the file's extension.
#include "framework/assets/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

namespace fw {

namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

std::optional<std::string> decompress(std::span<const std::uint8_t> data) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::string out;
  std::array<std::uint8_t, 16 * 1024> buffer;
  const std::uint8_t* next_in = data.data();
  std::size_t avail_in = data.size();
  for (;;) {
    std::uint8_t* next_out = buffer.data();
    std::size_t avail_out = buffer.size();
    BrotliDecoderResult r = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in,
                                                          &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - avail_out);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the data is not what was stored.
        if (avail_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

}  // namespace

std::optional<std::string> PackagedAssets::read(std::string_view key) const {
  for (const AssetEntry& entry : entries) {
    if (entry.key == key) return decompress(entry.brotli);
  }
  return std::nullopt;
}

namespace assets {

namespace {

struct MimeByExtension {
  std::string_view extension;
  std::string_view mime;
};

constexpr MimeByExtension kMimeTypes[] = {
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"ico", "image/vnd.microsoft.icon"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"wasm", "application/wasm"},
    {"txt", "text/plain"},
    {"xml", "application/xml"},
    {"pdf", "application/pdf"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
};

constexpr std::string_view kDefaultMime = "application/octet-stream";
constexpr std::string_view kIndexKey = "/index.html";

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string mime_type_for(std::string_view path) {
  auto slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return std::string(kDefaultMime);
  std::string ext = lower(name.substr(dot + 1));
  for (const auto& m : kMimeTypes)
    if (m.extension == ext) return std::string(m.mime);
  return std::string(kDefaultMime);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of an address arrives percent-encoded; keys are plain text.
// A "%" that starts no valid escape stays as it is.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace

std::string page_uri(std::string_view page) {
  while (!page.empty() && page.front() == '/') page.remove_prefix(1);
  std::string uri;
  uri.reserve(kScheme.size() + 3 + kHost.size() + 1 + page.size());
  uri.append(kScheme).append("://").append(kHost).append("/").append(page);
  return uri;
}

std::optional<Served> serve(const PackagedAssets& assets, std::string_view encoded_path) {
  std::string path = percent_decode(encoded_path);
  std::string key;
  if (path.empty() || path == "/") {
    key = kIndexKey;
  } else if (path.front() != '/') {
    key = "/" + path;
  } else {
    key = path;
  }
  auto body = assets.read(key);
  if (!body) return std::nullopt;
  return Served{std::move(*body), mime_type_for(key)};
}

}  // namespace assets
}  // namespace fw
