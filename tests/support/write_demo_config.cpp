// Writes the demo's start-up configuration to the path given; the checked-in
// resources/demo/StartupFile.cfg is this program's output, and a test keeps the two equal.
#include "tests/support/config_builder.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_demo_config FILE\n");
        return 2;
    }
    if (!testsupport::DemoConfiguration().writeTo(argv[1])) {
        std::fprintf(stderr, "write_demo_config: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
