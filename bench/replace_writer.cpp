// The writer the merge is measured against: it writes given files into a
// directory the way a careful program replaces files, each written under a
// temporary name, flushed and renamed over its name, then one flush of the
// directory. No decoding, packing or reading of old volumes: only the disk
// work that the merge's result needs at the least.
//
//   replace_writer FROM TO NAME...
//
// Each NAME is read from FROM into memory first; then the clock runs while
// each is written into TO. Prints the seconds the writing took.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: replace_writer FROM TO NAME...\n");
    return 2;
  }
  const std::string from = argv[1], to = argv[2];
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 3; i < argc; ++i) {
    std::ifstream in(from + "/" + argv[i], std::ios::binary);
    files.emplace_back(argv[i], std::string(std::istreambuf_iterator<char>(in), {}));
  }
  const auto start = std::chrono::steady_clock::now();
  for (const auto& [name, bytes] : files) {
    const std::string temp = to + "/." + name + ".tmp", final = to + "/" + name;
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || fsync(fd) != 0 ||
        close(fd) != 0 || rename(temp.c_str(), final.c_str()) != 0) {
      std::perror(name.c_str());
      return 1;
    }
  }
  const int dir = open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || fsync(dir) != 0) {
    std::perror(to.c_str());
    return 1;
  }
  close(dir);
  std::printf("%.6f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return 0;
}
