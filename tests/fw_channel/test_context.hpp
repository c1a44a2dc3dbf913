// The application context of the channel tests: the page API switched on and
// a small access table of our own.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "framework/app/context.hpp"
#include "framework/url/url_pattern.hpp"

namespace fwtest {

inline constexpr const char* kGrantedBase = "https://kb.vorlu.test/";
inline constexpr const char* kOtherBase = "https://other.test/";

inline std::vector<fw::url::LabelPattern> labels(std::initializer_list<const char*> patterns) {
  std::vector<fw::url::LabelPattern> out;
  for (auto* p : patterns) out.push_back(*fw::url::LabelPattern::compile(p));
  return out;
}

// https on exactly `host`, default port, any path.
inline fw::acl::CommandGrant remote_grant(const std::string& host, std::initializer_list<const char*> windows) {
  fw::url::UrlPatternInit init;
  init.protocol = "https";
  init.hostname = host;
  init.port = "";
  init.pathname = "*";
  init.search = "*";
  init.hash = "*";
  auto compiled = fw::url::UrlPattern::compile(init);
  fw::acl::CommandGrant g;
  g.context.kind = fw::acl::GrantContext::Kind::Remote;
  g.context.pattern_text = "https://" + host;
  g.context.pattern = std::make_shared<const fw::url::UrlPattern>(std::move(*compiled));
  g.windows = labels(windows);
  return g;
}

inline fw::acl::CommandGrant local_grant(std::initializer_list<const char*> windows) {
  fw::acl::CommandGrant g;
  g.context.kind = fw::acl::GrantContext::Kind::Local;
  g.windows = labels(windows);
  return g;
}

// Every key of `keys` is granted to https://kb.vorlu.test pages and to local
// pages, in windows labelled "main" or "ok-*".
inline fw::AppContext channel_context(std::initializer_list<const char*> keys) {
  fw::AppContext ctx;
  ctx.config.product_name = "channel-test";
  ctx.global_api_scripts = std::vector<std::string_view>{fw::page_api_script()};
  for (auto* key : keys) {
    ctx.authority.allow[key] = {local_grant({"main", "ok-*"}), remote_grant("kb.vorlu.test", {"main", "ok-*"})};
  }
  ctx.authority.app_manifest_present = true;
  return ctx;
}

inline const char* kEventKeys[] = {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit",
                                   "plugin:event|emit_to"};

}  // namespace fwtest
