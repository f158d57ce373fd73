#include "tests/support/TestCertificates.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

void Run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("openssl failed: " + command);
  }
}

TestCertificates Make() {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "app-tests-ca.XXXXXX").string();
  const std::string dir = mkdtemp(pattern.data());
  const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  Run("openssl req -x509 " + ec + " -days 2 -subj /CN=App-Test-CA -keyout " + dir +
      "/ca.key -out " + dir + "/ca.pem");
  Run("openssl req -x509 " + ec + " -days 2 -subj /CN=Stranger-CA -keyout " + dir +
      "/stranger.key -out " + dir + "/stranger.pem");
  Run("openssl req " + ec + " -subj /CN=127.0.0.1 -keyout " + dir + "/server.key -out " + dir +
      "/server.csr");
  std::ofstream(dir + "/san.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
  Run("openssl x509 -req -days 2 -in " + dir + "/server.csr -CA " + dir + "/ca.pem -CAkey " + dir +
      "/ca.key -CAcreateserial -extfile " + dir + "/san.ext -out " + dir + "/server.pem");
  return {dir + "/ca.pem", dir + "/server.pem", dir + "/server.key", dir + "/stranger.pem"};
}

}  // namespace

const TestCertificates& Certificates() {
  static const TestCertificates certificates = Make();
  return certificates;
}

void TrustTestAuthority() {
  setenv("SSL_CERT_FILE", Certificates().authorityFile.c_str(), 1);
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
}
