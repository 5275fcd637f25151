// The PulseAudio output against servers that do not play along.
#include "audio/output.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace bellboard::platform::audio;

namespace {

class SilentSource final : public Source
{
public:
    // This source returns an empty `Pulled` on every call, so these tests only check how `open()`
    // behaves and never what gets played.
    Pulled pull(float *, std::size_t, bool) override { return {}; }
};

// A socket that takes connections and never says a word.
int listenAt(const QByteArray &path)
{
    // `SOCK_CLOEXEC` keeps this descriptor from passing into any process the test starts.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zero-initialised address and the limit of size − 1 keep `sun_path` terminated; a longer
    // path is cut short.
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    // The function returns −1 if any of socket, bind or listen fails. Nobody calls `accept`, so
    // connections wait in the backlog of 8 and get no reply.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0
        || ::listen(fd, 8) < 0)
        return -1;
    return fd;
}

} // namespace

class TestPulseOutput final : public QObject
{
    Q_OBJECT

private slots:
    // open() gives up within its bound, and the engine goes on to the next output.
    void openIsBounded_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("no server") << false;
        QTest::newRow("a server that accepts and never answers") << true;
    }
    void openIsBounded()
    {
        QFETCH(bool, listening);
        QTemporaryDir dir;
        const QByteArray socket = QFile::encodeName(dir.filePath(QStringLiteral("native")));
        // Without a listener the socket path names nothing, so a connection attempt fails at once.
        const int fd = listening ? listenAt(socket) : -1;
        QVERIFY(!listening || fd >= 0);
        // The client is pointed at this socket instead of any real server.
        qputenv("PULSE_SERVER", "unix:" + socket);
        SilentSource source;
        std::unique_ptr<Output> output = makePulseOutput(source);
        // Only the `open()` call is timed.
        const auto start = std::chrono::steady_clock::now();
        const bool opened = output->open();
        const auto took = std::chrono::steady_clock::now() - start;
        // The output is destroyed before the listening socket is closed, so teardown happens while
        // the silent server still exists.
        output.reset();
        if (listening)
            ::close(fd);
        QVERIFY(!opened);
        // The 2500 ms limit applies whether or not a server is listening.
        QVERIFY2(
            took < std::chrono::milliseconds(2500),
            qPrintable(
                QStringLiteral("open() took %1 ms")
                    .arg(std::chrono::duration_cast<std::chrono::milliseconds>(took).count())));
    }
};

QTEST_GUILESS_MAIN(TestPulseOutput)
#include "test_pulseoutput.moc"
