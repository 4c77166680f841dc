// The disk update program. The update run itself is not built yet; this
// entry point only says so, so that releases can already be packed.
#include <cstdio>

int main() {
  std::fputs("morvupd: the update run is not built yet.\n", stderr);
  return 1;
}
