// SPDX-License-Identifier: GPL-3.0-or-later
// CPU time per published reading: CMqttPublisher sends readings to a local
// mosquitto (plain listener); a subscriber in a child process counts them,
// so this process's CPU time (calling thread and connection thread) is the
// publisher's alone. Prints CPU time and wall time per reading.
//   bench_mqtt [readings]     (default 20000)
#include "MailTestKit.h"
#include "MqttMessages.h"
#include "MqttPublisher.h"
#include "MqttTestKit.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The child: subscribes, says so through the pipe, exits once it has count messages on topic.
[[noreturn]] void CountMessages(std::uint16_t port, const std::string& topic, int count, int ready)
{
    mqtttest::Subscriber subscriber(port, topic);
    const bool subscribed = subscriber.WaitSubscribed();
    const char byte = subscribed ? 1 : 0;
    [[maybe_unused]] const ssize_t n = ::write(ready, &byte, 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (subscriber.Count() < static_cast<std::size_t>(count) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool done = subscriber.Count() >= static_cast<std::size_t>(count);
    std::_Exit(done ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv)
{
    const int readings = argc > 1 ? std::atoi(argv[1]) : 20000;
    const mailtest::Certs& certs = mailtest::Certs::Get();
    mqtttest::Broker broker(certs.serverCert, certs.serverKey);
    if (!broker.Running()) {
        std::fprintf(stderr, "mosquitto did not start:\n%s\n", broker.Log().c_str());
        return 1;
    }
    hidvarnok::MqttSettings settings;
    settings.host = "127.0.0.1";
    settings.port = broker.Port();
    settings.user = mqtttest::Broker::kUser;
    settings.password = mqtttest::Broker::kPassword;
    settings.plainLogin = true;
    settings.prefix = "bench/host";
    settings.hostName = "host";
    const std::string state = hidvarnok::StateTopic(settings, "HID Device 01");

    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return 1;
    const pid_t child = ::fork();
    if (child == 0)
        CountMessages(broker.Port(), state, readings, pipeFds[1]);
    char subscribed = 0;
    if (::read(pipeFds[0], &subscribed, 1) != 1 || !subscribed) {
        std::fprintf(stderr, "the subscriber did not subscribe\n");
        return 1;
    }

    QCoreApplication app(argc, argv);
    CMqttPublisher publisher(settings);
    publisher.Start();
    QElapsedTimer waited;
    waited.start();
    while (!publisher.Connected() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!publisher.Connected()) {
        std::fprintf(stderr, "no connection to the broker\n");
        return 1;
    }

    const double cpu0 = ProcessCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (int i = 0; i < readings; ++i)
        publisher.Publish("HID Device 01", 20.0 + (i % 100) / 16.0, true);
    int status = -1;
    ::waitpid(child, &status, 0);
    const double cpu = ProcessCpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the subscriber did not receive all %d readings\n", readings);
        return 1;
    }
    std::printf("%d readings published and received\n", readings);
    std::printf("  CPU time of the publishing process: %.3f s = %.1f us per reading\n", cpu, 1e6 * cpu / readings);
    std::printf("  wall time until the last one arrived: %.3f s = %.1f us per reading\n", wall,
                1e6 * wall / readings);
    return 0;
}
