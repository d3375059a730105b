// Waiting for a signal that fires more than once before the wait is resumed,
// and the file writer whose finished write and flush both announce progress.
#include <gtest/gtest.h>

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>

#include "core/next_emission.h"
#include "core/value_notifier.h"
#include "services/stores/serial_file_writer.h"

namespace lumora_test_unit_foundation_next_emission_test {

namespace {

QCoro::Task<int> countedWait(ValueNotifierBase* sender, int* resumed)
{
    QCoro::Task<> next = nextEmission(sender, &ValueNotifierBase::changed);
    co_await next;
    co_return ++*resumed;
}

TEST(NextEmission, SignalsFiredTwiceBeforeTheWaitRunsResumeItOnce)
{
    ValueNotifierBase sender;
    int resumed = 0;
    QCoro::Task<int> waiting = countedWait(&sender, &resumed);
    // Both emissions land before the event loop runs the waiting frame; the
    // second must not reach a wait that has already ended.
    Q_EMIT sender.changed();
    Q_EMIT sender.changed();
    EXPECT_EQ(QCoro::waitFor(std::move(waiting)), 1);
    Q_EMIT sender.changed();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(resumed, 1);
}

TEST(NextEmission, ASenderDestroyedWhileWaitedForEndsTheWait)
{
    auto* sender = new ValueNotifierBase();
    int resumed = 0;
    QCoro::Task<int> waiting = countedWait(sender, &resumed);
    delete sender;
    EXPECT_EQ(QCoro::waitFor(std::move(waiting)), 1);
}

TEST(SerialFileWriterFlush, AWriteEndingAfterAFlushCompletesEveryCallerOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SerialFileWriter writer;
    const QString first = dir.filePath(QStringLiteral("first.json"));
    const QString second = dir.filePath(QStringLiteral("second.json"));
    // The first write runs on the writer's thread, the second queues behind it
    // and waits; the flush finishes both at once and announces it, then the
    // first write's own completion announces it again.
    QCoro::Task<bool> one = writer.write(first, QByteArray("1"));
    QCoro::Task<bool> two = writer.write(second, QByteArray("2"));
    EXPECT_TRUE(writer.flush());
    EXPECT_TRUE(QCoro::waitFor(std::move(two)));
    EXPECT_TRUE(QCoro::waitFor(std::move(one)));
    // A later write waits for its own completion, not for an old announcement.
    QCoro::Task<bool> three = writer.write(first, QByteArray("3"));
    EXPECT_TRUE(QCoro::waitFor(std::move(three)));
    QFile a(first);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("3"));
    QFile b(second);
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), QByteArray("2"));
}

} // namespace

} // namespace lumora_test_unit_foundation_next_emission_test
