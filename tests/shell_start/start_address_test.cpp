// The start address rule, against the test platform host kb.vorlu.test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/main/addresses.hpp"
#include "src/main/cli_mode.hpp"
#include "src/main/start_address.hpp"

using vorlu::shell::choose_start_url;
using vorlu::shell::panel_url;

// Checks how the command line decides what the shell does and which address it opens.
// choose_start_url returns the first argument after the program path if it is an https address on
// the platform's host, and panel_url() otherwise; cli_mode looks for the sign-in flags among all
// arguments. The two are tested apart, on plain argument lists, so no process is started.
TEST(PanelUrl, IsThePanelPageOnThePlatformOrigin) {
  EXPECT_EQ(panel_url(), "https://kb.vorlu.test/app/kb?standalone=1&sv=1.1.0.11");
}

TEST(StartAddress, Table) {
  const std::string panel = panel_url();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string expected;  // empty: PANEL_URL
  };
  const Case cases[] = {
      {"no argument", {"vorlu-kb"}, ""},
      {"empty argument list", {}, ""},
      {"other panel page", {"vorlu-kb", "https://kb.vorlu.test/app/other?x=1"},
       "https://kb.vorlu.test/app/other?x=1"},
      {"host in capitals kept unchanged", {"vorlu-kb", "https://KB.VORLU.TEST/app/kb"}, "https://KB.VORLU.TEST/app/kb"},
      {"scheme in capitals", {"vorlu-kb", "HTTPS://kb.vorlu.test/"}, "HTTPS://kb.vorlu.test/"},
      {"explicit port", {"vorlu-kb", "https://kb.vorlu.test:8443/app/kb"}, "https://kb.vorlu.test:8443/app/kb"},
      {"user information", {"vorlu-kb", "https://user:pw@kb.vorlu.test/app/kb"},
       "https://user:pw@kb.vorlu.test/app/kb"},
      {"blanks around kept", {"vorlu-kb", "  https://kb.vorlu.test/app/kb\t"}, "  https://kb.vorlu.test/app/kb\t"},
      {"fragment", {"vorlu-kb", "https://kb.vorlu.test/app/kb#top"}, "https://kb.vorlu.test/app/kb#top"},
      {"trailing dot is another host", {"vorlu-kb", "https://kb.vorlu.test./app/kb"}, ""},
      {"plain http", {"vorlu-kb", "http://kb.vorlu.test/app/kb"}, ""},
      {"other scheme", {"vorlu-kb", "wss://kb.vorlu.test/app/kb"}, ""},
      {"other host", {"vorlu-kb", "https://other.test/app/kb"}, ""},
      {"subdomain of the host", {"vorlu-kb", "https://deep.kb.vorlu.test/app/kb"}, ""},
      {"host only ends with the host", {"vorlu-kb", "https://evilkb.vorlu.test/"}, ""},
      {"host as a user name", {"vorlu-kb", "https://kb.vorlu.test@other.test/"}, ""},
      {"relative address", {"vorlu-kb", "/app/kb"}, ""},
      {"option", {"vorlu-kb", "--verbose"}, ""},
      {"flag with a value", {"vorlu-kb", "--vorlu-signout=1"}, ""},
      {"flag in other case", {"vorlu-kb", "--VORLU-SIGNOUT"}, ""},
      {"bare word", {"vorlu-kb", "kb"}, ""},
      {"empty argument", {"vorlu-kb", ""}, ""},
      {"address as second argument only", {"vorlu-kb", "x", "https://kb.vorlu.test/app/other"}, ""},
      {"later arguments ignored", {"vorlu-kb", "https://kb.vorlu.test/a", "https://other.test/"},
       "https://kb.vorlu.test/a"},
      {"not valid UTF-8", {"vorlu-kb", "https://kb.vorlu.test/\xff"}, ""},
      {"unparsable host", {"vorlu-kb", "https://kb vorlu.test/"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The empty string works as a marker here, so a case cannot expect choose_start_url to return
    // an empty address.
    EXPECT_EQ(choose_start_url(c.args), c.expected.empty() ? panel : c.expected);
  }
}

TEST(CliMode, FlagsAreWholeCaseSensitiveArgumentsAnywhere) {
  using vorlu::shell::cli_mode;
  using vorlu::shell::CliMode;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    CliMode mode;
  };
  // With both flags present SigninState wins in either order, so a request to show the state never
  // signs out. Index 0 is searched as well, unlike in the start address rule. Near misses such as
  // an added "=1", a leading blank or other letter case leave the mode at Shell.
  const Case cases[] = {
      {"no flag", {"vorlu-kb"}, CliMode::Shell},
      {"sign-out first", {"vorlu-kb", "--vorlu-signout"}, CliMode::Signout},
      {"state later", {"vorlu-kb", "https://kb.vorlu.test/", "--vorlu-signin-state"}, CliMode::SigninState},
      {"both, sign-out first", {"vorlu-kb", "--vorlu-signout", "--vorlu-signin-state"}, CliMode::SigninState},
      {"both, state first", {"vorlu-kb", "--vorlu-signin-state", "--vorlu-signout"}, CliMode::SigninState},
      {"flag as program path", {"--vorlu-signout"}, CliMode::Signout},
      {"value appended", {"vorlu-kb", "--vorlu-signout=1"}, CliMode::Shell},
      {"other letter case", {"vorlu-kb", "--VORLU-SIGNOUT", "--Vorlu-Signin-State"}, CliMode::Shell},
      {"blank around", {"vorlu-kb", " --vorlu-signout"}, CliMode::Shell},
      {"prefix only", {"vorlu-kb", "--vorlu-signin"}, CliMode::Shell},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cli_mode(c.args), c.mode);
  }
}
