// Runs one scenario of library calls and exits normally, so that what the library
// writes to stderr can be compared by the test that starts it: the allocation
// counters' reports as the library unloads, or (scenario "log") one library line
// and one application line through Qt's default message handler.
// Usage: zepbase_counter_child <scenario>. Exits 2 for an unknown scenario.

#include <zepbase/ZEPBase.h>

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {

void concurrent()
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                ZEPBase::incrementAllocatedBytes(3);
                ZEPBase::incrementAllocatedBytes(5);
                ZEPBase::decrementAllocatedBytes(5);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
}

} // namespace

int main(int argc, char** argv)
{
    const char* scenario = argc > 1 ? argv[1] : "";
    if (std::strcmp(scenario, "untouched") == 0) {
    } else if (std::strcmp(scenario, "balanced") == 0) {
        ZEPBase::incrementAllocatedBytes(100);
        ZEPBase::decrementAllocatedBytes(100);
    } else if (std::strcmp(scenario, "zeroBytes") == 0) {
        ZEPBase::incrementAllocatedBytes(0);
    } else if (std::strcmp(scenario, "oneLeft") == 0) {
        ZEPBase::incrementAllocatedBytes(100);
        ZEPBase::incrementAllocatedBytes(100);
        ZEPBase::decrementAllocatedBytes(100);
    } else if (std::strcmp(scenario, "bytesOnly") == 0) {
        ZEPBase::incrementAllocatedBytes(100);
        ZEPBase::decrementAllocatedBytes(60);
    } else if (std::strcmp(scenario, "overReleased") == 0) {
        ZEPBase::incrementAllocatedBytes(10);
        ZEPBase::decrementAllocatedBytes(40);
        ZEPBase::decrementAllocatedBytes(40);
    } else if (std::strcmp(scenario, "wrapped") == 0) {
        ZEPBase::incrementAllocatedBytes(std::numeric_limits<qint32>::max());
        ZEPBase::incrementAllocatedBytes(1);
    } else if (std::strcmp(scenario, "concurrent") == 0) {
        concurrent();
    } else if (std::strcmp(scenario, "log") == 0) {
        ZEPBase::logDebug(QStringLiteral("library line"));
        qDebug("application line");
    } else {
        std::fprintf(stderr, "unknown scenario '%s'\n", scenario);
        return 2;
    }
    return 0;
}
