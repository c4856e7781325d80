#include "base/io.hpp"

int main() {
  tw::err("tarnwick: the command line is not available yet\n");
  tw::flush_streams();
  return 2;
}
