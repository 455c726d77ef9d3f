// Work in progress: writes empty tables.
#include <cstdio>
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* f = std::fopen(argv[1], "w");
  if (!f) return 1;
  std::fputs("namespace knl {}\n", f);
  std::fclose(f);
  return 0;
}
