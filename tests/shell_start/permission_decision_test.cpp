// The permission decision of the main web view.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "src/main/permission_policy.hpp"

using vorlu::shell::decide_permission;
using vorlu::shell::permission_host_of;
using vorlu::shell::PermissionKind;
using vorlu::shell::PermissionVerdict;

// Checks which host the policy takes from the start address, and how a request is then judged
// against that host. The first test feeds addresses to permission_host_of; the second hands a
// ready-made host to decide_permission, so neither test depends on the other function. No window
// or web view is opened.
TEST(PermissionHost, IsTheSerialisedHostOfTheStartAddress) {
  EXPECT_EQ(permission_host_of("https://kb.vorlu.test/app/kb?standalone=1"), "kb.vorlu.test");
  EXPECT_EQ(permission_host_of("https://KB.Vorlu.Test:8443/app/kb"), "kb.vorlu.test");
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, \xBC
  // would swallow the c of "cher".
  EXPECT_EQ(permission_host_of("https://b\xC3\xBC" "cher.vorlu.test/"), "xn--bcher-kva.vorlu.test");
  EXPECT_EQ(permission_host_of("not an address"), std::nullopt);
  // This address parses but has no host part; what follows the @ must not be taken for one.
  EXPECT_EQ(permission_host_of("mailto:someone@kb.vorlu.test"), std::nullopt);
}

TEST(PermissionDecision, Table) {
  const std::optional<std::string> host = "kb.vorlu.test";
  constexpr auto Allow = PermissionVerdict::Allow;
  constexpr auto Deny = PermissionVerdict::Deny;
  struct Case {
    const char* name;
    std::optional<std::string> policy_host;
    const char* uri;
    PermissionKind kind;
    PermissionVerdict verdict;
  };
  // Allow needs both an equal host and the kind Geolocation or UserMedia. Scheme, port and letter
  // case do not count, so http and port 8443 pass, while deep.kb.vorlu.test and vorlu.test are
  // denied.
  const Case cases[] = {
      {"same host geolocation", host, "https://kb.vorlu.test/app/kb", PermissionKind::Geolocation, Allow},
      {"same host user media", host, "https://kb.vorlu.test/app/kb", PermissionKind::UserMedia, Allow},
      {"same host notification", host, "https://kb.vorlu.test/app/kb", PermissionKind::Other, Deny},
      {"same host over http", host, "http://kb.vorlu.test/x", PermissionKind::Geolocation, Allow},
      {"same host other port", host, "https://kb.vorlu.test:8443/x", PermissionKind::UserMedia, Allow},
      {"same host in capitals", host, "https://KB.VORLU.TEST/", PermissionKind::Geolocation, Allow},
      {"other host geolocation", host, "https://other.test/", PermissionKind::Geolocation, Deny},
      {"other host user media", host, "https://other.test/", PermissionKind::UserMedia, Deny},
      {"subdomain of the host", host, "https://deep.kb.vorlu.test/", PermissionKind::Geolocation, Deny},
      {"parent domain", host, "https://vorlu.test/", PermissionKind::Geolocation, Deny},
      {"no address yet", host, nullptr, PermissionKind::Geolocation, Deny},
      {"empty address", host, "", PermissionKind::Geolocation, Deny},
      {"address without host", host, "about:blank", PermissionKind::UserMedia, Deny},
      {"no policy host", std::nullopt, "https://kb.vorlu.test/", PermissionKind::Geolocation, Deny},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decide_permission(c.policy_host, c.uri, c.kind), c.verdict);
  }
}
