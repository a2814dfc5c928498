// usb-audio-harness: loads the USB audio module as the platform's audio service
// does and plays, records and probes through a simulated USB card or a real one.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "tools/cli.h"
#include "tools/commands.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

// The first signal asks the loops to stop; the handler is then reset, so a
// second one ends the tool at once as a shell user expects.
extern "C" void on_signal(int signal) { g_stop = signal; }

constexpr char k_usage[] =
    "usage: usb-audio-harness COMMAND [options]   (COMMAND --help for each)\n"
    "  play FILE              play an audio file through the module onto the card\n"
    "  record FILE            record from the card through the module\n"
    "  probe                  what the module reports and chooses for a card\n"
    "  list                   the shipped card profiles, a line each (probe --list)\n"
    "  demo                   a test signal played and a microphone recorded, with a report\n"
    "  latency                the round trip from a write back to a read, with its parts\n"
    "  --version              the harness's version\n";

}  // namespace

bool harness::stop_asked() { return g_stop != 0; }

int harness::stop_signal() { return g_stop; }

int harness::stopped_status(int status) { return g_stop != 0 ? 128 + g_stop : status; }

int main(int argc, char** argv) {
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(k_usage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0) {
        harness::print_version();
        return 0;
    }
    const char* command = argv[1];
    try {
        if (std::strcmp(command, "play") == 0) return harness::play_command(argc, argv);
        if (std::strcmp(command, "record") == 0) return harness::record_command(argc, argv);
        if (std::strcmp(command, "probe") == 0) return harness::probe_command(argc, argv);
        if (std::strcmp(command, "list") == 0) return harness::list_command(argc, argv);
        if (std::strcmp(command, "demo") == 0) return harness::demo_command(argc, argv);
        if (std::strcmp(command, "latency") == 0) return harness::latency_command(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "usb-audio-harness %s: out of memory\n", command);
        return 1;
    }
    std::fprintf(stderr,
                 "usb-audio-harness: unknown command '%s' (play, record, probe, list, demo or latency)\n",
                 command);
    return 2;
}
