// Second process for the shared-store tests.
//   shm_peer store KEY FILE     stores FILE's container bytes, prints "stored",
//                               then stays attached until its standard input closes
//   shm_peer retrieve KEY FILE  retrieves the container into FILE, prints "retrieved"
#include "shm_handler.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    TNDynLutShmHandler handler(QString::fromLocal8Bit(argv[2]));
    QFile file(QString::fromLocal8Bit(argv[3]));
    auto luts = std::make_unique<TavoAllLutsContainer>();

    if (mode == QLatin1String("store")) {
        if (!file.open(QIODevice::ReadOnly) ||
            file.read(reinterpret_cast<char*>(luts.get()), sizeof(TavoAllLutsContainer)) !=
                static_cast<qint64>(sizeof(TavoAllLutsContainer)))
            return 3;
        if (!handler.store(luts.get()))
            return 4;
        std::printf("stored\n");
        std::fflush(stdout);
        char buf[64];
        while (std::fgets(buf, sizeof(buf), stdin)) {
        }
        return 0;
    }
    if (mode == QLatin1String("retrieve")) {
        std::memset(luts.get(), 0xA5, sizeof(TavoAllLutsContainer));
        if (!handler.retrieve(luts.get()))
            return 4;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(luts.get()), sizeof(TavoAllLutsContainer)) !=
                static_cast<qint64>(sizeof(TavoAllLutsContainer)))
            return 3;
        std::printf("retrieved\n");
        return 0;
    }
    return 2;
}
