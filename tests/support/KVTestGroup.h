#pragma once
// The tests of one folder link into one program, so each is compiled and linked once with its
// neighbours instead of on its own. The program runs one test per process, chosen by the test's
// file name ("kvtests_core tst_KVLangManager"), so every test still starts from a fresh process.
//
// This header comes last in the tests' precompiled header: it turns the main() that QTEST_MAIN,
// QTEST_GUILESS_MAIN and QTEST_APPLESS_MAIN write into an entry registered under the file name, so
// a test reads like any Qt test.

#include <QtCore/QCoreApplication>
#include <QtTest/qtest.h>

namespace KVTestGroup {
using TRun = int (*)(int, char **);
// Registers the entry of the test in File (its path; the key is the base name). Returns true.
bool Register(const char *File, TRun Run);
// The key of the test this process runs.
const char *CurrentName();
// While it lives, the test's watchdog may post to the application: made just after it, so that it
// goes first.
class TAppScope
{
public:
    TAppScope();
    ~TAppScope();
    TAppScope(const TAppScope &) = delete;
    TAppScope &operator=(const TAppScope &) = delete;
};
} // namespace KVTestGroup

#define KV_TEST_ENTRY_(N, TestObject, ...)                                                                   \
    static int kvTestRun##N(int argc, char *argv[])                                                          \
    {                                                                                                        \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                   \
        __VA_ARGS__                                                                                          \
        const KVTestGroup::TAppScope kvAppScope;                                                             \
        /* What the test's own program was called, so settings and pictures stay apart. */                   \
        QCoreApplication::setApplicationName(QString::fromUtf8(KVTestGroup::CurrentName()));                 \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }                                                                                                        \
    [[maybe_unused]] static const bool kvTestRegistered##N = KVTestGroup::Register(__FILE__, &kvTestRun##N);
#define KV_TEST_ENTRY(N, TestObject, ...) KV_TEST_ENTRY_(N, TestObject, __VA_ARGS__)

#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...) KV_TEST_ENTRY(__COUNTER__, TestObject, __VA_ARGS__)
