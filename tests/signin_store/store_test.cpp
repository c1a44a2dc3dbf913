// The shared item in a real Secret Service (gnome-keyring in a private
// session bus): what the library writes is read back by `secret-tool`, a
// second and independent client, and items that `secret-tool` wrote with the
// shared attributes are found, replaced and deleted by the library.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shared-signin/build_settings.hpp"
#include "shared-signin/src/record.hpp"
#include "shared-signin/src/secret_store.hpp"

namespace vorlu::signin {
namespace {

// Checks the library's keyring functions by comparing what they do with what a second route sees:
// the secret-tool command, or libsecret called directly. Both sides address one item through ids()
// and shared_attrs(), so a disagreement about attributes shows up as a lookup that finds nothing
// or as a second item. The fixture deletes the shared item before a test body runs, which the
// checks for "no record" and "exactly one item" depend on.
const KeyringIds& ids() {
  static const KeyringIds kIds = keyring_ids();
  return kIds;
}

// status stays -1 when the command could not be started or did not exit normally; a real exit code
// lies in 0 to 255, so the two can't be confused.
struct CmdResult {
  int status = -1;
  std::string out;
};

// Runs a shell command with fixed test arguments, feeding `input` when given.
CmdResult run(const std::string& cmd, const std::string* input = nullptr, bool with_stderr = false) {
  CmdResult r;
  if (input != nullptr) {
    // popen gives a pipe in one direction only. A command that is fed here can't have its output
    // read as well, so both its streams are dropped and `out` stays empty.
    FILE* p = ::popen((cmd + " >/dev/null 2>&1").c_str(), "w");
    if (p == nullptr) return r;
    std::fwrite(input->data(), 1, input->size(), p);
    // pclose ends the command's input and then waits for it, so the exit status is known only from
    // here on.
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
  }
  FILE* p = ::popen((cmd + (with_stderr ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (p == nullptr) return r;
  // Chunks are appended with their length, so output longer than the buffer is kept whole and zero
  // bytes do not cut it short.
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// The result starts with a space so that it can follow a subcommand directly. The values stand in
// single quotes for the shell and so must not contain one themselves.
std::string attrs(const std::string& service, const std::string& user, const std::string& target) {
  return " service '" + service + "' username '" + user + "' target '" + target + "'";
}
std::string shared_attrs() { return attrs(ids().service, "shared", "default"); }

CmdResult tool_lookup() { return run("secret-tool lookup" + shared_attrs()); }
// `a` is attribute text as attrs() builds it, leading space included. The secret travels through
// standard input and never appears on the command line.
int tool_store(const std::string& label, const std::string& a, const std::string& secret) {
  return run("secret-tool store --label='" + label + "'" + a, &secret).status;
}
// secret-tool writes the attributes of what it finds on standard error.
std::string tool_search() { return run("secret-tool search --all" + shared_attrs(), nullptr, true).out; }
// Counts lines that begin with a bracket, the heading of an item. The first line has no newline
// before it and is checked on its own: "[/1]\nlabel = x\n[/2]\n" gives 1 from the loop plus 1 for
// the start, so 2.
int count_items(const std::string& search_output) {
  int n = 0;
  for (std::size_t at = search_output.find("\n["); at != std::string::npos;
       at = search_output.find("\n[", at + 1)) {
    ++n;
  }
  return n + (search_output.starts_with("[") ? 1 : 0);
}

const std::string kValid =
    R"({"v":1,"user_id":"u_1","refresh_token":"abcDEF0123456789","updated_at":5})";

class SecretStore : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VORLU_ISOLATED_INSIDE") == nullptr) GTEST_SKIP() << "needs the isolated world";
    ASSERT_TRUE(keyring_delete(ids()));
  }
  void TearDown() override { (void)keyring_delete(ids()); }
};

TEST_F(SecretStore, IdsAreTheBuildServiceAndTheSharedAccount) {
  EXPECT_EQ(ids().service, build::signin_service);
  EXPECT_EQ(ids().account, "shared");
}

TEST_F(SecretStore, NoItemIsNoRecordAndDeletingIsFine) {
  // The result has two layers: the outer one says whether the keyring could be read, the inner
  // optional whether it held a record. An empty keyring is a success with nothing inside.
  auto r = read_shared_record(ids());
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->has_value());
  EXPECT_TRUE(keyring_delete(ids()));
  auto entry = keyring_entry(ids());
  ASSERT_TRUE(entry);
  auto secret = entry->get_secret();
  ASSERT_TRUE(secret);
  EXPECT_FALSE(secret->has_value());
}

TEST_F(SecretStore, WrittenRecordIsReadByAnotherClient) {
  auto rec = SharedRecord::create("u_1", "tok/en+with=all~chars.-_0123");
  ASSERT_TRUE(rec);
  ASSERT_TRUE(keyring_set(ids(), rec->to_json()));
  CmdResult looked = tool_lookup();
  EXPECT_EQ(looked.status, 0);
  // Comparing inside EXPECT_TRUE reports just the expression on failure, not the token.
  EXPECT_TRUE(looked.out == rec->to_json());

  auto back = read_shared_record(ids());
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->has_value());
  EXPECT_TRUE(**back == *rec);

  std::string found = tool_search();
  EXPECT_EQ(count_items(found), 1);
  // This attribute is not among the three that the search asks for, so the item carries more than
  // is needed to find it.
  EXPECT_NE(found.find("attribute.application = vorlu-desktop-signin"), std::string::npos);
  EXPECT_NE(found.find("attribute.service = " + ids().service), std::string::npos);
  EXPECT_NE(found.find("attribute.username = shared"), std::string::npos);
  EXPECT_NE(found.find("attribute.target = default"), std::string::npos);
  // libsecret can add this attribute when an item is stored through a named schema; the shared
  // item must not have it.
  EXPECT_EQ(found.find("xdg:schema"), std::string::npos);
  std::string label_line = "label = Shared sign-in: account shared, service " + ids().service +
                           ", target default";
  EXPECT_NE(found.find(label_line), std::string::npos);
}

TEST_F(SecretStore, WrittenItemIsTextInTheDefaultCollection) {
  ASSERT_TRUE(keyring_set(ids(), kValid));
  GError* err = nullptr;
  SecretService* service = secret_service_get_sync(
      static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION | SECRET_SERVICE_LOAD_COLLECTIONS),
      nullptr, &err);
  ASSERT_NE(service, nullptr);
  SecretCollection* def =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                       nullptr, &err);
  ASSERT_NE(def, nullptr);
  std::string def_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(def));
  // The table has no destroy functions, so it only borrows its strings: literals, and the service
  // name inside the static ids().
  GHashTable* a = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(a, const_cast<char*>("service"), const_cast<char*>(ids().service.c_str()));
  g_hash_table_insert(a, const_cast<char*>("username"), const_cast<char*>("shared"));
  // SECRET_SEARCH_ALL matters for the count below, since without it at most one match comes back
  // and a duplicate would go unnoticed. Loading the secrets lets the item hand out its value
  // afterwards.
  GList* items = secret_service_search_sync(
      service, nullptr, a,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &err);
  ASSERT_EQ(g_list_length(items), 1u);
  auto* item = static_cast<SecretItem*>(items->data);
  std::string item_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
  // The slash keeps a collection whose path merely begins with the same letters from passing.
  EXPECT_TRUE(item_path.starts_with(def_path + "/")) << item_path << " not in " << def_path;
  SecretValue* value = secret_item_get_secret(item);
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(secret_value_get_content_type(value), "text/plain");
  secret_value_unref(value);
  g_list_free_full(items, g_object_unref);
  g_hash_table_unref(a);
  g_object_unref(def);
  g_object_unref(service);
}

TEST_F(SecretStore, ItemOfAnotherClientIsFoundReplacedAndDeleted) {
  ASSERT_EQ(tool_store("x", shared_attrs(), kValid), 0);
  auto r = read_shared_record(ids());
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ((*r)->user_id(), "u_1");
  EXPECT_EQ((*r)->updated_at(), 5);

  auto renewed = SharedRecord::create("u_1", "renewedToken0123456");
  ASSERT_TRUE(renewed);
  ASSERT_TRUE(keyring_set(ids(), renewed->to_json()));
  std::string found = tool_search();
  EXPECT_EQ(count_items(found), 1) << "a second item was created beside the other client's";
  // The other client's label survives the write, which shows that the existing item was updated in
  // place.
  EXPECT_NE(found.find("label = x\n"), std::string::npos);
  EXPECT_TRUE(tool_lookup().out == renewed->to_json());

  ASSERT_TRUE(keyring_delete(ids()));
  EXPECT_NE(tool_lookup().status, 0);
  auto gone = read_shared_record(ids());
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->has_value());
}

TEST_F(SecretStore, SetTwiceKeepsOneItem) {
  ASSERT_TRUE(keyring_set(ids(), kValid));
  auto rec = SharedRecord::create("u_2", "secondToken01234567");
  ASSERT_TRUE(keyring_set(ids(), rec->to_json()));
  EXPECT_EQ(count_items(tool_search()), 1);
  auto back = read_shared_record(ids());
  ASSERT_TRUE(back && back->has_value());
  EXPECT_EQ((*back)->user_id(), "u_2");
}

TEST_F(SecretStore, OnlyTheThreeSharedAttributesMatch) {
  const std::string s = ids().service;
  // Each of these three items differs from the shared one in a single attribute, so a search that
  // left out any of the three would find a record here.
  ASSERT_EQ(tool_store("other service", attrs(s + ".other", "shared", "default"), kValid), 0);
  ASSERT_EQ(tool_store("other user", attrs(s, "someone", "default"), kValid), 0);
  ASSERT_EQ(tool_store("other target", attrs(s, "shared", "elsewhere"), kValid), 0);
  auto r = read_shared_record(ids());
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->has_value());
  ASSERT_TRUE(keyring_delete(ids()));
  // Exit status 0 means that the near-miss item outlived the delete above.
  EXPECT_EQ(run("secret-tool lookup" + attrs(s, "someone", "default")).status, 0);
  EXPECT_EQ(run("secret-tool lookup" + attrs(s, "shared", "elsewhere")).status, 0);
  // Extra attributes of another application's item do not stand in the way.
  ASSERT_EQ(tool_store("extra", shared_attrs() + " application other-app", kValid), 0);
  auto found = read_shared_record(ids());
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->has_value());
}

TEST_F(SecretStore, InvalidStoredTextIsNoRecord) {
  const char* texts[] = {
      R"({"v":2,"user_id":"u_1","refresh_token":"abcDEF0123456789"})",
      "not json",
      "",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    ASSERT_TRUE(keyring_set(ids(), t));
    auto r = read_shared_record(ids());
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(r->has_value());
  }
}

TEST_F(SecretStore, SecretThatIsNotUtf8IsAnError) {
  std::string bytes = "{\"v\":1,\"user_id\":\"u_1\",\"refresh_token\":\"abcDEF01234567\xFF\"}";
  ASSERT_EQ(tool_store("binary", shared_attrs(), bytes), 0);
  auto r = read_shared_record(ids());
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
  // The error text must not quote the secret it failed to read.
  EXPECT_EQ(r.error().find("abcDEF"), std::string::npos);
  // Deleting does not need to read it.
  EXPECT_TRUE(keyring_delete(ids()));
  EXPECT_NE(tool_lookup().status, 0);
}

}  // namespace
}  // namespace vorlu::signin
