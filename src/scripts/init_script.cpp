// The prelude of the initialization script and its string quoting. The
// quoted values end up inside JavaScript source, so every character that
// could end the literal, change its meaning or hide in an editor is escaped.
#include "src/scripts/init_script.hpp"

#include <cstdint>
#include <cstdio>

#include <unicode/uchar.h>

#include "shared-signin/src/text.hpp"
#include "src/scripts/page_script_resource.hpp"

namespace vorlu::shell {
namespace {

// Decodes one code point; malformed bytes come out as U+FFFD, one byte each.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const signin::Utf8Scalar d = signin::decode_utf8(s.substr(i));
  if (d.length == 0) {
    ++i;
    return 0xFFFD;
  }
  i += d.length;
  return d.value;
}

bool needs_unicode_escape(char32_t cp) {
  const auto c = static_cast<UChar32>(cp);
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
      return true;
    case U_SPACE_SEPARATOR:
      return cp != U' ';
    default:
      return false;
  }
}

void append_utf8(std::string& out, std::string_view s, std::size_t from, std::size_t to) {
  out.append(s.substr(from, to - from));
}

}  // namespace

std::string_view page_script_text() { return {detail::kPageScript, detail::kPageScriptSize}; }

std::string quote_prelude_value(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < value.size();) {
    const std::size_t start = i;
    const char32_t cp = next_code_point(value, i);
    switch (cp) {
      case U'"': out += "\\\""; continue;
      case U'\\': out += "\\\\"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\0':
        // "\0" before a digit would read as a legacy octal escape.
        if (i < value.size() && value[i] >= '0' && value[i] <= '9') {
          out += "\\u{0}";
        } else {
          out += "\\0";
        }
        continue;
      default:
        break;
    }
    if (cp == 0xFFFD && i - start == 1 && static_cast<std::uint8_t>(value[start]) >= 0x80) {
      out += "\\u{fffd}";
    } else if (needs_unicode_escape(cp)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
      out += buf;
    } else {
      append_utf8(out, value, start, i);
    }
  }
  out += '"';
  return out;
}

std::string main_window_init_script(std::string_view panel_url, std::string_view boot_language) {
  const std::string_view script = page_script_text();
  std::string out;
  out.reserve(script.size() + panel_url.size() + boot_language.size() + 64);
  out += "window.__VL_PANEL_URL=";
  out += quote_prelude_value(panel_url);
  out += ";\n";
  out += "window.__VL_BOOT_LANG=";
  out += quote_prelude_value(boot_language);
  out += ";\n";
  out += script;
  return out;
}

std::string panel_window_init_script(std::string_view panel_url) {
  const std::string_view script = page_script_text();
  std::string out;
  out.reserve(script.size() + panel_url.size() + 32);
  out += "window.__VL_PANEL_URL=";
  out += quote_prelude_value(panel_url);
  out += ";\n";
  out += script;
  return out;
}

}  // namespace vorlu::shell
