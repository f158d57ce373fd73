#pragma once
// nginx on 127.0.0.1 and a free port, serving a directory over HTTPS with the test authority's
// server certificate. Usable() is false when nginx or openssl is missing.

#include <sys/types.h>

#include <string>

#include "tests/support/TestCertificates.h"

class TlsServer {
 public:
  // `extraLocations` is pasted into the server block.
  TlsServer(const std::string& workDirectory, const std::string& extraLocations);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  bool Usable() const { return pid_ > 0; }
  std::string Url(const std::string& path) const;
  std::string Root() const { return directory_ + "/www"; }
  // The authority of the certificate the server presents; trusting it makes the server trusted.
  std::string Certificate() const { return Usable() ? certificates_->authorityFile : ""; }
  // A certificate of another authority.
  std::string OtherCertificate() const { return Usable() ? certificates_->strangerFile : ""; }

 private:
  std::string directory_;
  const TestCertificates* certificates_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  pid_t pid_ = 0;
};
