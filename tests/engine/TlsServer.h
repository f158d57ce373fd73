#pragma once
// nginx on 127.0.0.1 and a free port, serving a directory over HTTPS with a certificate
// made for the test by openssl. Usable() is false when nginx or openssl is missing.

#include <sys/types.h>

#include <string>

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
  // The certificate the server presents; trusting it makes the server trusted.
  std::string Certificate() const { return directory_ + "/cert.pem"; }
  // A certificate of another authority.
  std::string OtherCertificate() const { return directory_ + "/other.pem"; }

 private:
  std::string directory_;
  int port_ = 0;
  pid_t pid_ = 0;
};
