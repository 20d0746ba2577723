#pragma once

#include <QObject>

#include <functional>

/**
 * Several Qt Test classes in one test executable: each file registers its class with
 * ORVANE_TEST_CLASS, and the executable's main runs them all in the order of registration.
 */
namespace TestMain {

bool registerClass(const char* name, std::function<QObject*()> make);
/// Runs every registered class with the command line; the number of failed classes.
int runAll(int argc, char** argv);

} // namespace TestMain

#define ORVANE_TEST_CLASS(Class)                                                                                       \
    namespace {                                                                                                        \
    const bool registered##Class = TestMain::registerClass(#Class, [] { return new Class; });                          \
    }
