// The sign-in client talks only to a server that proves it is the
// platform's host: a certificate of an authority the system does not trust,
// or one for another name, ends the request before anything is sent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "shared-signin/src/net/http_client.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/process_run.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vorlu::test::HttpsServer;
using vorlu::test::Response;

// Makes a certificate for each case with the openssl program, serves it from an HttpsServer, lets
// mint_ticket connect, and compares the ticket or error and the server's request list with the
// expected outcome. The certificate files must exist before the server is started with their
// directory. This helper runs one openssl command and records a test failure itself when the exit
// code is not zero; its result only tells the caller to stop.
bool openssl(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = vorlu::test::run_process(argv, {}, 30s);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code == 0;
}

// A server.pem / server.key pair in `dir`: self-signed for the platform's
// host, or issued by the test authority for `name` only.
bool make_certificate(const fs::path& dir, bool self_signed, const std::string& name) {
  fs::create_directories(dir);
  const std::string key = (dir / "server.key").string(), pem = (dir / "server.pem").string();
  // With -x509 the req command writes a certificate signed by its own new key, so the name is
  // right and only the issuer is unknown. -nodes leaves the key without a passphrase, so nothing
  // prompts for one.
  if (self_signed)
    return openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", pem, "-days", "2",
                    "-subj", "/CN=" + name, "-addext", "subjectAltName=DNS:" + name});
  const fs::path ca = std::getenv("VORLU_TEST_CERT_DIR");
  const std::string csr = (dir / "server.csr").string(), ext = (dir / "server.ext").string();
  // The authority's branch takes two steps: a key with a signing request here, then the signature
  // below.
  if (!openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=" + name}))
    return false;
  {
    FILE* f = std::fopen(ext.c_str(), "w");
    if (!f) return false;
    // The host name goes into the extension file because the signing step takes its extensions
    // from there. Clients match the host against subjectAltName, so without it even the accepted
    // case could be refused.
    std::fprintf(f, "subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\n", name.c_str());
    std::fclose(f);
  }
  // The serial file is placed in the case's own directory instead of beside the authority's files.
  return openssl({"x509", "-req", "-in", csr, "-CA", (ca / "ca.pem").string(), "-CAkey", (ca / "ca.key").string(),
                  "-CAcreateserial", "-CAserial", (dir / "ca.srl").string(), "-out", pem, "-days", "2", "-extfile",
                  ext});
}

TEST(SigninTls, UntrustedOrMisnamedCertificatesEndTheRequestBeforeItIsSent) {
  if (!std::getenv("VORLU_ISOLATED_INSIDE")) GTEST_SKIP() << "needs the isolated test world";
  const fs::path world = std::getenv("VORLU_TEST_WORLD") ? fs::path(std::getenv("VORLU_TEST_WORLD"))
                                                         : fs::temp_directory_path();
  // The first row is right in both issuer and name, and each later row spoils one of them. Its
  // success shows that the server and the client work, so the refusals come from the certificate.
  struct Case {
    const char* name;
    bool self_signed;
    const char* certificate_name;
    bool accepted;
  } cases[] = {
      {"issued by the test authority for the host", false, "kb.vorlu.test", true},
      {"self-signed for the host", true, "kb.vorlu.test", false},
      {"issued by the test authority for another name", false, "other.test", false},
      {"issued for a sibling host", false, "www.vorlu.test", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter gives each row its own directory, review-tls-0 to review-tls-3, so no row serves
    // another's files.
    const fs::path dir = world / ("review-tls-" + std::to_string(n++));
    ASSERT_TRUE(make_certificate(dir, c.self_signed, c.certificate_name));
    vorlu::test::ServerOptions options;
    options.cert_dir = dir.string();
    HttpsServer server(options);
    server.on("POST", "/api/sso/ticket",
              [](const vorlu::test::Request&) { return Response::json(200, R"({"ticket":"0123456789abcdef0123"})"); });
    ASSERT_TRUE(server.start()) << server.error();
    // A new client for each row keeps anything left from the accepted connection out of the later
    // ones.
    auto client = vorlu::signin::http_client();
    auto ticket = vorlu::signin::mint_ticket(client, "secret-access-token");
    if (c.accepted) {
      ASSERT_TRUE(ticket);
      EXPECT_EQ(*ticket, "0123456789abcdef0123");
      // Exactly one request: the ticket was not asked for twice.
      EXPECT_EQ(server.requests().size(), 1u);
    } else {
      ASSERT_FALSE(ticket);
      EXPECT_EQ(ticket.error(), vorlu::signin::NetError::Unavailable);
      // Nothing, the token least of all, reached the impostor.
      EXPECT_TRUE(server.requests().empty());
    }
    server.stop();
  }
}

}  // namespace
