// tobrix-gui: the service window (see src/gui/TfrmMAIN000.h).
#include <QApplication>
#include <QTimer>

#include <atomic>
#include <clocale>
#include <csignal>
#include <iostream>

#include "app/HeadlessService.h"
#include "root/ServiceUnits.h"
#include "gui/GuiCommandLine.h"
#include "gui/TfrmMAIN000.h"

namespace {
std::atomic<bool> gCloseSignal{false};
extern "C" void onCloseSignal(int) { gCloseSignal.store(true); }
}  // namespace

int main(int argc, char** argv) {
    // The command line first, so that --help works without a display.
    std::vector<std::string> args(argv, argv + argc);
    tobrix::TServiceThread::Options options;
    const int status = tobrix::gui_ParseCommandLine(args, options, std::cout, std::cerr);
    if (status >= 0) return status;

    tobrix::app_InstallServiceUnits();
    QApplication app(argc, argv);
    // Numbers use the full stop whatever the desktop's locale. Set before the
    // engine thread starts, so that its own setting at start-up changes nothing.
    std::setlocale(LC_NUMERIC, "C");
    bool startupOk = true;
    tobrix::TfrmMAIN000 window(options);
    QObject::connect(&window, &tobrix::TfrmMAIN000::serviceEnded, [&](bool ok) { startupOk = ok; });

    // SIGINT and SIGTERM close the window as its close box does.
    struct sigaction sa {};
    sa.sa_handler = onCloseSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    QTimer signalWatch;
    QObject::connect(&signalWatch, &QTimer::timeout, [&] {
        if (gCloseSignal.exchange(false)) window.close();
    });
    signalWatch.start(200);

    window.show();
    app.exec();
    return startupOk ? tobrix::kExitOk : tobrix::kExitStartupFailed;
}
