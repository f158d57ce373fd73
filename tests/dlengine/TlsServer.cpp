#include "tests/dlengine/TlsServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/LoopbackSocket.h"
#include "tests/support/WaitUntil.h"

extern char** environ;

namespace {

// nginx in the background, handed the listening socket `listener`: nginx takes over a socket
// named in its variable NGINX instead of binding its own.
pid_t StartNginx(const std::vector<std::string>& arguments, int listener) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::string inherited = "NGINX=" + std::to_string(listener) + ";";
  std::vector<char*> envp;
  for (char** variable = environ; *variable != nullptr; ++variable) envp.push_back(*variable);
  envp.push_back(inherited.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Onto itself, which keeps the socket open across the exec.
  posix_spawn_file_actions_adddup2(&actions, listener, listener);
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : 0;
}

// Whether nginx has read its configuration and taken the socket: it writes its pid file then.
// False when it ended instead.
bool Started(pid_t pid, const std::string& pidFile) {
  bool ended = false;
  WaitUntil(
      [&] {
        ended = waitpid(pid, nullptr, WNOHANG) == pid;
        return ended || access(pidFile.c_str(), F_OK) == 0;
      },
      10);
  return !ended && access(pidFile.c_str(), F_OK) == 0;
}

}  // namespace

TlsServer::TlsServer(const std::string& workDirectory, const std::string& extraLocations)
    : directory_(workDirectory + "/tls") {
  mkdir(directory_.c_str(), 0755);
  mkdir(Root().c_str(), 0755);
  mkdir((directory_ + "/temp").c_str(), 0755);
  try {
    certificates_ = &Certificates();
  } catch (const std::exception&) {
    return;
  }
  // The socket is bound here and kept until the server ends, so no other process can take its
  // port between choosing it and nginx listening on it.
  listener_ = loopback::Listen(64, port_);
  std::string d = directory_;
  // nginx takes over a socket only with a master process (alone it crashes on one); its
  // worker must run as the user that made the test's folders, root included.
  std::ofstream(d + "/nginx.conf")
      << (geteuid() == 0 ? "user root;\n" : "")
      << "daemon off;\nmaster_process on;\nworker_processes 1;\n"
      << "error_log " << d << "/error.log;\npid " << d << "/nginx.pid;\n"
      << "events { worker_connections 64; }\n"
      << "http {\n  access_log off;\n"
      << "  client_body_temp_path " << d << "/temp;\n  proxy_temp_path " << d << "/temp;\n"
      << "  fastcgi_temp_path " << d << "/temp;\n  uwsgi_temp_path " << d << "/temp;\n"
      << "  scgi_temp_path " << d << "/temp;\n"
      << "  server {\n    listen 127.0.0.1:" << port_ << " ssl;\n"
      << "    ssl_certificate " << certificates_->certificateFile << ";\n    ssl_certificate_key "
      << certificates_->keyFile << ";\n    root " << Root() << ";\n"
      << extraLocations << "\n  }\n}\n";
  pid_ = StartNginx({"nginx", "-p", d, "-c", d + "/nginx.conf"}, listener_);
  if (pid_ > 0 && !Started(pid_, d + "/nginx.pid")) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
    close(listener_);
    throw std::runtime_error("nginx did not start: " + ReadFile(d + "/error.log"));
  }
}

TlsServer::~TlsServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (listener_ >= 0) close(listener_);
}

std::string TlsServer::Url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}
