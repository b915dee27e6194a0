// The validator tests' main: started as `<this program> __check LIB NAME ...` it is the child of
// one placeholder check, as modhost is for its own checks; as `<this program> validate ...` it is a
// whole validate run over the placeholder checks (for runs that must end their own process);
// otherwise it runs the tests.
//
// Defining main here keeps GoogleTest's own main (linked by every test program) out of this one.
#include "validate_test_support.h"

#include <gmock/gmock.h>

#include <cstring>
#include <iostream>

int main(int argc, char **argv) {
    if (argc > 1 && (std::strcmp(argv[1], "__check") == 0 || std::strcmp(argv[1], "validate") == 0)) {
        return validate_test::validateCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    }
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
