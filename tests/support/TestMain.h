#pragma once

#include <QObject>

#include <functional>
#include <memory>

/**
 * Several test classes in one test program: each source file registers its class with
 * ORVANE_TEST_CLASS and the shared main runs them all (or those named by -class Name).
 */
namespace TestMain {

using Factory = std::function<std::unique_ptr<QObject>()>;
int registerClass(const char* name, Factory factory);

} // namespace TestMain

#define ORVANE_TEST_CLASS(Class)                                                                                       \
    static const int registered_##Class                                                                                \
        = TestMain::registerClass(#Class, [] { return std::unique_ptr<QObject>(new Class); });
