#pragma once
// The test certificate authority and the certificates it and others sign, made with the openssl
// command once per test process in a folder of its own, removed when the process ends.

#include <string>

struct TestCertificates {
  // Where the files are, <name>.pem and <name>.key; beside the ones below, "wrongname" signed by
  // the authority for another name and "selfsigned" for 127.0.0.1 signed by itself.
  std::string directory;
  std::string authorityFile;    // the authority's certificate, for SSL_CERT_FILE
  std::string certificateFile;  // the server's certificate, for 127.0.0.1 and localhost
  std::string keyFile;          // the server's key
  std::string strangerFile;     // another authority that signed nothing here
};

// Throws when openssl fails.
const TestCertificates& Certificates();

// SSL_CERT_FILE set to the test authority, proxies kept off loopback.
void TrustTestAuthority();
