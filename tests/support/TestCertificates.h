#pragma once
// A test certificate authority and a server certificate for 127.0.0.1, made with the openssl
// command in a temporary directory once per test process.

#include <string>

struct TestCertificates {
  std::string authorityFile;    // the authority's certificate, for SSL_CERT_FILE
  std::string certificateFile;  // the server's certificate
  std::string keyFile;          // the server's key
  std::string strangerFile;     // another authority that signed nothing here
};

const TestCertificates& Certificates();

// SSL_CERT_FILE set to the test authority, proxies kept off loopback.
void TrustTestAuthority();
