/*
 * Starts a single nginx process serving HTTPS on a loopback port for engine tests, and stops it
 * when the object goes away. The constructor makes the work folders, gets the certificate files,
 * writes an nginx.conf that keeps every path nginx writes inside the work directory, spawns nginx
 * in the background and waits until the port accepts connections. Any failed step leaves pid_ at
 * 0, which Usable reports and which makes the destructor do nothing.
 */
#include "tests/engine/TlsServer.h"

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

#include "tests/support/LoopbackListener.h"
#include "tests/support/LoopbackSocket.h"
#include "tests/support/WaitUntil.h"

extern char** environ;

namespace {

// Spawns `arguments`, searched on PATH, with standard output and error sent to /dev/null. With
// `background` it stores the pid and answers 0 at once; otherwise it waits and answers the exit
// status, or -1 when the spawn fails or the program ends by a signal.
int Run(const std::vector<std::string>& arguments, pid_t* background = nullptr) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  if (background != nullptr) {
    *background = pid;
    return 0;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Accepts(int port) {
  int client = ConnectToLoopback(port);
  if (client < 0) return false;
  close(client);
  return true;
}

}  // namespace

TlsServer::TlsServer(const std::string& workDirectory, const std::string& extraLocations)
    : directory_(workDirectory + "/tls") {
  // mkdir results are ignored, so a directory left by an earlier run is reused.
  mkdir(directory_.c_str(), 0755);
  mkdir(Root().c_str(), 0755);
  mkdir((directory_ + "/temp").c_str(), 0755);
  try {
    certificates_ = &Certificates();
  } catch (const std::exception&) {
    // Without certificates pid_ stays 0, so the server is not Usable.
    return;
  }
  port_ = loopback::ClosedPort();
  std::string d = directory_;
  // "daemon off" and "master_process off" keep nginx as the one spawned process, so the pid from
  // Run is the process the destructor signals and waits for.
  std::ofstream(d + "/nginx.conf")
      << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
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
  if (Run({"nginx", "-p", d, "-c", d + "/nginx.conf"}, &pid_) != 0) {
    pid_ = 0;
    return;
  }
  // Usable depends only on the spawn; this wait just gives nginx up to 5 to start listening before
  // the tests connect.
  WaitUntil([&] { return Accepts(port_); }, 5);
}

TlsServer::~TlsServer() {
  if (pid_ > 0) {
    // SIGTERM and then waitpid, so nginx has exited and been reaped before the object is gone.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string TlsServer::Url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}
