#include "tests/support/TestCertificates.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "tests/support/TempDirectory.h"

namespace {

void Run(const std::string& command) {
  // The tool's output is discarded. Any non-zero status, a missing openssl among the causes,
  // throws with the command in the message.
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("openssl failed: " + command);
  }
}

TestCertificates Make(const std::string& dir) {
  const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  auto authority = [&](const std::string& name, const std::string& subject,
                       const std::string& extra = {}) {
    Run("openssl req -x509 " + ec + " -days 2 -subj " + subject + " " + extra + " -keyout " + dir +
        "/" + name + ".key -out " + dir + "/" + name + ".pem");
  };
  auto signedByAuthority = [&](const std::string& name, const std::string& altNames) {
    const std::string d = dir + "/" + name;
    Run("openssl req " + ec + " -subj /CN=127.0.0.1 -keyout " + d + ".key -out " + d + ".csr");
    // The names a client checks are written to a file that the signing step reads through
    // -extfile.
    std::ofstream(d + ".ext") << "subjectAltName=" << altNames << "\nbasicConstraints=CA:FALSE\n";
    Run("openssl x509 -req -days 2 -in " + d + ".csr -CA " + dir + "/ca.pem -CAkey " + dir +
        "/ca.key -CAcreateserial -extfile " + d + ".ext -out " + d + ".pem");
  };
  authority("ca", "/CN=Test-CA");
  authority("stranger", "/CN=Stranger-CA");
  authority("selfsigned", "/CN=127.0.0.1", "-addext subjectAltName=IP:127.0.0.1");
  signedByAuthority("server", "IP:127.0.0.1,DNS:localhost");
  signedByAuthority("wrongname", "DNS:other.invalid");
  return {dir, dir + "/ca.pem", dir + "/server.pem", dir + "/server.key", dir + "/stranger.pem"};
}

}  // namespace

const TestCertificates& Certificates() {
  // Static locals are built on the first call only. Statics are destroyed in reverse order, so the
  // directory, which was built first, outlives the certificates that refer to its files.
  static const TempDirectory directory;
  static const TestCertificates certificates = Make(directory.Text());
  return certificates;
}

void TrustTestAuthority() {
  setenv("SSL_CERT_FILE", Certificates().authorityFile.c_str(), 1);
  // Both spellings are set because clients differ in which one they read.
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
}
