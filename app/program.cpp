/*
 * Enters the program with no start-up step and returns its exit code.
 */
#include "app/vellxnet.h"

int main(int argc, char** argv) {
  return VellxnetMain(argc, argv);
}
