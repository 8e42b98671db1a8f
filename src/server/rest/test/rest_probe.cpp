// The daemons' REST client (restclient/: the libcurl client with the connect and transfer
// time-outs that tetherd, knobd and lumod use) against a running portad, for the tests: it GETs
// the system status and PUTs it back, as a daemon reports its status, once each interval, and
// prints each exchange's time in milliseconds. A request that fails ends it with status 1 and
// the client's own error line, as it ends a daemon.
//
//     portad_rest_probe EXCHANGES INTERVAL_MS
//
// Where portad is and the key file come from the daemons' settings (ORVU_REST_PORT,
// ORVU_DAEMON_KEY_FILE, ...).
#include "DaemonKey.h"
#include "DaemonRestClient.h"
#include "RestEnvironment.h"

#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s EXCHANGES INTERVAL_MS\n", argv[0]);
        return 2;
    }
    const int exchanges = atoi(argv[1]);
    const int intervalMs = atoi(argv[2]);
    const RestEnvironment settings = RestEnvironment::fromEnvironment();
    DaemonRestClient::Options options = settings.clientOptions();
    std::string error;
    if (!DaemonKey::load(settings.keyFile, options.key, error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    const DaemonRestClient client(options);
    const QString path = QStringLiteral("/v2/system/status");
    for (int i = 0; i < exchanges; ++i) {
        QElapsedTimer took;
        took.start();
        QString status;
        client.get(path, status);
        if (!client.put(path, status)) {
            fprintf(stderr, "portad refused its own status\n");
            return 1;
        }
        printf("%lld\n", static_cast<long long>(took.elapsed()));
        fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
    }
    return 0;
}
