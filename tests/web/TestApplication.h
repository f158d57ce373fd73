#pragma once
// The request routine processes pending window messages, which needs an application object
// in the test process; the first suite that asks makes it.

#include <QCoreApplication>

namespace webtest {

inline void EnsureApplication() {
  if (QCoreApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "web_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
  }
}

}  // namespace webtest
