// usb-audio-harness: loads the USB audio module as the platform's audio service
// does and plays, records and probes through a simulated USB card or a real one.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "tools/cli.h"
#include "tools/commands.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

// The first signal asks the loops to stop; the handler is then reset, so a
// second one ends the tool at once as a shell user expects.
extern "C" void on_signal(int signal) { g_stop = signal; }

struct command {
    const harness::command_entry& entry;
    int (*run)(int argc, char** argv);
};

// A command is a row here: its entry names it, its flags and its help.
const command k_commands[] = {
    {harness::play_entry, harness::play_command},
    {harness::record_entry, harness::record_command},
    {harness::probe_entry, harness::probe_command},
    {harness::list_entry, harness::list_command},
    {harness::demo_entry, harness::demo_command},
    {harness::latency_entry, harness::latency_command},
};

void print_usage(FILE* to) {
    const char* lead = "Usage: ";
    for (const command& c : k_commands) {
        std::fprintf(to, "%s%s\n", lead, harness::usage_line(c.entry).c_str());
        lead = "  or:  ";
    }
    std::fprintf(to, "%susb-audio-harness --version\n", lead);
}

void print_help() {
    print_usage(stdout);
    std::fputs("Loads the USB audio module as the platform's audio service does, and plays,\n"
               "records and probes through a simulated USB card or a real one. Each command\n"
               "takes --help for its own options.\n\nCommands:\n",
               stdout);
    for (const command& c : k_commands) std::printf("  %-8s%s\n", c.entry.name, c.entry.summary);
    harness::print_exit_status();
    std::fputs("\nEnvironment:\n"
               "  KORVANE_MODULE  the module to load, unless --module names one (default: the\n"
               "                  one installed beside the harness)\n"
               "  KORVANE_CARDS   the folder of card profiles that -P names (default: the shipped\n"
               "                  ones, installed beside the harness)\n",
               stdout);
}

// The commands' names: "play, record, probe, list or demo".
std::string command_names() {
    std::string names;
    const size_t n = sizeof k_commands / sizeof k_commands[0];
    for (size_t i = 0; i < n; ++i)
        names += std::string(i == 0 ? "" : i + 1 == n ? " or " : ", ") + k_commands[i].entry.name;
    return names;
}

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
    if (argc < 2) {
        print_usage(stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        print_help();
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0) {
        harness::print_version();
        return 0;
    }
    const char* name = argv[1];
    for (const command& c : k_commands) {
        if (std::strcmp(name, c.entry.name) != 0) continue;
        try {
            return c.run(argc, argv);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "usb-audio-harness %s: out of memory\n", name);
            return 1;
        }
    }
    std::fprintf(stderr, "usb-audio-harness: unknown command '%s' (%s)\n", name,
                 command_names().c_str());
    return 2;
}
