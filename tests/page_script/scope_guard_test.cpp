// The scope guard in a real web view: its decision function over a table of
// addresses, and the bounces it performs (and refuses) on real page loads.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "src/scripts/init_script.hpp"
#include "tests/page_script/test_server.hpp"
#include "tests/page_script/web_page.hpp"

using vorlu::shell::main_window_init_script;
using vorlu::shell::panel_window_init_script;
using vorlu::test::kStart;
using vorlu::test::page_server;
using vorlu::test::PageOptions;
using vorlu::test::WebPage;

namespace {

// A JSON string is also a JavaScript string literal, so the quotes and escapes from dump() let a
// text be pasted straight into script source.
std::string js(const std::string& s) { return nlohmann::json(s).dump(); }

// The language given here shows up in the page as window.__VL_BOOT_LANG, which the last test reads
// back.
PageOptions main_window_options() {
  PageOptions o;
  o.init_script = main_window_init_script(kStart, "fa");
  return o;
}

// String() turns a missing record into the text "null". That parses as JSON null, on which at("n")
// throws, so a test that expected a record fails.
std::string bounce_record(WebPage& page) {
  return page.eval("String(sessionStorage.getItem('vorlu.scope.bounce'))");
}

class ScopeGuard : public ::testing::Test {
 protected:
  // The server must be listening before a page is loaded. page_server() keeps it in a static, so
  // later tests get the one already running.
  void SetUp() override { page_server(); }
};

}  // namespace

TEST_F(ScopeGuard, DecisionFunctionTable) {
  WebPage page(main_window_options());
  // This address lies inside the start's own path, where the guard does not move the page. The
  // document therefore stays put while its function is called with other addresses as plain data.
  ASSERT_TRUE(page.load("https://kb.vorlu.test/app/kb/inside"));
  ASSERT_EQ(page.eval("typeof window.__vlScopeTarget"), "function");
  const std::string S = kStart;
  // The first three fields are the arguments of the decision function: the start address, the
  // page's address and its referrer. An empty expected text means the page stays; otherwise it is
  // the address to go to.
  struct Case {
    std::string start, here, ref, expected;
  };
  const Case cases[] = {
      {S, "https://kb.vorlu.test/", "", S},
      {S, "https://kb.vorlu.test", "", S},
      {S, "https://kb.vorlu.test/index.htm", "", S},
      {S, "https://kb.vorlu.test/index.html?x=1#top", "", S},
      {S, "https://kb.vorlu.test/home", "", S},
      {S, "https://kb.vorlu.test/home/", "", ""},
      {S, "https://kb.vorlu.test/Home", "", ""},
      {S, "https://kb.vorlu.test/app/kb", "", ""},
      {S, "https://kb.vorlu.test/app/kb/", "", ""},
      {S, "https://kb.vorlu.test/app/kb/any/further/path?q=1", "https://kb.vorlu.test/", ""},
      {S, "https://kb.vorlu.test/app/kbx", "", ""},
      {S, "https://kb.vorlu.test/app/kbx", "https://kb.vorlu.test/", S},
      {S, "https://kb.vorlu.test/app/kbx", "https://kb.vorlu.test/home", S},
      {S, "https://kb.vorlu.test/app/kbx", "https://kb.vorlu.test/app/kb", ""},
      {S, "https://kb.vorlu.test/app/kbx", "https://other.test/", ""},
      {S, "https://kb.vorlu.test/app/kbx", "http://kb.vorlu.test/", ""},
      {S, "https://kb.vorlu.test/app/kbx", "not an address", ""},
      {S, "https://kb.vorlu.test/news", "https://kb.vorlu.test/index.html", S},
      {S, "https://kb.vorlu.test/?auth=1&next=/app/kb", "", ""},
      {S, "https://kb.vorlu.test/?next=", "", ""},
      {S, "https://kb.vorlu.test/?ticket", "", ""},
      {S, "https://kb.vorlu.test/?login=1", "", ""},
      {S, "https://kb.vorlu.test/?x=1&vorlu_sso=1", "", ""},
      {S, "https://kb.vorlu.test/home?share=x", "", ""},
      {S, "https://kb.vorlu.test/?redirect=1", "", ""},
      {S, "https://kb.vorlu.test/?signin", "", ""},
      {S, "https://kb.vorlu.test/?x=auth", "", S},
      {S, "https://kb.vorlu.test/app/kbx?auth=1", "https://kb.vorlu.test/", ""},
      {S, "https://www.vorlu.test/", "", ""},
      {S, "http://kb.vorlu.test/", "", ""},
      {S, "https://kb.vorlu.test:8443/", "", ""},
      {S, "https://other.test/", "https://kb.vorlu.test/", ""},
      {S, "not an address", "", ""},
      {S, "", "", ""},
      {"", "https://kb.vorlu.test/", "", ""},
      {"/app/kb", "https://kb.vorlu.test/", "", ""},
      {"https://kb.vorlu.test/", "https://kb.vorlu.test/", "", ""},
      {"https://kb.vorlu.test/app/", "https://kb.vorlu.test/", "", ""},
      {"https://kb.vorlu.test/app/browser", "https://kb.vorlu.test/", "", ""},
      {"https://kb.vorlu.test/app/browser/tab?x=1", "https://kb.vorlu.test/", "", ""},
      {"https://kb.vorlu.test/app/browserx", "https://kb.vorlu.test/", "", "https://kb.vorlu.test/app/browserx"},
      {"https://KB.vorlu.test:443/app/kb", "https://kb.vorlu.test/home", "", "https://kb.vorlu.test/app/kb"},
      {"https://kb.vorlu.test/app/other/deep?x=1", "https://kb.vorlu.test/app/other/zzz", "", ""},
      {"https://kb.vorlu.test/app/other/deep?x=1", "https://kb.vorlu.test/app/kb", "", ""},
      {"https://kb.vorlu.test/app/other/deep?x=1", "https://kb.vorlu.test/", "",
       "https://kb.vorlu.test/app/other/deep?x=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("start " + c.start + " here " + c.here + " ref " + c.ref);
    EXPECT_EQ(page.eval("window.__vlScopeTarget(" + js(c.start) + ", " + js(c.here) + ", " + js(c.ref) + ")"),
              c.expected);
  }
}

TEST_F(ScopeGuard, LauncherEntriesBounceToTheStart) {
  for (const char* entry : {"https://kb.vorlu.test/", "https://kb.vorlu.test/index.htm", "https://kb.vorlu.test/home"}) {
    SCOPED_TRACE(entry);
    // A new view per entry starts with empty session storage. With a shared one the count would
    // run on, and the second entry would find n at 2.
    WebPage page(main_window_options());
    ASSERT_TRUE(page.load(entry));
    // load() returns after the view has been quiet for a while, so this is the address after the
    // bounce and not the one asked for.
    EXPECT_EQ(page.uri(), kStart);
    const auto record = nlohmann::json::parse(bounce_record(page));
    EXPECT_EQ(record.at("n"), 1);
    // t is a clock reading in milliseconds, so just its kind can be checked.
    EXPECT_TRUE(record.at("t").is_number());
  }
}

TEST_F(ScopeGuard, PagesThatStayWhereTheyAre) {
  // One address for each reason to stay: inside the start's path, a look-alike path with no
  // launcher referrer, a sign-in parameter, a sibling host and a foreign host.
  for (const char* here : {"https://kb.vorlu.test/app/kb/article/12?x=1", "https://kb.vorlu.test/app/kbx",
                           "https://kb.vorlu.test/?auth=1&next=%2Fapp%2Fkb", "https://www.vorlu.test/",
                           "https://other.test/"}) {
    SCOPED_TRACE(here);
    WebPage page(main_window_options());
    ASSERT_TRUE(page.load(here));
    EXPECT_EQ(page.uri(), here);
    // A bounce would commit a second document, so one commit shows that the page did not leave and
    // come back.
    EXPECT_EQ(page.committed().size(), 1u);
  }
}

TEST_F(ScopeGuard, PageReachedFromALauncherEntryBounces) {
  WebPage page(main_window_options());
  ASSERT_TRUE(page.load("https://kb.vorlu.test/app/kb/inside"));
  // Make the document's address the site root without a new document, so
  // that the next page has a launcher entry as its referrer.
  page.eval("history.replaceState(null, '', '/'); location.href = '/app/kbx'; 1");
  // The script started this navigation, so there is no load() call to wait in. Loaded directly,
  // /app/kbx stays where it is, as the test above shows; the bounce here is due to the referrer.
  ASSERT_TRUE(page.settle());
  EXPECT_EQ(page.uri(), kStart);
}

TEST_F(ScopeGuard, ThreeQuickBouncesThenNoneUntilTheWindowHasPassed) {
  // The count lives in this view's session storage, so all the loads of this test must go through
  // the same page.
  WebPage page(main_window_options());
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(page.load("https://kb.vorlu.test/"));
    EXPECT_EQ(page.uri(), kStart);
    EXPECT_EQ(nlohmann::json::parse(bounce_record(page)).at("n"), n);
  }
  const std::string third = bounce_record(page);
  // The fourth load within the window stays on the launcher. The record must not be touched
  // either: a newer t would push the end of the window further away with each try.
  ASSERT_TRUE(page.load("https://kb.vorlu.test/"));
  EXPECT_EQ(page.uri(), "https://kb.vorlu.test/");
  EXPECT_EQ(bounce_record(page), third) << "the record stays as it was";

  // The last bounce now lies more than 15 s back: the next one counts as the first.
  page.eval("sessionStorage.setItem('vorlu.scope.bounce', JSON.stringify({n: 3, t: Date.now() - 15001})); 1");
  ASSERT_TRUE(page.load("https://kb.vorlu.test/home"));
  EXPECT_EQ(page.uri(), kStart);
  // The stored 3 is dropped because its time is 15001 ms old, so the count restarts at 1 instead
  // of reaching 4.
  EXPECT_EQ(nlohmann::json::parse(bounce_record(page)).at("n"), 1);
}

TEST_F(ScopeGuard, StoredRecordsThatDoNotCount) {
  // n_after tells whether the stored record was used: 1 means it was ignored and this bounce is
  // the first, 3 means a stored 2 was counted and one added.
  struct Case {
    const char* stored;
    int n_after;
  };
  const Case cases[] = {
      {"{\"n\": 2, \"t\": \"now\"}", 1},   // t not a number
      {"{\"n\": \"2\", \"t\": NOW}", 1},   // n not a number
      {"[2, NOW]", 1},                    // not an object with n and t
      {"{\"n\": 2.9, \"t\": NOW}", 3},     // n truncated
      {"null", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    WebPage page(main_window_options());
    // Session storage belongs to an origin, so a page of that origin has to be open before the
    // record can be planted. This one does not bounce and so writes no record of its own.
    ASSERT_TRUE(page.load("https://kb.vorlu.test/app/kb/inside"));
    std::string text = c.stored;
    const auto at = text.find("NOW");
    // NOW becomes a call that the page evaluates. For {"n": 2.9, "t": NOW} the expression is the
    // quoted text before NOW, + Date.now() +, and the quoted closing brace, so the time is fresh
    // when it is stored. The row with a lowercase "now" has no such mark and is stored as it
    // stands.
    const std::string expr = at == std::string::npos
                                 ? js(text)
                                 : js(text.substr(0, at)) + " + Date.now() + " + js(text.substr(at + 3));
    page.eval("sessionStorage.setItem('vorlu.scope.bounce', " + expr + "); 1");
    ASSERT_TRUE(page.load("https://kb.vorlu.test/"));
    EXPECT_EQ(page.uri(), kStart);
    EXPECT_EQ(nlohmann::json::parse(bounce_record(page)).at("n"), c.n_after);
  }
}

TEST_F(ScopeGuard, WithoutSessionStorageTheAddressCountsTheBounces) {
  PageOptions o = main_window_options();
  // WebPage adds the init script after scripts_before, so the guard already meets the failing
  // getItem on its first read.
  o.scripts_before.push_back(
      "Storage.prototype.getItem = function () { throw new DOMException('denied', 'SecurityError'); };");
  {
    WebPage page(o);
    ASSERT_TRUE(page.load("https://kb.vorlu.test/"));
    // The start already has a query, so the count is joined with "&".
    EXPECT_EQ(page.uri(), std::string(kStart) + "&vlb=1");
  }
  {
    WebPage page(o);
    ASSERT_TRUE(page.load("https://kb.vorlu.test/?vlb=1"));
    EXPECT_EQ(page.uri(), std::string(kStart) + "&vlb=2");
  }
  {
    WebPage page(o);
    // Counted in the address, the limit is two bounces rather than three: no vlb leads to 1, 1
    // leads to 2, and a page that carries 2 stays.
    ASSERT_TRUE(page.load("https://kb.vorlu.test/home?a=b&vlb=2"));
    EXPECT_EQ(page.uri(), "https://kb.vorlu.test/home?a=b&vlb=2");
  }
}

TEST_F(ScopeGuard, FallbackReplacesAVlbAlreadyInTheStart) {
  PageOptions o;
  o.init_script = main_window_init_script("https://kb.vorlu.test/app/kb?vlb=7&x=1", "");
  // Reading still works here and just writing fails, which must be enough to switch to counting in
  // the address.
  o.scripts_before.push_back("Storage.prototype.setItem = function () { throw new Error('quota'); };");
  WebPage page(o);
  ASSERT_TRUE(page.load("https://kb.vorlu.test/"));
  // The count comes from the page's address, which has none, so it is 1 and not 8. It takes the
  // place of the old vlb, and x=1 is kept.
  EXPECT_EQ(page.uri(), "https://kb.vorlu.test/app/kb?vlb=1&x=1");
}

TEST_F(ScopeGuard, InnerFramesAreLeftAlone) {
  PageOptions o = main_window_options();
  o.all_frames = true;  // let the script run in the frame too, to see it hold back
  WebPage page(o);
  ASSERT_TRUE(page.load("https://kb.vorlu.test/app/kb/with-frame"));
  // A new frame first shows an empty document that may already be complete, so the loop waits for
  // an https address as well, for up to 100 times 50 ms. The frame has the page's origin, which is
  // why the page may read its address and globals.
  const std::string state = page.eval_async(
      "var f = document.querySelector('iframe');"
      "for (var i = 0; i < 100 && !(f.contentWindow.location.href.startsWith('https:') &&"
      "     f.contentDocument.readyState === 'complete'); i++) await new Promise(r => setTimeout(r, 50));"
      "return f.contentWindow.location.href + ' ' + typeof f.contentWindow.__vlScopeTarget;");
  // The frame shows the site root, which bounces in a top window. The word "function" proves that
  // the script did run there and held back by itself.
  EXPECT_EQ(state, "https://kb.vorlu.test/ function");
  EXPECT_EQ(page.uri(), "https://kb.vorlu.test/app/kb/with-frame");
}

TEST_F(ScopeGuard, PanelWindowFormGuardsTheSameWay) {
  PageOptions o;
  o.init_script = panel_window_init_script(kStart);
  WebPage page(o);
  ASSERT_TRUE(page.load("https://kb.vorlu.test/index.html"));
  EXPECT_EQ(page.uri(), kStart);
  // The panel form sets no boot language but hands the start address to the page, while the guard
  // works as in the main window.
  EXPECT_EQ(page.eval("typeof window.__VL_BOOT_LANG"), "undefined");
  EXPECT_EQ(page.eval("window.__VL_PANEL_URL"), kStart);
}

TEST_F(ScopeGuard, OffWithoutAPanelStart) {
  // The site root bounces for a start such as kStart, so a page that stays there shows that the
  // guard is off for these starts.
  for (const char* start : {"", "https://kb.vorlu.test/app/browser/x", "https://kb.vorlu.test/other"}) {
    SCOPED_TRACE(start);
    PageOptions o;
    o.init_script = main_window_init_script(start, "en");
    WebPage page(o);
    ASSERT_TRUE(page.load("https://kb.vorlu.test/"));
    EXPECT_EQ(page.uri(), "https://kb.vorlu.test/");
  }
}

TEST_F(ScopeGuard, InstalledOncePerDocument) {
  PageOptions o = main_window_options();
  WebPage page(o);
  ASSERT_TRUE(page.load("https://kb.vorlu.test/app/kb/inside"));
  // The strict comparison gives "true" for the boolean alone; another truthy value would give
  // "false".
  EXPECT_EQ(page.eval("window.__VL_SCOPE_GUARD__ === true"), "true");
  EXPECT_EQ(page.eval("window.__VL_BOOT_LANG"), "fa");
}
