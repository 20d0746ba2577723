#include "tests/support/TestMain.h"

int main(int argc, char** argv)
{
    return TestMain::runAll(argc, argv);
}
