// Addresses crafted to look like the own host must never win a geolocation
// or camera/microphone grant, and nothing but those two kinds is ever
// allowed, whatever the address.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "src/main/permission_policy.hpp"

namespace vorlu::shell {
namespace {

// Runs decide_permission over tables of addresses and expects Deny unless the address names the
// policy host itself and the kind is Geolocation or UserMedia. The policy host shared by the first
// two tests is held here as an optional, because having no host is a legal input with its own
// expected answer. The last test checks permission_host_of, which turns a start address into such
// an optional host.
const std::optional<std::string> kOwn = std::string("kb.vorlu.test");

TEST(PermissionAttacks, LookalikeAddressesAreDenied) {
  struct Case {
    const char* uri;
  };
  const Case cases[] = {
      {"https://kb.vorlu.test.other.test/"},
      {"https://other.test/kb.vorlu.test"},
      {"https://other.test/?host=kb.vorlu.test"},
      {"https://other.test/#kb.vorlu.test"},
      {"https://kb.vorlu.test@other.test/"},
      {"https://kb.vorlu.test:x@other.test/"},
      {"https://xkb.vorlu.test/"},
      {"https://deep.kb.vorlu.test/"},
      {"https://vorlu.test/"},
      {"https://kb.vorlu.test./"},
      {"https://kb-vorlu.test/"},
      {"https://kb%2evorlu%2etest.other.test/"},
      {"https://127.0.0.1/"},
      {"https://[::1]/"},
      {"file:///kb.vorlu.test"},
      {"about:blank"},
      {"data:text/html,kb.vorlu.test"},
      {"blob:https://other.test/1"},
      {"javascript:'kb.vorlu.test'"},
      {""},
      {"kb.vorlu.test"},
      {"//kb.vorlu.test/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(decide_permission(kOwn, c.uri, PermissionKind::Geolocation), PermissionVerdict::Deny);
    EXPECT_EQ(decide_permission(kOwn, c.uri, PermissionKind::UserMedia), PermissionVerdict::Deny);
  }
}

TEST(PermissionAttacks, OtherKindsNoAddressAndNoPolicyHostAreDenied) {
  // Case in the host, the path, the query and the fragment must not change the answer.
  const char* own_pages[] = {"https://kb.vorlu.test/", "https://KB.vorlu.test/app", "https://kb.vorlu.test/?a#b"};
  for (const char* uri : own_pages) {
    SCOPED_TRACE(uri);
    // The own host itself: granted for the two kinds, never for another.
    EXPECT_EQ(decide_permission(kOwn, uri, PermissionKind::Geolocation), PermissionVerdict::Allow);
    EXPECT_EQ(decide_permission(kOwn, uri, PermissionKind::UserMedia), PermissionVerdict::Allow);
    EXPECT_EQ(decide_permission(kOwn, uri, PermissionKind::Other), PermissionVerdict::Deny);
    // A start address without a host grants nothing to anyone.
    EXPECT_EQ(decide_permission(std::nullopt, uri, PermissionKind::Geolocation), PermissionVerdict::Deny);
    // An optional holding an empty string is not nullopt, so this is a separate case from the line
    // above.
    EXPECT_EQ(decide_permission(std::string(), uri, PermissionKind::UserMedia), PermissionVerdict::Deny);
  }
  // A null address must give Deny, so the pointer has to be tested before a string is built from
  // it.
  EXPECT_EQ(decide_permission(kOwn, nullptr, PermissionKind::Geolocation), PermissionVerdict::Deny);
  EXPECT_EQ(decide_permission(kOwn, nullptr, PermissionKind::UserMedia), PermissionVerdict::Deny);
}

TEST(PermissionAttacks, PolicyHostComesOnlyFromAHostfulStartAddress) {
  struct Case {
    const char* start;
    std::optional<std::string> host;
  } cases[] = {
      {"https://kb.vorlu.test/app/kb", "kb.vorlu.test"},
      {"https://KB.Vorlu.Test:443/", "kb.vorlu.test"},
      {"fwapp://localhost/index.html", "localhost"},
      {"about:blank", std::nullopt},
      {"not an address", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(permission_host_of(c.start), c.host);
  }
}

}  // namespace
}  // namespace vorlu::shell
