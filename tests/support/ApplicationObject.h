// The application object of a test that needs an event loop, timers or file watching
// (header-only): made when the process has none yet, and destroyed with this object.

#ifndef ZEPBASE_TESTS_APPLICATIONOBJECT_H
#define ZEPBASE_TESTS_APPLICATIONOBJECT_H

#include <QtCore/QCoreApplication>

#include <memory>

class ApplicationObject
{
public:
    ApplicationObject()
    {
        if (!QCoreApplication::instance())
            m_application = std::make_unique<QCoreApplication>(m_argc, m_argv);
    }
    ApplicationObject(const ApplicationObject&) = delete;
    ApplicationObject& operator=(const ApplicationObject&) = delete;

private:
    int m_argc = 1;
    char m_program[8] = "zepbase";
    char* m_argv[2] = {m_program, nullptr};
    std::unique_ptr<QCoreApplication> m_application;
};

#endif // ZEPBASE_TESTS_APPLICATIONOBJECT_H
