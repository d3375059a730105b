// Entry point of the backend tests: log capture first, then a core application
// (the server needs no GUI).
#include "backend_harness.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    installLogCapture();
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
