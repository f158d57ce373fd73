// A small program the tests start: it writes "started-<pid>" into its current directory
// (the directory, then each argument, one a line) and sleeps, up to a minute, unless its
// first argument is "exit".

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  char directory[4096];
  if (::getcwd(directory, sizeof directory) == nullptr) return 2;
  std::string text = std::string(directory) + "\n";
  for (int i = 1; i < argc; ++i) text += std::string(argv[i]) + "\n";
  const std::string name = "started-" + std::to_string(::getpid());
  const std::string partial = "." + name;
  // Written aside and renamed, so a reader never sees half of it.
  FILE* file = std::fopen(partial.c_str(), "w");
  if (file == nullptr) return 3;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  if (std::rename(partial.c_str(), name.c_str()) != 0) return 4;
  if (argc > 1 && std::strcmp(argv[1], "exit") == 0) return 0;
  for (int i = 0; i < 600; ++i) ::usleep(100 * 1000);
  return 0;
}
